// The journal's system calls on POSIX (Linux), under host/journal_file.cpp:
// the places from the environment, flock for the run's hold on its journal,
// and a thread with a semaphore for the flusher.
#include "host/journal_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/journal_platform.h"

const int longest_name = NAME_MAX;
const char path_separator[] = "/";
const char name_separators[] = "/";

static volatile sig_atomic_t undo_armed; // an ending takes the journal's start back
static char undo_own[journal_name_size]; // this run's journal then removed
static pthread_t flusher;                // the thread flushing this run's journal
static sem_t flush_requests;             // one count for each request since it last looked
static pid_t flusher_process;            // the process that started the flusher; 0: none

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

bool journal_directory(int k, bool make, char* folder, int size)
{
    int length = -1;
    if (k == 0 && environment("XDG_STATE_HOME") != nullptr)
        length = std::snprintf(folder, size, "%s/vormix1", environment("XDG_STATE_HOME"));
    else if (k == 0 && environment("HOME") != nullptr)
        length = std::snprintf(folder, size, "%s/.local/state/vormix1", environment("HOME"));
    else if (k == 1)
        length = std::snprintf(folder, size, "%s", environment("TMPDIR") ? environment("TMPDIR") : "/tmp");
    else if (k == 2)
        length = std::snprintf(folder, size, "/var/tmp");
    if (k > 2 || length <= 0 || length >= size) return false;
    return k != 0 || !make || make_directories(folder) == 0;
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

// A journal to read where it cannot be written: the flock holds on a
// descriptor open for reading as well.
static int open_existing(const char* path, int flags)
{
    int fd = open(path, flags | O_RDWR);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) fd = open(path, flags | O_RDONLY);
    return fd;
}

int open_journal_file(const char* path, bool create, host_handle* file)
{
    int flags = O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    int fd = create ? open(path, flags | O_RDWR | O_CREAT | O_EXCL, 0600) : open_existing(path, flags);
    *file = fd;
    if (fd < 0) return errno == ELOOP ? EPERM : errno;
    return 0;
}

int hold_journal_file(host_handle file)
{
    int fd = static_cast<int>(file);
    struct stat found;
    if (fstat(fd, &found) != 0) return errno;
    // A second name could be another user's planting in a shared folder (where
    // fs.protected_hardlinks is off) of a file of this user's: never written through.
    if (!S_ISREG(found.st_mode) || found.st_uid != geteuid() || found.st_nlink != 1) return EPERM;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
    return 0;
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
    flush_directory(file_place{working_directory, to});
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

// ---- The flusher ---------------------------------------------------------------------

static void* run_flusher(void* body)
{
    reinterpret_cast<void (*)()>(body)();
    return nullptr;
}

// Made with every signal blocked, which it keeps: the ending signals go to
// the thread that waits for them, the crashes strike the thread that faults.
bool start_flusher(void (*body)())
{
    if (sem_init(&flush_requests, 0, 0) != 0) return false;
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    bool started = pthread_create(&flusher, nullptr, run_flusher, reinterpret_cast<void*>(body)) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!started) sem_destroy(&flush_requests);
    flusher_process = started ? getpid() : 0;
    return started;
}

bool flusher_lives()
{
    return flusher_process != 0 && flusher_process == getpid();
}

void join_flusher()
{
    pthread_join(flusher, nullptr);
    sem_destroy(&flush_requests);
    flusher_process = 0;
}

void request_flush()
{
    sem_post(&flush_requests);
}

void wait_for_flush_request()
{
    while (sem_wait(&flush_requests) != 0 && errno == EINTR) {
    }
}
