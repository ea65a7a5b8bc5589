// The command line in the browser: the page hands main UTF-8 arguments of its
// own making (the file's name), so they are taken as they come.
#include "host/arguments.h"

#include <cstring>

void host_arguments(int*, char***)
{
}

bool asks_for_help(const char* argument)
{
    return !std::strcmp(argument, "-h") || !std::strcmp(argument, "-?");
}
