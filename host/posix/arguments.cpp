// The command line on POSIX: main's arguments are the bytes the user typed,
// in the terminal's own encoding, and are taken as they are.
#include "host/arguments.h"

#include <cstring>

void host_arguments(int*, char***)
{
}

bool asks_for_help(const char* argument)
{
    return std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "-?") == 0;
}
