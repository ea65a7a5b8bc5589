// The file services of host/file.h in the browser: the calls the save's shared
// steps make (host/file_platform.h) over emscripten's file system in the page's
// memory, where one program alone lives: no other user, process, lock or link.
#include "host/file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <emscripten.h>

#include "host/file_platform.h"
#include "host/web/kept_files.h"

static char folder_of_name[path_size];      // the folder of a name being listed or locked in
static DIR* listing;                        // the folder being listed, or nullptr

const host_handle working_directory = AT_FDCWD;
const bool open_file_blocks_replace = false; // the memory's rename takes an open file's name too
const char name_letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";

int fail_with(int error)
{
    errno = error; // as a failed call of the C library leaves it
    return errno;
}

// The call's result as 0 or its errno.
static int outcome(int result)
{
    return result < 0 ? errno : 0;
}

static int descriptor(host_handle file)
{
    return static_cast<int>(file);
}

// ---- What names lead to ----------------------------------------------------------

static file_kind kind_of(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG: return kind_regular;
    case S_IFDIR: return kind_directory;
    case S_IFIFO: return kind_pipe;
    case S_IFCHR: return kind_character_device;
    case S_IFBLK: return kind_block_device;
    case S_IFSOCK: return kind_socket;
    case S_IFLNK: return kind_link;
    default: return kind_other;
    }
}

static file_status status_from(const struct stat& found)
{
    file_identity identity = {static_cast<unsigned long long>(found.st_dev), static_cast<unsigned long long>(found.st_ino),
                              found.st_size, found.st_mtim.tv_sec, found.st_mtim.tv_nsec, found.st_ctim.tv_sec,
                              found.st_ctim.tv_nsec};
    return {kind_of(found.st_mode), identity, static_cast<long>(found.st_nlink), found.st_mode & 07777u, found.st_uid,
            found.st_gid};
}

int status_at(file_place place, file_status* status)
{
    struct stat found;
    if (fstatat(descriptor(place.directory), place.name, &found, AT_SYMLINK_NOFOLLOW) < 0) return errno;
    *status = status_from(found);
    return 0;
}

int status_of(host_handle file, file_status* status)
{
    struct stat found;
    if (fstat(descriptor(file), &found) < 0) return errno;
    *status = status_from(found);
    return 0;
}

int leaf_of(const char* path)
{
    const char* last = std::strrchr(path, '/');
    return last != nullptr ? static_cast<int>(last - path) + 1 : 0;
}

// Names go whole to the calls: nothing else can swap a folder meanwhile.
int open_directory(const char*, host_handle* directory, int* leaf)
{
    *directory = working_directory;
    *leaf = 0;
    return 0;
}

// No link is ever made in the page's file system: a name is what it names.
int follow_links(const char* name, char* target, int size)
{
    int length = std::snprintf(target, size, "%s", name);
    return length < size ? 0 : ENAMETOOLONG;
}

// The memory's file system takes a name of any length up to the path's.
bool name_beside(char* name, int size, const char* path, const char* suffix)
{
    int length = std::snprintf(name, size, "%s%s", path, suffix);
    return length >= 0 && length < size;
}

int may_write_at(file_place place)
{
    int fd = openat(descriptor(place.directory), place.name, O_WRONLY);
    if (fd < 0) return errno;
    close(fd);
    return 0;
}

// ---- Opening ----------------------------------------------------------------------

static int opened(int fd, host_handle* file)
{
    *file = fd < 0 ? no_file : fd;
    return outcome(fd);
}

int open_to_read(file_place place, host_handle* file)
{
    return opened(openat(descriptor(place.directory), place.name, O_RDONLY | O_NOFOLLOW), file);
}

int open_to_write(file_place place, host_handle* file)
{
    return opened(openat(descriptor(place.directory), place.name, O_WRONLY | O_NOFOLLOW), file);
}

int open_to_describe(file_place place, host_handle* file)
{
    return open_to_read(place, file);
}

int create_private(file_place place, const file_status*, host_handle* file)
{
    return opened(openat(descriptor(place.directory), place.name, O_WRONLY | O_CREAT | O_EXCL, 0600), file);
}

// Rights are all the memory keeps of a file's attributes.
int give_attributes(host_handle file, const file_status* old, host_handle)
{
    return outcome(fchmod(descriptor(file), old != nullptr ? old->permissions : 0644));
}

int close_file(host_handle file, int error)
{
    int closed = outcome(close(descriptor(file)));
    return error != 0 ? error : closed;
}

int named_stream(host_handle, int, char*, int)
{
    return ENOENT; // bytes beside the content: none here
}

// ---- Content ---------------------------------------------------------------------

int write_some(host_handle file, const char* data, long length, long* written)
{
    ssize_t count = write(descriptor(file), data, length);
    *written = count < 0 ? 0 : count;
    return count < 0 ? errno : 0;
}

