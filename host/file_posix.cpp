// The file services of host/file.h on POSIX (Linux): every system call the load
// and the save of the data file make, each checked, and the tests' faults,
// which come in at the write, fsync, rename, link and the load's read.
#include "host/file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

save_fault_plan save_faults;                // faults the tests ask for; none normally
static int held_fd = -1;                    // the file being edited, held open from the load
static int save_lock_fd = -1;               // its directory, locked while a save checks and replaces
static char pending_path[path_size];        // the components of a name still to follow
static char joined_path[path_size];         // a link's text joined to what follows it
static char link_text[path_size];           // a symbolic link's content while following it
static char directory_path[path_size];      // the directory of a path being written in
static char copy_path[path_size + 8];       // a copy on its way to its name
static char copy_buffer[1 << 16];           // a piece of a file on its way to its copy
static char rescue_directory[path_size];    // where rescue files go, read ahead of need
static unsigned long rescue_seed;           // varies the rescue file names tried

static_assert(path_size == PATH_MAX, "every path the system takes fits a path buffer");

// ---- The calls that fail on purpose for the tests ---------------------------------

static bool fault_now(save_fault* fault)
{
    if (fault->pass > 0) {
        fault->pass--;
        return false;
    }
    if (fault->fail == 0) return false;
    fault->fail--;
    errno = fault->error;
    return true;
}

static int write_all(int fd, const char* data, long length)
{
    while (length > 0) {
        ssize_t written = fault_now(&save_faults.write) ? -1 : write(fd, data, length);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        if (written == 0) return ENOSPC;
        data += written;
        length -= written;
    }
    return 0;
}

static int sync_file(int fd)
{
    if (fault_now(&save_faults.fsync) || fsync(fd) != 0) return errno;
    return 0;
}

int move_file(const char* from, const char* to)
{
    if (fault_now(&save_faults.rename) || rename(from, to) != 0) return errno;
    return 0;
}

// Closes fd; the earlier error, else the close's own.
static int close_file(int fd, int error)
{
    if (close(fd) != 0 && error == 0) return errno;
    return error;
}

// Reads from offset 0 until the buffer is full or the file ends; the bytes
// read, or -1 and errno.
static long read_from_start(int fd, char* buffer, long size, save_fault* fault)
{
    long length = 0;
    while (length < size) {
        ssize_t got = fault != nullptr && fault_now(fault) ? -1 : pread(fd, buffer + length, size - length, length);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        length += got;
    }
    return length;
}

