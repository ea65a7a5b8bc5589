// How the set's values reach the disk: a typed value's store (into the
// journal), the save over the data file, the journal holding the values
// first, and their rescue when the run cannot save them in the normal way.
#pragma once

#include "data/parameter_set.h"

// The parameter at a place gets the value the edit box gave for it, as the
// box stores it: the 16-bit column its low 16 bits truncated toward zero.
void store_typed_value(place at, double typed);
// Whether column can hold typed: the 16-bit column's a whole part from -32768
// to 32767, the box's test on Enter.
bool typed_value_fits(int column, double typed);

// Writes the set to the file, its journal first holding them all; 0 when it
// is safely written (the journal then goes), -1 when it is not (the values
// then sit in the journal or a rescue file and the console says where).
int save_parameter_set(const char* file_name);
// The same write alone, nothing said: nullptr, or why the file was not
// written, the values then still in the journal (data_file_held tells
// whether another program holding a file stopped it).
const char* try_save_parameter_set(const char* file_name);

// Keeps the set in the journal (where the run has none, a rescue file; where
// that fails, on the console) and tells the console that the data file was
// not written, and why; -1. For a run that cannot save in the normal way.
int rescue_parameter_set(const char* file_name, const char* reason);

// The same with async-signal-safe calls only, for a crash: the rescue file goes
// to the directory prepare_rescue_directory read (data_file.h).
void rescue_parameter_set_in_handler(const char* file_name, const char* reason);