int read_at(host_handle file, char* buffer, long size, long long offset, long* got)
{
    ssize_t count = pread(descriptor(file), buffer, size, offset);
    *got = count < 0 ? 0 : count;
    return count < 0 ? errno : 0;
}

int write_at(host_handle file, const char* data, long length, long long offset, long* written)
{
    ssize_t count = pwrite(descriptor(file), data, length, offset);
    *written = count < 0 ? 0 : count;
    return count < 0 ? errno : 0;
}

// The page's memory has no device behind it to wait for.
int flush_to_disk(host_handle file)
{
    return outcome(fsync(descriptor(file)));
}

// Only the journal's writes are flushed so: the device that outlives the
// page is the browser's storage (host/web/kept_files.h).
int flush_data_to_disk(host_handle file)
{
    return keep_open_file(descriptor(file));
}

int reserve_room(host_handle, long)
{
    return 0;
}

int truncate_to(host_handle file, long length)
{
    return outcome(ftruncate(descriptor(file), length));
}

// ---- Names -----------------------------------------------------------------------

// Names go whole (open_directory), so a kept file is known by its name.
int replace(file_place from, file_place to)
{
    if (renameat(descriptor(from.directory), from.name, descriptor(to.directory), to.name) < 0) return errno;
    move_kept_file(from.name, to.name);
    return 0;
}

void flush_directory(file_place)
{
}

// emscripten's memory file system makes no hard links: the save's .bak is a copy.
int second_name(file_place, file_place)
{
    return fail_with(EPERM);
}

int remove_file(file_place place)
{
    if (unlinkat(descriptor(place.directory), place.name, 0) < 0) return errno;
    forget_file(place.name);
    return 0;
}

// The folder of name (".", or "/" for a name in the root) into folder_of_name.
static const char* folder_holding(const char* name)
{
    int leaf = leaf_of(name);
    if (leaf == 0) return ".";
    int length = leaf > 1 ? leaf - 1 : 1;
    std::snprintf(folder_of_name, sizeof folder_of_name, "%.*s", length, name);
    return folder_of_name;
}

int start_listing(file_place place)
{
    end_listing();
    listing = opendir(folder_holding(place.name));
    return listing != nullptr ? 0 : errno;
}

const char* next_listed()
{
    const dirent* entry = listing != nullptr ? readdir(listing) : nullptr;
    return entry != nullptr ? entry->d_name : nullptr;
}

void end_listing()
{
    if (listing == nullptr) return;
    closedir(listing);
    listing = nullptr;
}

// Only this page's own run could hold a file, and a file it holds open it
// still means to use: a file left over is one a closed page left.
int remove_if_abandoned(file_place place)
{
    struct stat found;
    if (fstatat(descriptor(place.directory), place.name, &found, AT_SYMLINK_NOFOLLOW) < 0) return errno;
    if (!S_ISREG(found.st_mode)) return EBUSY;
    return remove_file(place);
}

// ---- The file being edited ----------------------------------------------------------

FILE* stream_from_start(host_handle file)
{
    int second = dup(descriptor(file));
    if (second < 0) return nullptr;
    FILE* stream = fdopen(second, "rb");
    if (stream == nullptr) close(second);
    else std::rewind(stream);
    return stream;
}

// One editor lives in a page: nobody to keep out, nobody holding.
int lock_against_editors(host_handle, bool)
{
    return 0;
}

void unlock_against_editors(host_handle)
{
}

long editor_holding(host_handle, char* name, int size)
{
    if (size > 0) name[0] = 0;
    return 0;
}

int try_save_lock(const char*, host_handle* lock)
{
    *lock = no_file;
    return 0;
}

void release_save_lock(host_handle)
{
}

// ---- Random names, rescue files, errors ------------------------------------------------

unsigned long long fresh_seed()
{
    return static_cast<unsigned long long>(emscripten_get_now() * 1000.0) ^
           static_cast<unsigned long long>(emscripten_random() * 4294967296.0) << 24;
}

void find_rescue_directory(char* prefix, int size)
{
    std::snprintf(prefix, size, "/tmp/");
}

bool out_of_room(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

// The names of the errors the page's file system gives; the number for another.
const char* error_name(int error)
{
    struct named_error { int number; const char* name; };
    static const named_error names[] = {
        {ENOENT, "ENOENT"}, {EEXIST, "EEXIST"}, {EACCES, "EACCES"}, {EPERM, "EPERM"}, {ENOSPC, "ENOSPC"},
        {EISDIR, "EISDIR"}, {ENOTDIR, "ENOTDIR"}, {EBUSY, "EBUSY"}, {EINVAL, "EINVAL"}, {ENAMETOOLONG, "ENAMETOOLONG"},
    };
    static char number[16];
    for (const named_error& named : names)
        if (named.number == error) return named.name;
    std::snprintf(number, sizeof number, "E%d", error);
    return number;
}

const char* error_text(int error)
{
    return std::strerror(error);
}
