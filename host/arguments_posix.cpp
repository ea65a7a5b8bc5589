// The command line on POSIX: main's arguments are the bytes the user typed,
// in the terminal's own encoding, and are taken as they are.
#include "host/arguments.h"

void host_arguments(int*, char***)
{
}
