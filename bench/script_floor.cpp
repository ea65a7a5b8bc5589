// The yardstick of the scripts' loop (bench/script_loop.py): the least a
// program can do for one --set, as vormix1 does it on disk: read the file,
// change the first line, write a new file beside it, flush it, put it in the
// file's place and flush the folder. No parsing, no lock, no journal.
// Usage: script_floor FILE TEXT        (TEXT replaces the first line)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

static bool write_all(int fd, const char* bytes, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, bytes, size);
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

int main(int argc, char** argv)
{
    if (argc != 3) return 2;
    std::string name = argv[1];
    int in = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return 1;
    char bytes[65536];
    ssize_t size = read(in, bytes, sizeof bytes);
    close(in);
    if (size <= 0) return 1;
    const char* line_end = static_cast<const char*>(std::memchr(bytes, '\n', static_cast<size_t>(size)));
    size_t rest = line_end ? static_cast<size_t>(line_end - bytes) + 1 : static_cast<size_t>(size);
    std::string text = std::string(argv[2]) + "\r\n" + std::string(bytes + rest, static_cast<size_t>(size) - rest);
    std::string temporary = name + ".floor-tmp";
    int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || !write_all(out, text.data(), text.size()) || fsync(out) != 0 || close(out) != 0) return 1;
    if (rename(temporary.c_str(), name.c_str()) != 0) return 1;
    std::string folder = name.find('/') == std::string::npos ? "." : name.substr(0, name.rfind('/') + 1);
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || fsync(dir) != 0) return 1;
    close(dir);
    return 0;
}
