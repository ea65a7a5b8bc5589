// vormix1: full-screen editor of the input data file of the plastic
// deformation simulation. Usage: vormix1 FILE
#include "app/run.h"
#include "host/arguments.h"
#include "host/signals.h"
#include "host/terminal.h"
#include "machine/console.h"

int main(int argc, char** argv)
{
    ignore_write_signals();
    keep_standard_streams_open();
    host_arguments(&argc, &argv);
    int status = run(argc, argv);
    console_end_of_run(status);
    return status;
}
