// The private X server of a test that needs a real display: an Xvfb that picks
// a free display number itself, so tests running side by side never share one.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/process.h"

struct x_server {
    pid_t pid = -1;   // the Xvfb process
    int display = -1; // its display number
};

// Starts Xvfb with one screen of that size and depth ("WIDTHxHEIGHTxDEPTH"),
// no TCP, with or without the Render extension, and points DISPLAY at it.
// False when it did not come up within 20 s.
inline bool start_x_server(x_server* x, const char* screen = "1600x1200x24", bool render = true)
{
    int fds[2];
    if (pipe(fds) != 0) return false;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                     "-nolisten", "tcp", "-br", "-noreset"};
    if (!render) args.insert(args.end(), {"-extension", "RENDER"});
    x->pid = spawn(args);
    close(fds[1]);
    std::string number; // Xvfb writes it once it accepts clients
    bool ready = read_bounded(fds[0], &number, 20000, "\n");
    close(fds[0]);
    number = number.substr(0, number.find('\n'));
    if (!ready || number.empty()) return false;
    x->display = std::stoi(number);
    setenv("DISPLAY", (":" + number).c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    return true;
}

inline void stop_x_server(x_server* x)
{
    if (x->pid <= 0) return;
    kill(x->pid, SIGTERM);
    wait_bounded(x->pid, 10000);
    x->pid = -1;
}
