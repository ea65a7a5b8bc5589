// The journal's file services of host/journal_file.h on POSIX (Linux): the
// places from the environment, flock for the run's hold on its journal,
// pwrite and fdatasync for each stored value.
#include "host/journal_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

static int journal_fds[journal_slot_count] = {-1, -1}; // the open journals, -1: none
static char place_path[path_size];                     // a place's directory being made
static volatile sig_atomic_t undo_armed;               // an ending takes the journal's start back
static char undo_own[journal_name_size];               // this run's journal then removed

// Each missing directory of path made 0700, as mkdir -p would; 0 or an error.
static int make_directories(char* path)
{
    for (char* slash = std::strchr(path + 1, '/');; slash = std::strchr(slash + 1, '/')) {
        if (slash != nullptr) *slash = 0;
        int made = mkdir(path, 0700);
        int error = made == 0 || errno == EEXIST ? 0 : errno;
        if (slash != nullptr) *slash = '/';
        if (error != 0) return error;
        if (slash == nullptr || slash[1] == 0) break;
    }
    struct stat found;
    if (stat(path, &found) != 0) return errno;
    return S_ISDIR(found.st_mode) ? 0 : ENOTDIR;
}

static const char* environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != 0 ? value : nullptr;
}

bool journal_place(int k, const char* path, const char* suffix, char* name, int size, bool make)
{
    int length = -1;
    if (k == 0 && environment("XDG_STATE_HOME") != nullptr)
        length = std::snprintf(place_path, sizeof place_path, "%s/vormix1", environment("XDG_STATE_HOME"));
    else if (k == 0 && environment("HOME") != nullptr)
        length = std::snprintf(place_path, sizeof place_path, "%s/.local/state/vormix1", environment("HOME"));
    else if (k == 1)
        length = std::snprintf(place_path, sizeof place_path, "%s", environment("TMPDIR") ? environment("TMPDIR") : "/tmp");
    else if (k == 2)
        length = std::snprintf(place_path, sizeof place_path, "/var/tmp");
    if (k > 2 || length <= 0 || length >= static_cast<int>(sizeof place_path)) return false;
    if (k == 0 && make && make_directories(place_path) != 0) return false;
    const char* slash = std::strrchr(path, '/');
    const char* base = slash == nullptr ? path : slash + 1;
    int keep = static_cast<int>(std::strlen(base));
    int room = NAME_MAX - static_cast<int>(std::strlen(suffix));
    if (keep > room) {
        keep = room > 1 ? room : 1;
        while (keep > 1 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) keep--;
    }
    length = std::snprintf(name, size, "%s/%.*s%s", place_path, keep, base, suffix);
    return length > 0 && length < size;
}

int absolute_name(const char* path, char* absolute, int size)
{
    char folder[path_size];
    const char* slash = std::strrchr(path, '/');
    const char* base = slash == nullptr ? path : slash + 1;
    int folder_length = slash == nullptr ? 1 : slash == path ? 1 : static_cast<int>(slash - path);
    if (folder_length >= path_size) return ENAMETOOLONG;
    std::memcpy(folder, slash == nullptr ? "." : path, folder_length);
    folder[folder_length] = 0;
    char resolved[PATH_MAX];
    if (realpath(folder, resolved) == nullptr) return errno;
    bool root = std::strcmp(resolved, "/") == 0;
    int length = std::snprintf(absolute, size, "%s%s%s", resolved, root ? "" : "/", base);
    return length >= 0 && length < size ? 0 : ENAMETOOLONG;
}

static void sync_directory_of(const char* path)
{
    char folder[path_size];
    const char* slash = std::strrchr(path, '/');
    int length = slash == nullptr ? 1 : slash == path ? 1 : static_cast<int>(slash - path);
    if (length >= path_size) return;
    std::memcpy(folder, slash == nullptr ? "." : path, length);
    folder[length] = 0;
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// A journal to read where it cannot be written: the flock holds on a
// descriptor open for reading as well.
static int open_existing(const char* path, int flags)
{
    int fd = open(path, flags | O_RDWR);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) fd = open(path, flags | O_RDONLY);
    return fd;
}

int open_journal(journal_slot slot, const char* path, bool create)
{
    close_journal(slot);
    int flags = O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    int fd = create ? open(path, flags | O_RDWR | O_CREAT | O_EXCL, 0600) : open_existing(path, flags);
    if (fd < 0) return errno == ELOOP ? EPERM : errno;
    struct stat found;
    int error = 0;
    if (fstat(fd, &found) != 0) error = errno;
    // A second name could be another user's planting in a shared folder (where
    // fs.protected_hardlinks is off) of a file of this user's: never written through.
    else if (!S_ISREG(found.st_mode) || found.st_uid != geteuid() || found.st_nlink != 1) error = EPERM;
    else if (flock(fd, LOCK_EX | LOCK_NB) != 0) error = errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
    if (error != 0) {
        close(fd);
        if (create) unlink(path);
        return error;
    }
    if (create) sync_directory_of(path);
    journal_fds[slot] = fd;
    return 0;
}

void close_journal(journal_slot slot)
{
    if (journal_fds[slot] >= 0) close(journal_fds[slot]);
    journal_fds[slot] = -1;
}

int write_journal(journal_slot slot, long offset, const char* bytes, long length)
{
    int fd = journal_fds[slot];
    if (fd < 0) return EBADF;
    while (length > 0) {
        ssize_t written = pwrite(fd, bytes, length, offset);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        if (written == 0) return ENOSPC;
        bytes += written;
        offset += written;
        length -= written;
    }
    return fdatasync(fd) == 0 ? 0 : errno;
}

int cut_journal(journal_slot slot, long length)
{
    int fd = journal_fds[slot];
    if (fd < 0) return EBADF;
    if (ftruncate(fd, length) != 0) return errno;
    return fdatasync(fd) == 0 ? 0 : errno;
}

long read_journal(journal_slot slot, char* bytes, long size)
{
    int fd = journal_fds[slot];
    long length = 0;
    while (fd >= 0 && length < size) {
        ssize_t got = pread(fd, bytes + length, size - length, length);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        length += got;
    }
    return fd < 0 ? -1 : length;
}

// RENAME_NOREPLACE where the file system has it; else a look first, which
// another vormix1 of this user could only race on a name of its own.
int move_aside(const char* from, const char* to)
{
    int moved = renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
    if (moved != 0 && errno == EINVAL) {
        struct stat found;
        if (lstat(to, &found) == 0) return EEXIST;
        moved = rename(from, to);
    }
    if (moved != 0) return errno;
    sync_directory_of(to);
    return 0;
}

void arm_journal_undo(const char* own)
{
    undo_armed = 0;
    std::snprintf(undo_own, sizeof undo_own, "%s", own != nullptr ? own : "");
    if (undo_own[0] != 0) undo_armed = 1;
}

void disarm_journal_undo()
{
    undo_armed = 0;
}

void undo_journal_start()
{
    if (!undo_armed) return;
    undo_armed = 0;
    unlink(undo_own);
}
