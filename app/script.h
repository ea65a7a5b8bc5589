// The options for scripts: list, get, set, diff and check a data file without
// the window, with the editor's own load, conversion, store and save.
#pragma once

#include "app/options.h"

// The run of one of them; the process's exit status. Results go to standard
// output and notices to standard error, in the terminal's character set.
int run_script_command(const command_line& line);
