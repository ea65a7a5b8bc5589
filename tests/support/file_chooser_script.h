// The file chooser of the run's tests: it shows nothing and gives the answer
// the test set, so a run with no file can be followed in process.
#pragma once

#include <string>

#include "host/file_chooser.h"

extern chooser_answer scripted_chooser_answer; // what choose_file_to_open answers
extern std::string scripted_chooser_name;      // the name it gives with file_chosen
extern int scripted_chooser_calls;             // how many times it was asked
