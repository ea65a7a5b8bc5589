// A child process's output and end, both with a bound, for the tests that run
// the program or a save in a process of its own.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

// Everything written to fd until its writer closes it, or until a minute
// passes with nothing to read; fd is closed.
inline std::string read_until_closed(int fd)
{
    std::string text;
    char buffer[4096];
    for (int idle = 0; idle < 600;) {
        pollfd ready = {fd, POLLIN, 0};
        if (poll(&ready, 1, 100) == 0) {
            idle++;
            continue;
        }
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        text.append(buffer, got);
    }
    close(fd);
    return text;
}

// The child's wait status; killed after patience_ms if it has not ended.
inline int reap_bounded(pid_t child, int patience_ms)
{
    int wait_status = 0;
    for (int waited = 0; waitpid(child, &wait_status, WNOHANG) == 0; waited += 10) {
        if (waited == patience_ms) kill(child, SIGKILL);
        usleep(10000);
    }
    return wait_status;
}
