// The file chooser in the browser: the page opens the file before the program
// starts (its address's ?file=), so a run without one has none to show.
#include "host/file_chooser.h"

chooser_answer choose_file_to_open(const chooser_words&, std::string*)
{
    return no_chooser;
}
