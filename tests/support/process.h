// Child processes of the tests, every wait bounded: a program started with its
// standard streams where the test wants them, its end, and what it writes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

// How spawn starts a program.
struct spawn_options {
    int in = -1;                     // its standard input: this descriptor, -1 /dev/null
    int out = -1;                    // its standard output: this descriptor, -1 /dev/null
    int err = -1;                    // its standard error: the same
    const char* file = nullptr;      // the program file, else argv[0] looked up on PATH
    const char* directory = nullptr; // where it runs, else where the test does
    bool no_display = false;         // without DISPLAY and WAYLAND_DISPLAY
};

// Starts argv as asked; the program dies with the test. Its exit status is 126
// when its directory is missing, 127 when it cannot be run.
inline pid_t spawn(const std::vector<std::string>& argv, const spawn_options& how = {})
{
    std::vector<char*> words;
    for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    pid_t child = fork();
    if (child != 0) return child;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int null = open("/dev/null", O_RDWR);
    dup2(how.in >= 0 ? how.in : null, 0);
    dup2(how.out >= 0 ? how.out : null, 1);
    dup2(how.err >= 0 ? how.err : null, 2);
    if (how.directory != nullptr && chdir(how.directory) != 0) _exit(126);
    if (how.no_display) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    if (how.file != nullptr) execv(how.file, words.data());
    else execvp(words[0], words.data());
    _exit(127);
}

// The child's wait status once it ends; -1 when it was still running after
// patience_ms and was killed for that.
inline int wait_bounded(pid_t child, int patience_ms)
{
    int status = 0;
    for (int waited = 0; waited <= patience_ms; waited += 10) {
        pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child) return status;
        if (ended < 0 && errno != EINTR) return -1; // no such child of ours
        usleep(10000);
    }
    kill(child, SIGKILL);
    for (int waited = 0; waited < 5000 && waitpid(child, nullptr, WNOHANG) == 0; waited += 10) usleep(10000);
    return -1;
}

// Whether a bounded wait saw the program end by itself with status 0.
inline bool ended_well(int wait_status)
{
    return wait_status != -1 && WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0;
}

// Appends what fd gives to *text until its writer closes it or, when until is
// given, until *text holds that. False when patience_ms pass with nothing to
// read before that end (or the writer closes it without until coming).
inline bool read_bounded(int fd, std::string* text, int patience_ms, const char* until = nullptr)
{
    char buffer[4096];
    while (until == nullptr || text->find(until) == std::string::npos) {
        pollfd ready = {fd, POLLIN, 0};
        int polled = poll(&ready, 1, patience_ms);
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return false;
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return until == nullptr;
        text->append(buffer, got);
    }
    return true;
}

// Everything written to fd until its writer closes it, or until a minute
// passes with nothing to read; fd is closed.
inline std::string read_until_closed(int fd)
{
    std::string text;
    read_bounded(fd, &text, 60000);
    close(fd);
    return text;
}

// Whether program is an executable file in a directory of $PATH.
inline bool on_path(const char* program)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}
