// vormix1: full-screen editor of the input data file of the plastic
// deformation simulation. Usage: vormix1 FILE
#include <fcntl.h>

#include <csignal>

#include "app/run.h"

// A standard stream that is closed at the start would hand its number to the
// first file opened, and the console text would land in it.
static void keep_standard_streams_open()
{
    for (int fd = 0; fd <= 2; fd++)
        if (fcntl(fd, F_GETFD) < 0) open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
}

int main(int argc, char** argv)
{
    // A closed pipe or the file size limit then fails the write that meets
    // it, where it is checked, instead of ending the run with the values.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    keep_standard_streams_open();
    return run(argc, argv);
}
