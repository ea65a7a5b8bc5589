// The file services of host/file.h on POSIX (Linux): what a name leads to, and
// the calls the save's shared steps make (host/file_platform.h), each checked,
// every one by name relative to a held directory (openat, renameat, linkat),
// no link followed after the check.
#include "host/file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "host/file_platform.h"

static char pending_path[path_size];        // the components of a name still to follow
static char joined_path[path_size];         // a link's text joined to what follows it
static char link_text[path_size];           // a symbolic link's content while following it
static char directory_path[path_size];      // the directory of a path being written in
static char component[path_size];           // one directory name while a directory is opened
static char attribute_names[1 << 16];       // a file's extended attributes' names, each NUL-ended
static char attribute_value[1 << 16];       // one attribute's value on its way to a new file
static DIR* listing;                        // the directory being listed, or nullptr

static_assert(path_size == PATH_MAX, "every path the system takes fits a path buffer");

const host_handle working_directory = AT_FDCWD;
const bool open_file_blocks_replace = false; // a rename replaces an open file
const char name_letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

static int fd_of(host_handle file)
{
    return static_cast<int>(file);
}

int fail_with(int error)
{
    errno = error;
    return error;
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

int status_at(file_place place, file_status* status)
{
    struct stat found;
    if (fstatat(fd_of(place.directory), place.name, &found, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    describe(&found, status);
    return 0;
}

int leaf_of(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash == nullptr ? 0 : static_cast<int>(slash + 1 - path);
}

// Each component opened within the one before it (O_PATH: only a place to
// name things from), none of them a link.
int open_directory(const char* path, host_handle* directory, int* leaf)
{
    *leaf = leaf_of(path);
    int fd = open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (int at = 0; fd >= 0 && at < *leaf;) {
        int end = at + static_cast<int>(std::strcspn(path + at, "/"));
        if (end > at) {
            std::memcpy(component, path + at, end - at);
            component[end - at] = 0;
            int next = openat(fd, component, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            close(fd);
            fd = next;
        }
        at = end + 1;
    }
    *directory = fd;
    return fd < 0 ? errno : 0;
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

int may_write_at(file_place place)
{
    host_handle file;
    int error = open_to_write(place, &file);
    return error != 0 ? error : close_file(file, 0);
}

// ---- Opening ------------------------------------------------------------------------

// Without waiting for anything: a pipe or a device opened so never blocks.
static int open_file(file_place place, int how, host_handle* file)
{
    int fd = openat(fd_of(place.directory), place.name, how | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    *file = fd;
    return fd < 0 ? errno : 0;
}

int open_to_read(file_place place, host_handle* file)
{
    return open_file(place, O_RDONLY, file);
}

int open_to_write(file_place place, host_handle* file)
{
    return open_file(place, O_WRONLY, file);
}

// Opened to read where it may be, so that its attributes are read through
// the descriptor itself; else only as a place (O_PATH).
int open_to_describe(file_place place, host_handle* file)
{
    int error = open_file(place, O_RDONLY, file);
    return error == EACCES || error == EPERM ? open_file(place, O_PATH, file) : error;
}

// A file's protection here is its mode and attributes, which it gets later.
// Its lock tells a later run that its maker still has it open.
int create_private(file_place place, const file_status*, host_handle* file)
{
    int fd = openat(fd_of(place.directory), place.name, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
    *file = fd;
    if (fd >= 0) flock(fd, LOCK_EX | LOCK_NB);
    return fd < 0 ? errno : 0;
}

// Every extended attribute of source, the access list among them
// (system.posix_acl_access), onto fd. A source opened only as a place is read
// through /proc, which reaches the file itself and names no path anyone
// could swap.
static int copy_extended_attributes(int source, int fd)
{
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", source);
    bool by_path = false;
    ssize_t length = flistxattr(source, attribute_names, sizeof attribute_names);
    if (length < 0 && errno == EBADF) {
        by_path = true;
        length = listxattr(path, attribute_names, sizeof attribute_names);
    }
    if (length < 0) return errno == ENOTSUP ? 0 : errno;
    for (const char* name = attribute_names; name < attribute_names + length; name += std::strlen(name) + 1) {
        ssize_t size = by_path ? getxattr(path, name, attribute_value, sizeof attribute_value)
                               : fgetxattr(source, name, attribute_value, sizeof attribute_value);
        if (size < 0 && errno == ENODATA) continue; // gone meanwhile
        if (size < 0 || fsetxattr(fd, name, attribute_value, size, 0) != 0) return errno;
    }
    return 0;
}

// The owner first (its change drops the set-ID bits), then the access list,
// the permission bits last (with an access list, its mask); a file that is
// new gets what opening it with "w" would give.
int give_attributes(host_handle file, const file_status* old, host_handle source)
{
    int fd = fd_of(file);
    if (old == nullptr) {
        mode_t mask = umask(0);
        umask(mask);
        return fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
    }
    if (geteuid() == 0 && fchown(fd, old->owner, old->group) != 0) return errno;
    int error = source == no_file ? 0 : copy_extended_attributes(fd_of(source), fd);
    if (error != 0) return error;
    return fchmod(fd, old->permissions) == 0 ? 0 : errno;
}

// A file's only further data, its extended attributes, go with give_attributes.
int named_stream(host_handle, int, char*, int)
{
    return ENOENT;
}

int close_file(host_handle file, int error)
{
    if (close(fd_of(file)) != 0 && error == 0) return errno;
    return error;
}

int status_of(host_handle file, file_status* status)
{
    struct stat found;
    if (fstat(fd_of(file), &found) != 0) return errno;
    describe(&found, status);
    return 0;
}

// ---- Content --------------------------------------------------------------------------

// A read or a write, again while a signal interrupts it: the bytes it moved
// into count, or its error.
template <typename Call> static int counted(Call call, long* count)
{
    ssize_t result;
    do result = call();
    while (result < 0 && errno == EINTR);
    if (result < 0) return errno;
    *count = result;
    return 0;
}

int write_some(host_handle file, const char* data, long length, long* written)
{
    return counted([&] { return write(fd_of(file), data, length); }, written);
}

int read_at(host_handle file, char* buffer, long size, long long offset, long* got)
{
    return counted([&] { return pread(fd_of(file), buffer, size, offset); }, got);
}

int write_at(host_handle file, const char* data, long length, long long offset, long* written)
{
    return counted([&] { return pwrite(fd_of(file), data, length, offset); }, written);
}

int flush_to_disk(host_handle file)
{
    return fsync(fd_of(file)) == 0 ? 0 : errno;
}

int flush_data_to_disk(host_handle file)
{
    return fdatasync(fd_of(file)) == 0 ? 0 : errno;
}

int reserve_room(host_handle file, long length)
{
    if (fallocate(fd_of(file), FALLOC_FL_KEEP_SIZE, 0, length) == 0 || errno == EOPNOTSUPP) return 0;
    return errno;
}

int truncate_to(host_handle file, long length)
{
    return ftruncate(fd_of(file), length) == 0 ? 0 : errno;
}

// ---- Replacing and naming ---------------------------------------------------------

// Whether the name is a mount point (a file bound over it, as a container
// gets one); a kernel that cannot tell is taken to say so, as on a local file
// system nothing else makes a rename busy.
static bool mount_point(file_place place)
{
    struct statx about;
    if (statx(fd_of(place.directory), place.name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, 0, &about) != 0) return true;
    if ((about.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0) return true;
    return (about.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// No rename replaces or moves a mount point: EXDEV, as between two file
// systems. Any other EBUSY is a network share's other end holding the file.
int replace(file_place from, file_place to)
{
    if (renameat(fd_of(from.directory), from.name, fd_of(to.directory), to.name) == 0) return 0;
    int error = errno;
    return error == EBUSY && (mount_point(to) || mount_point(from)) ? fail_with(EXDEV) : error;
}

// Nothing to report if it fails: the rename itself is done.
void flush_directory(file_place place)
{
    find_directory(place.name);
    int fd = openat(fd_of(place.directory), directory_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

int second_name(file_place file, file_place name)
{
    return linkat(fd_of(file.directory), file.name, fd_of(name.directory), name.name, 0) == 0 ? 0 : errno;
}

int remove_file(file_place place)
{
    return unlinkat(fd_of(place.directory), place.name, 0) == 0 ? 0 : errno;
}

int start_listing(file_place place)
{
    end_listing();
    find_directory(place.name);
    int fd = openat(fd_of(place.directory), directory_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    listing = fd < 0 ? nullptr : fdopendir(fd);
    if (fd >= 0 && listing == nullptr) close(fd);
    return listing == nullptr ? errno : 0;
}

const char* next_listed()
{
    dirent* entry = listing == nullptr ? nullptr : readdir(listing);
    return entry == nullptr ? nullptr : entry->d_name;
}

void end_listing()
{
    if (listing != nullptr) closedir(listing);
    listing = nullptr;
}

static bool same_inode(const struct stat* a, const struct stat* b)
{
    return a->st_dev == b->st_dev && a->st_ino == b->st_ino;
}

// Looked at before it is opened, so that no device or FIFO is ever opened;
// the name is looked at again just before it goes, in case it was swapped.
int remove_if_abandoned(file_place place)
{
    int at = fd_of(place.directory);
    struct stat named, opened;
    if (fstatat(at, place.name, &named, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!S_ISREG(named.st_mode) || named.st_uid != geteuid() || named.st_nlink != 1) return EBUSY;
    int fd = openat(at, place.name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    bool gone = fstat(fd, &opened) == 0 && same_inode(&named, &opened) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                fstatat(at, place.name, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_inode(&named, &opened);
    int error = !gone ? EBUSY : unlinkat(at, place.name, 0) == 0 ? 0 : errno;
    close(fd);
    return error;
}

// ---- The file being edited --------------------------------------------------------------

// Through a second descriptor: the first stays open and locked.
FILE* stream_from_start(host_handle file)
{
    int copy = fcntl(fd_of(file), F_DUPFD_CLOEXEC, 0);
    FILE* stream = copy >= 0 ? fdopen(copy, "rb") : nullptr;
    if (copy >= 0 && stream == nullptr) close(copy);
    return stream;
}

// An advisory lock: it keeps out only another editor that asks for it too.
int lock_against_editors(host_handle file, bool shared)
{
    if (flock(fd_of(file), (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0) return 0;
    return errno == EWOULDBLOCK ? EAGAIN : errno;
}

void unlock_against_editors(host_handle file)
{
    flock(fd_of(file), LOCK_UN);
}

// The program's name as the kernel keeps it (at most 15 bytes).
static void program_name(long process, char* name, int size)
{
    char path[40];
    std::snprintf(path, sizeof path, "/proc/%ld/comm", process);
    FILE* comm = std::fopen(path, "re");
    if (comm == nullptr) return;
    if (std::fgets(name, size, comm) == nullptr) name[0] = 0;
    name[std::strcspn(name, "\n")] = 0;
    std::fclose(comm);
}

// The kernel's table of locks names the process that took each one, by the
// file's device and inode: "1: FLOCK  ADVISORY  WRITE 4711 08:02:1234 0 EOF"
// (a waiting one's line has "->" after its number).
long editor_holding(host_handle file, char* name, int size)
{
    struct stat about;
    FILE* locks = fstat(fd_of(file), &about) == 0 ? std::fopen("/proc/locks", "re") : nullptr;
    if (locks == nullptr) return 0;
    char line[256], kind[16], mode[16], waiting[4];
    long process = 0;
    while (process == 0 && std::fgets(line, sizeof line, locks) != nullptr) {
        long pid;
        unsigned major_number, minor_number;
        unsigned long long inode;
        if (std::sscanf(line, "%*d: %3s", waiting) == 1 && std::strcmp(waiting, "->") == 0) continue;
        if (std::sscanf(line, "%*d: %15s %*s %15s %ld %x:%x:%llu", kind, mode, &pid, &major_number, &minor_number,
                        &inode) != 6)
            continue;
        bool editors = std::strcmp(kind, "FLOCK") == 0 && std::strcmp(mode, "WRITE") == 0;
        if (editors && inode == about.st_ino && major_number == major(about.st_dev) && minor_number == minor(about.st_dev))
            process = pid;
    }
    std::fclose(locks);
    if (process > 0) program_name(process, name, size);
    return process;
}

// On the file's directory: the editing lock is on the file itself, and a
// byte-range lock would need it open for writing.
int try_save_lock(const char* path, host_handle* lock)
{
    find_directory(path);
    int fd = open(directory_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        *lock = fd;
        return 0;
    }
    int error = errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
    close(fd);
    return error;
}

void release_save_lock(host_handle lock)
{
    close(fd_of(lock));
}

// ---- Random names and the rescue files' directory ----------------------------------------

unsigned long long fresh_seed()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<unsigned long long>(now.tv_nsec) ^ static_cast<unsigned long long>(now.tv_sec) << 20 ^
           static_cast<unsigned long long>(getpid()) << 40;
}

void find_rescue_directory(char* prefix, int size)
{
    const char* directory = std::getenv("TMPDIR");
    if (directory == nullptr || directory[0] == 0) directory = "/tmp";
    if (!join(prefix, size, directory, "/")) prefix[0] = 0;
}

bool out_of_room(int error)
{
    return error == ENOSPC || error == EDQUOT;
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
