// The editor program found beside the command's own file (/proc/self/exe,
// which names the file itself whatever PATH or argv[0] say) and executed over
// this process.
#include "host/editor_program.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "host/terminal.h"

static const char* const editor_name = "vormix1-editor";
static const char* const packaged_folder = "../lib/vormix1/"; // from the command's folder

// The folder of this program's file, with its slash; empty when unknown.
static std::string own_folder()
{
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof path)) return {};
    std::string file(path, static_cast<std::size_t>(length));
    return file.substr(0, file.rfind('/') + 1);
}

static void say_why(const std::string& path, int error)
{
    std::string text = "vormix1: " + path + ": " + std::strerror(error) + "\n";
    terminal_write_error(text.data(), static_cast<int>(text.size()));
}

int run_editor_program(char** argv)
{
    std::string folder = own_folder();
    if (folder.empty()) {
        say_why("/proc/self/exe", errno != 0 ? errno : ENAMETOOLONG);
        return 1;
    }
    std::string beside = folder + editor_name;
    execv(beside.c_str(), argv);
    int error = errno;
    std::string packaged = folder + packaged_folder + editor_name;
    if (error == ENOENT) {
        execv(packaged.c_str(), argv);
        error = errno;
    }
    say_why(error == ENOENT ? packaged : beside, error);
    return 1;
}
