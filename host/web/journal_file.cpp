// The journal's file services of host/journal_file.h in the browser: in
// emscripten's file system in the page's memory, under /journal, each change
// kept in the browser's storage at once (host/web/kept_files.h); one run
// lives in a page, so a journal is held by being open.
#include "host/journal_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <emscripten.h>

#include "host/web/kept_files.h"

static int open_journals[journal_slot_count] = {-1, -1}; // descriptors, -1: none open
static char journal_paths[journal_slot_count][journal_name_size]; // their names, for the browser's copy
static char undo_name[journal_name_size];                // this run's journal, removed by an undo; "" none
static bool started;                                     // the start is settled: this run's writes are values

// This run's journal has been written (the first edit box closed), for the
// page, which asks before it is left until it has handed the saved file over
// (machine/web/page.js).
static void tell_page_values_stored()
{
    EM_ASM({ Module.valuesUnsaved = true; });
}

bool journal_place(int k, const char* path, const char* suffix, char* name, int size, bool make)
{
    if (k != 0) return false;
    if (make && mkdir("/journal", 0700) < 0 && errno != EEXIST) return false;
    const char* leaf = std::strrchr(path, '/');
    int length = std::snprintf(name, size, "/journal/%s%s", leaf != nullptr ? leaf + 1 : path, suffix);
    return length > 0 && length < size;
}

// The page's working folder is the root: a name is absolute once it starts there.
int absolute_name(const char* path, char* absolute, int size)
{
    int length = std::snprintf(absolute, size, "%s%s", path[0] == '/' ? "" : "/", path);
    return length < size ? 0 : ENAMETOOLONG;
}

int open_journal(journal_slot slot, const char* path, bool create)
{
    close_journal(slot);
    int fd = open(path, O_RDWR | O_NOFOLLOW | (create ? O_CREAT | O_EXCL : 0), 0600);
    if (fd < 0) return errno;
    struct stat found;
    bool regular = fstat(fd, &found) == 0 && S_ISREG(found.st_mode);
    if (regular) open_journals[slot] = fd;
    if (regular) std::snprintf(journal_paths[slot], sizeof journal_paths[slot], "%s", path);
    else close(fd);
    return !regular ? EPERM : create ? keep_file(path) : 0;
}

void close_journal(journal_slot slot)
{
    if (open_journals[slot] < 0) return;
    close(open_journals[slot]);
    open_journals[slot] = -1;
}

int write_journal(journal_slot slot, long offset, const char* bytes, long length)
{
    int fd = open_journals[slot];
    for (long done = 0; done < length;) {
        ssize_t count = fd < 0 ? -1 : pwrite(fd, bytes + done, length - done, offset + done);
        if (count <= 0) return fd < 0 ? EBADF : count == 0 ? ENOSPC : errno;
        done += count;
    }
    if (slot == journal_own && started) tell_page_values_stored();
    return keep_file(journal_paths[slot]);
}

int cut_journal(journal_slot slot, long length)
{
    int fd = open_journals[slot];
    if (fd < 0) return EBADF;
    return ftruncate(fd, length) < 0 ? errno : keep_file(journal_paths[slot]);
}

long read_journal(journal_slot slot, char* bytes, long size)
{
    int fd = open_journals[slot];
    long got = 0;
    for (ssize_t count = 1; fd >= 0 && got < size && count > 0; got += count) {
        count = pread(fd, bytes + got, size - got, got);
        if (count < 0) return -1;
    }
    return fd < 0 ? -1 : got;
}

// Only this run names files here: a look first cannot be raced.
int move_aside(const char* from, const char* to)
{
    struct stat found;
    if (lstat(to, &found) == 0) return EEXIST;
    if (rename(from, to) < 0) return errno;
    move_kept_file(from, to);
    return 0;
}

void arm_journal_undo(const char* own)
{
    started = true;
    std::snprintf(undo_name, sizeof undo_name, "%s", own != nullptr ? own : "");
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