// Without waiting for anything: a pipe or a device opened so never blocks.
static int open_file(const char* path, int how)
{
    return open(path, how | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

// ---- Names ----------------------------------------------------------------------

static file_kind kind_of(mode_t mode)
{
    if (S_ISREG(mode)) return kind_regular;
    if (S_ISDIR(mode)) return kind_directory;
    if (S_ISFIFO(mode)) return kind_pipe;
    if (S_ISCHR(mode)) return kind_character_device;
    if (S_ISBLK(mode)) return kind_block_device;
    if (S_ISSOCK(mode)) return kind_socket;
    if (S_ISLNK(mode)) return kind_link;
    return kind_other;
}

static void describe(const struct stat* from, file_status* status)
{
    status->kind = kind_of(from->st_mode);
    status->identity.volume = from->st_dev;
    status->identity.number = from->st_ino;
    status->identity.size = from->st_size;
    status->identity.modified_seconds = from->st_mtim.tv_sec;
    status->identity.modified_nanoseconds = from->st_mtim.tv_nsec;
    status->identity.changed_seconds = from->st_ctim.tv_sec;
    status->identity.changed_nanoseconds = from->st_ctim.tv_nsec;
    status->names = static_cast<long>(from->st_nlink);
    status->permissions = from->st_mode & 07777;
    status->owner = from->st_uid;
    status->group = from->st_gid;
}

int look_at(const char* path, file_status* status)
{
    struct stat found;
    if (lstat(path, &found) != 0) return errno;
    describe(&found, status);
    return 0;
}

// a followed by b into path; false when it does not fit.
static bool join(char* path, int size, const char* a, const char* b)
{
    int length = std::snprintf(path, size, "%s%s", a, b);
    return length >= 0 && length < size;
}

// The kernel's rule for links in sticky world-writable directories, kept
// whatever fs.protected_symlinks says: such a link is followed only by its
// owner or when its owner owns the directory. 0 or EACCES.
static int may_follow(const struct stat* link, const char* directory)
{
    struct stat status;
    if (stat(directory[0] != 0 ? directory : ".", &status) != 0) return errno;
    bool shared = (status.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    if (!shared || link->st_uid == geteuid() || link->st_uid == status.st_uid) return 0;
    return EACCES;
}

// A link's text takes the place of the link, followed by what came after it;
// a trailing slash asks for a directory, as "/." does.
static int take_link(const char* rest)
{
    if (!join(joined_path, sizeof joined_path, link_text, rest)) return ENAMETOOLONG;
    size_t length = std::strlen(joined_path);
    if (length > 0 && joined_path[length - 1] == '/' && !join(joined_path + length, sizeof joined_path - length, ".", ""))
        return ENAMETOOLONG;
    std::memcpy(pending_path, joined_path, std::strlen(joined_path) + 1);
    return 0;
}

// target with the component from rest to end after it; the length it had
// before, or -1 when the whole does not fit.
static long add_component(char* target, int size, const char* rest, const char* end)
{
    size_t kept = std::strlen(target);
    const char* slash = kept == 0 || target[kept - 1] == '/' ? "" : "/";
    int added = std::snprintf(target + kept, size - kept, "%s%.*s", slash, static_cast<int>(end - rest), rest);
    return added < 0 || kept + added >= static_cast<size_t>(size) ? -1 : static_cast<long>(kept);
}

// The link that ends target (its directory kept bytes long) gives way to its
// text, followed by rest.
static int follow_link(char* target, const struct stat* link, long kept, const char* rest)
{
    ssize_t length = readlink(target, link_text, sizeof link_text - 1);
    if (length < 0) return errno;
    link_text[length] = 0;
    target[kept] = 0;
    int error = may_follow(link, target);
    if (error != 0) return error;
    if (link_text[0] == '/') target[0] = 0; // a relative link counts from its directory
    return take_link(rest);
}

// One component at a time: each is looked at before it is trusted.
int follow_links(const char* name, char* target, int size)
{
    if (!join(link_text, sizeof link_text, name, "") || take_link("") != 0) return ENAMETOOLONG;
    target[0] = 0;
    const char* rest = pending_path;
    for (int links = 0;;) {
        if (*rest == '/' && target[0] == 0) join(target, size, "/", "");
        while (*rest == '/') rest++;
        if (*rest == 0) return 0;
        const char* end = rest + std::strcspn(rest, "/");
        long kept = add_component(target, size, rest, end);
        if (kept < 0) return ENAMETOOLONG;
        struct stat status;
        if (lstat(target, &status) != 0) {
            if (errno != ENOENT) return errno;
            size_t now = std::strlen(target);
            return join(target + now, size - now, end, "") ? 0 : ENAMETOOLONG;
        }
        if (!S_ISLNK(status.st_mode)) {
            rest = end;
            continue;
        }
        if (++links > 40) return ELOOP; // as many as the kernel follows
        int error = follow_link(target, &status, kept, end);
        if (error != 0) return error;
        rest = pending_path;
    }
}

// The directory of path into directory_path.
static void find_directory(const char* path)
{
    join(directory_path, sizeof directory_path, path, "");
    char* slash = std::strrchr(directory_path, '/');
    if (slash == nullptr) join(directory_path, sizeof directory_path, ".", "");
    else slash[slash == directory_path ? 1 : 0] = 0;
}

bool name_beside(char* name, int size, const char* path, const char* suffix)
{
    find_directory(path);
    long name_max = pathconf(directory_path, _PC_NAME_MAX);
    if (name_max <= 0) name_max = NAME_MAX;
    const char* slash = std::strrchr(path, '/');
    long start = slash == nullptr ? 0 : slash + 1 - path;
    long keep = static_cast<long>(std::strlen(path)) - start;
    long room = name_max - static_cast<long>(std::strlen(suffix));
    if (keep > room) {
        keep = room > 1 ? room : 1;
        while (keep > 1 && (static_cast<unsigned char>(path[start + keep]) & 0xC0) == 0x80) keep--;
    }
    int length = std::snprintf(name, size, "%.*s%s", static_cast<int>(start + keep), path, suffix);
    return length >= 0 && length < size;
}

int may_write(const char* path)
{
    int fd = open_file(path, O_WRONLY);
    if (fd < 0) return errno;
    close(fd);
    return 0;
}

// ---- The file being edited --------------------------------------------------------

int hold_file(const char* path, file_status* status)
{
    release_held_file();
    held_fd = open_file(path, O_RDONLY);
    struct stat found;
    if (held_fd < 0 || fstat(held_fd, &found) != 0) return errno;
    describe(&found, status);
    return 0;
}

long read_held_file(char* bytes, long size)
{
    return read_from_start(held_fd, bytes, size, &save_faults.read);
}

// Through a second descriptor: the first stays open and locked.
FILE* stream_held_file()
{
    int copy = fcntl(held_fd, F_DUPFD_CLOEXEC, 0);
    FILE* file = copy >= 0 ? fdopen(copy, "rb") : nullptr;
    if (copy >= 0 && file == nullptr) close(copy);
    return file;
}

// An advisory lock: it keeps out only another editor that asks for it too.
bool lock_held_file()
{
    return flock(held_fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

// The lock is on the file's directory: the editing lock is on the file, and
// a byte-range lock would need it open for writing.
bool lock_for_save(const char* path)
{
    unlock_after_save();
    find_directory(path);
    save_lock_fd = open(directory_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int waited = 0; save_lock_fd >= 0 && waited < 30000; waited += 10) {
        if (flock(save_lock_fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        usleep(10000);
    }
    unlock_after_save();
    return false;
}

void unlock_after_save()
{
    if (save_lock_fd >= 0) close(save_lock_fd);
    save_lock_fd = -1;
}

void release_held_file()
{
    if (held_fd >= 0) close(held_fd);
    held_fd = -1;
}

// ---- Reading, writing, replacing ----------------------------------------------------

int read_file(const char* path, char* bytes, long size, long* length)
{
    int fd = open_file(path, O_RDONLY);
    if (fd < 0) return errno;
    *length = read_from_start(fd, bytes, size, nullptr);
    return close_file(fd, *length < 0 ? errno : 0);
}

// A new file named after path with six random characters, in path's directory.
static int create_beside(char* name, int size, const char* path)
{
    if (!name_beside(name, size, path, ".XXXXXX")) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return mkstemp(name);
}

// The new file gets the old one's permission bits (and, for root, its owner);
// a file that is new gets what opening it with "w" would give.
static int give_attributes(int fd, const file_status* old)
{
    if (old == nullptr) {
        mode_t mask = umask(0);
        umask(mask);
        return fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
    }
    if (geteuid() == 0 && fchown(fd, old->owner, old->group) != 0) return errno;
    return fchmod(fd, old->permissions) == 0 ? 0 : errno;
}

int write_beside(const char* path, const char* bytes, long length, const file_status* old, char* temp, int size)
{
    int fd = create_beside(temp, size, path);
    if (fd < 0) return errno;
    int error = give_attributes(fd, old);
    if (error == 0) error = write_all(fd, bytes, length);
    if (error == 0) error = sync_file(fd);
    error = close_file(fd, error);
    if (error != 0) unlink(temp);
    return error;
}

// Makes a rename in path's directory last; nothing to report if not.
static void sync_directory(const char* path)
{
    find_directory(path);
    int fd = open(directory_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// The way back is no call of the tests' faults: it repairs one.
int put_in_place(const char* temp, const char* path, const char* aside)
{
    int error = move_file(temp, path);
    if (error != 0 && aside != nullptr) rename(aside, path);
    if (error == 0) sync_directory(path);
    return error;
}

int remove_name(const char* path)
{
    return unlink(path) == 0 ? 0 : errno;
}

int add_name(const char* path, const char* name)
{
    if (fault_now(&save_faults.link) || link(path, name) != 0) return errno;
    return 0;
}

static int copy_content(int from, int to)
{
    for (;;) {
        ssize_t got = read(from, copy_buffer, sizeof copy_buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return 0;
        int error = write_all(to, copy_buffer, got);
        if (error != 0) return error;
    }
}

int copy_file(const char* from_path, const char* to_path, const file_status* attributes)
{
    int from = open_file(from_path, O_RDONLY);
    if (from < 0) return errno;
    int fd = create_beside(copy_path, sizeof copy_path, to_path);
    if (fd < 0) return close_file(from, errno);
    int error = give_attributes(fd, attributes);
    if (error == 0) error = copy_content(from, fd);
    if (error == 0) error = sync_file(fd);
    error = close_file(fd, error);
    close(from);
    if (error == 0) error = move_file(copy_path, to_path);
    if (error != 0) unlink(copy_path);
    return error;
}

// As far as it goes: the file is already in trouble.
static void restore(const char* path, const char* old, long old_length)
{
    int fd = open_file(path, O_WRONLY);
    if (fd < 0) return;
    if (write_all(fd, old, old_length) == 0 && ftruncate(fd, old_length) == 0) sync_file(fd);
    close(fd);
}

int write_over(const char* path, const char* bytes, long written, long length, const char* old, long old_length)
{
    int fd = open_file(path, O_WRONLY);
    if (fd < 0) return errno;
    if (written > old_length && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, written) != 0 && errno != EOPNOTSUPP)
        return close_file(fd, errno);
    int error = write_all(fd, bytes, written);
    if (error == 0 && written != length) error = sync_file(fd); // the whole before the cut
    if (error == 0 && ftruncate(fd, length) != 0) error = errno;
    if (error == 0) error = sync_file(fd);
    error = close_file(fd, error);
    if (error != 0) restore(path, old, old_length);
    return error;
}

bool out_of_room(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

// ---- Rescue files ---------------------------------------------------------------------

// The rescue file's directory is read before the run needs it, so that a
// rescue from a signal handler reads no environment.
void prepare_rescue_directory()
{
    const char* directory = std::getenv("TMPDIR");
    if (directory == nullptr || directory[0] == 0) directory = "/tmp";
    if (!join(rescue_directory, sizeof rescue_directory, directory, "")) rescue_directory[0] = 0;
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    rescue_seed = static_cast<unsigned long>(now.tv_nsec) ^ static_cast<unsigned long>(now.tv_sec) << 20 ^
                  static_cast<unsigned long>(getpid()) << 40;
}

// Candidate `attempt` of the rescue file's name, built by hand so that no
// call outside the async-signal-safe ones is made; false when it does not fit.
static bool rescue_candidate(char* name, int size, int attempt)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static const char stem[] = "/vormix1-";
    int length = static_cast<int>(std::strlen(rescue_directory));
    if (length == 0 || length + static_cast<int>(sizeof stem) - 1 + 6 >= size) return false;
    std::memcpy(name, rescue_directory, length);
    std::memcpy(name + length, stem, sizeof stem - 1);
    length += sizeof stem - 1;
    unsigned long mix = rescue_seed + 0x9E3779B97F4A7C15ul * static_cast<unsigned long>(attempt + 1);
    mix ^= mix >> 29;
    for (int k = 0; k < 6; k++, mix /= 62) name[length++] = letters[mix % 62];
    name[length] = 0;
    return true;
}

int write_prepared_rescue_file(const char* text, int length, char* name, int size)
{
    for (int attempt = 0; attempt < 100; attempt++) {
        if (!rescue_candidate(name, size, attempt)) return ENAMETOOLONG;
        int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return errno;
        int error = write_all(fd, text, length);
        if (error == 0) error = sync_file(fd);
        error = close_file(fd, error);
        if (error != 0) unlink(name);
        return error;
    }
    return EEXIST;
}

int write_rescue_file(const char* text, int length, char* name, int size)
{
    prepare_rescue_directory();
    return write_prepared_rescue_file(text, length, name, size);
}

// glibc's name of the constant; it neither translates nor locks.
const char* error_name(int error)
{
    return strerrorname_np(error);
}

const char* error_text(int error)
{
    return std::strerror(error);
}
