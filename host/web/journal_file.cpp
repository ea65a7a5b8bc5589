// The journal's calls in the browser, under host/journal_file.cpp: its places
// in emscripten's file system in the page's memory (beside the file, then
// /journal), held by being open (one run lives in a page; another tab is kept
// out by the page's lock), and no flusher: a page has no thread, so each
// write is flushed, that is kept in the browser's storage, before it returns.
#include "host/journal_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/journal_platform.h"
#include "host/web/kept_files.h"

const int longest_name = 255;
const char path_separator[] = "/";
const char name_separators[] = "/";

static char undo_name[journal_name_size]; // this run's journal, removed by an undo; "" none

bool journal_directory(int k, bool make, char* folder, int size)
{
    if (k != 0 || std::snprintf(folder, size, "/journal") >= size) return false;
    return !make || mkdir(folder, 0700) == 0 || errno == EEXIST;
}

// The page's working folder is the root: a name is absolute once it starts there.
int absolute_name(const char* path, char* absolute, int size)
{
    int length = std::snprintf(absolute, size, "%s%s", path[0] == '/' ? "" : "/", path);
    return length < size ? 0 : ENAMETOOLONG;
}

int open_journal_file(const char* path, bool create, host_handle* file)
{
    int fd = open(path, O_RDWR | O_NOFOLLOW | (create ? O_CREAT | O_EXCL : 0), 0600);
    *file = fd < 0 ? no_file : fd;
    return fd < 0 ? errno : 0;
}

int hold_journal_file(host_handle file)
{
    struct stat found;
    if (fstat(static_cast<int>(file), &found) != 0) return errno;
    return S_ISREG(found.st_mode) ? 0 : EPERM;
}

// Only this run names files here: a look first cannot be raced.
int move_aside(const char* from, const char* to)
{
    struct stat found;
    if (lstat(to, &found) == 0) return EEXIST;
    if (rename(from, to) != 0) return errno;
    move_kept_file(from, to);
    return 0;
}

// From here this run's journal holds values (host/web/kept_files.h).
void arm_journal_undo(const char* own)
{
    std::snprintf(undo_name, sizeof undo_name, "%s", own != nullptr ? own : "");
    values_follow();
}

void disarm_journal_undo()
{
    undo_name[0] = 0;
}

void undo_journal_start()
{
    if (undo_name[0] != 0 && unlink(undo_name) == 0) forget_file(undo_name);
    undo_name[0] = 0;
}

// ---- No flusher ----------------------------------------------------------------------

bool start_flusher(void (*)())
{
    return false;
}

bool flusher_lives()
{
    return false;
}

void join_flusher()
{
}

void request_flush()
{
}

void wait_for_flush_request()
{
}
