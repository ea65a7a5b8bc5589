// The scripted file chooser of the run's tests (support/file_chooser_script.h).
#include "support/file_chooser_script.h"

chooser_answer scripted_chooser_answer = no_chooser;
std::string scripted_chooser_name;
int scripted_chooser_calls;

chooser_answer choose_file_to_open(const chooser_words&, std::string* name)
{
    scripted_chooser_calls++;
    if (scripted_chooser_answer == file_chosen) *name = scripted_chooser_name;
    return scripted_chooser_answer;
}
