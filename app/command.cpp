// The installed command on Linux: the options for scripts, --help, --version
// and the faults of a command line, with no display library loaded; an
// editing run becomes the editor program (app/main.cpp) in the same process.
#include <cstdlib>

#include "app/options.h"
#include "app/script.h"
#include "host/arguments.h"
#include "host/editor_program.h"
#include "host/signals.h"
#include "host/terminal.h"
#include "machine/console.h"
#include "machine/messages.h"

int main(int argc, char** argv)
{
    ignore_write_signals();
    keep_standard_streams_open();
    host_arguments(&argc, &argv);
    choose_message_language();
    command_line line = read_command_line(argc, argv);
    int status = line.kind == command_edit ? run_editor_program(argv) : run_script_command(line);
    console_end_of_run(status);
    return status;
}

// The host's ending hooks: this program never guards an editing, so no
// values are held to rescue. An ending signal ends it as the editor's would.
void end_unsaved(const char*)
{
    std::_Exit(255);
}

void rescue_after_crash(const char*)
{
}
