// vormix1: full-screen editor of the input data file of the plastic
// deformation simulation. Usage: vormix1 FILE
#include "app/run.h"
#include "host/signals.h"
#include "host/terminal.h"

int main(int argc, char** argv)
{
    ignore_write_signals();
    keep_standard_streams_open();
    return run(argc, argv);
}
