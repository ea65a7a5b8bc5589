// Writing the data file without ever leaving it half written: a new file
// beside it renamed over it, or where that cannot serve a write in place that
// puts the old content back on failure; the .bak, the rescue file, the notices.
#include "data/data_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/cp866.h"
#include "screen/display.h"

save_fault_plan save_faults;                // faults the tests ask for; none normally
static char target_path[PATH_MAX];          // the file the data file name leads to
static char link_text[PATH_MAX];            // a symbolic link's content while following it
static char temp_path[PATH_MAX + 8];        // a new file being written beside its target
static char backup_path[PATH_MAX + 8];      // the target's .bak
static char directory_path[PATH_MAX];       // the target's directory, to sync it
static char old_content[(1 << 20) + 1];     // the file while it is written in place
static long old_length;                     // bytes of old_content that hold the file
static char padded_text[sizeof old_content]; // new text padded with blanks to the old length
static char copy_buffer[1 << 16];           // a piece of the file on its way to the .bak
static char console_text[128];              // the middle of a notice being composed
static char rescue_directory[PATH_MAX];     // where rescue files go, read ahead of need
static unsigned long rescue_seed;           // varies the rescue file names tried

// ---- The calls a save makes, each checked; the tests' faults come in here ----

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

static int rename_file(const char* from, const char* to)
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

// ---- Paths ----------------------------------------------------------------

// a followed by b into path; false when it does not fit.
static bool join(char* path, int size, const char* a, const char* b)
{
    int length = std::snprintf(path, size, "%s%s", a, b);
    return length >= 0 && length < size;
}

// Follows symbolic links from the file name to the file they lead to, which
// need not exist yet, into target_path; 0 or an errno.
static int resolve_target(const char* file_name)
{
    if (!join(target_path, sizeof target_path, file_name, "")) return ENAMETOOLONG;
    for (int links = 0; links < 40; links++) { // as many as the kernel follows
        struct stat status;
        if (lstat(target_path, &status) != 0) return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(status.st_mode)) return 0;
        ssize_t length = readlink(target_path, link_text, sizeof link_text - 1);
        if (length < 0) return errno;
        link_text[length] = 0;
        char* slash = std::strrchr(target_path, '/');
        if (link_text[0] == '/' || slash == nullptr) target_path[0] = 0;
        else slash[1] = 0; // a relative link counts from the link's directory
        int kept = static_cast<int>(std::strlen(target_path));
        if (!join(target_path + kept, sizeof target_path - kept, link_text, "")) return ENAMETOOLONG;
    }
    return ELOOP;
}

// A new file named after path with six random characters, in path's directory.
static int create_beside(char* name, int size, const char* path)
{
    if (!join(name, size, path, ".XXXXXX")) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return mkstemp(name);
}

// The new file gets the old one's permission bits (and, for root, its owner);
// a file that is new gets what opening it with "w" would give.
static int give_attributes(int fd, const struct stat* old)
{
    if (old == nullptr) {
        mode_t mask = umask(0);
        umask(mask);
        return fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
    }
    if (geteuid() == 0 && fchown(fd, old->st_uid, old->st_gid) != 0) return errno;
    return fchmod(fd, old->st_mode & 07777) == 0 ? 0 : errno;
}

// Makes a rename in the target's directory last; nothing to report if not.
static void sync_directory()
{
    join(directory_path, sizeof directory_path, target_path, "");
    char* slash = std::strrchr(directory_path, '/');
    if (slash == nullptr) join(directory_path, sizeof directory_path, ".", "");
    else slash[slash == directory_path ? 1 : 0] = 0;
    int fd = open(directory_path, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// ---- Writing in place -------------------------------------------------------

static int read_old_content()
{
    int fd = open(target_path, O_RDONLY | O_NOCTTY);
    if (fd < 0) return errno;
    old_length = 0;
    for (;;) {
        ssize_t got = read(fd, old_content + old_length, sizeof old_content - old_length);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return close_file(fd, errno);
        if (got == 0) break;
        old_length += got;
        if (old_length == static_cast<long>(sizeof old_content)) return close_file(fd, EFBIG);
    }
    return close_file(fd, 0);
}

// As far as it goes: the file is already in trouble.
static void restore_old_content()
{
    int fd = open(target_path, O_WRONLY | O_NOCTTY);
    if (fd < 0) return;
    if (write_all(fd, old_content, old_length) == 0 && ftruncate(fd, old_length) == 0) sync_file(fd);
    close(fd);
}

// For a file that no new file can replace (its directory is closed to us, it
// has other names, it is no regular file): its content is written over, and a
// regular file gets its old content back when a step fails.
static int write_in_place(const char* text, int length, bool regular)
{
    if (regular) {
        int error = read_old_content();
        if (error != 0) return error;
    }
    int fd = open(target_path, O_WRONLY | O_NOCTTY);
    if (fd < 0) return errno;
    // A shorter new text goes out padded with blanks over the whole old file,
    // so a run killed before the truncation leaves the new values followed by
    // white space, never the new text followed by the old file's tail.
    long written = length;
    if (regular && old_length > length) {
        std::memcpy(padded_text, text, length);
        std::memset(padded_text + length, ' ', old_length - length);
        text = padded_text;
        written = old_length;
    }
    int error = write_all(fd, text, written);
    if (error == 0 && regular && written != length) error = sync_file(fd);
    if (error == 0 && regular && ftruncate(fd, length) != 0) error = errno;
    if (error == 0 && regular) error = sync_file(fd);
    error = close_file(fd, error);
    if (error != 0 && regular) restore_old_content();
    return error;
}

// ---- Replacing by a new file --------------------------------------------------

// The usual way: a complete new file beside the old one, renamed over it.
static int replace_by_rename(const char* text, int length, const struct stat* old)
{
    int fd = create_beside(temp_path, sizeof temp_path, target_path);
    if (fd < 0 && old != nullptr && (errno == EACCES || errno == EPERM))
        return write_in_place(text, length, true);
    if (fd < 0) return errno;
    int error = give_attributes(fd, old);
    if (error == 0) error = write_all(fd, text, length);
    if (error == 0) error = sync_file(fd);
    error = close_file(fd, error);
    if (error == 0) error = rename_file(temp_path, target_path);
    if (error != 0) unlink(temp_path);
    if (old != nullptr && (error == EACCES || error == EPERM)) // a sticky directory
        return write_in_place(text, length, true);
    if (error == 0) sync_directory();
    return error;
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

// The target as it is now becomes its .bak, through a new file renamed over
// any older .bak.
static int write_backup(const struct stat* old)
{
    if (!join(backup_path, sizeof backup_path, target_path, ".bak")) return ENAMETOOLONG;
    int from = open(target_path, O_RDONLY | O_NOCTTY);
    if (from < 0) return errno;
    int fd = create_beside(temp_path, sizeof temp_path, backup_path);
    if (fd < 0) return close_file(from, errno);
    int error = give_attributes(fd, old);
    if (error == 0) error = copy_content(from, fd);
    if (error == 0) error = sync_file(fd);
    error = close_file(fd, error);
    close(from);
    if (error == 0) error = rename_file(temp_path, backup_path);
    if (error != 0) unlink(temp_path);
    return error;
}

// Opening for writing without truncating changes nothing, and it is refused
// exactly where a "w" open of the file would be.
static int check_writable()
{
    int fd = open(target_path, O_WRONLY | O_NOCTTY);
    if (fd < 0) return errno;
    close(fd);
    return 0;
}

int write_data_file(const char* file_name, const char* text, int length, bool keep_backup)
{
    int error = resolve_target(file_name);
    if (error != 0) return error;
    if (target_path[0] == 0) return ENOENT;
    struct stat old;
    if (stat(target_path, &old) != 0) {
        if (errno != ENOENT) return errno;
        return replace_by_rename(text, length, nullptr);
    }
    if (!S_ISREG(old.st_mode)) return write_in_place(text, length, false);
    error = check_writable();
    if (error == 0 && keep_backup) error = write_backup(&old);
    if (error != 0) return error;
    if (old.st_nlink > 1) return write_in_place(text, length, true);
    return replace_by_rename(text, length, &old);
}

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

// ---- Console notices ------------------------------------------------------------
// The texts are CP866; a file name goes out byte for byte, as the user typed it.

void announce_new_file(const char* file_name)
{
    console_print(" Новый файл: "_cp866);
    console_print_name(file_name);
    console_print("\n\a\a");
    console_wait(2000);
}

void announce_incomplete_file(const char* file_name, int numbers)
{
    if (resolve_target(file_name) != 0 || !join(backup_path, sizeof backup_path, target_path, ".bak"))
        join(backup_path, sizeof backup_path, file_name, ".bak");
    std::snprintf(console_text, sizeof console_text, "%s%d%s",
                  " прочитан не полностью (чисел: "_cp866, numbers, " из 167); прежний файл сохранится как "_cp866);
    console_print(" Файл "_cp866);
    console_print_name(file_name);
    console_print(console_text);
    console_print_name(backup_path);
    console_print("\n\a");
    console_wait(2000);
}

// A file name with its control bytes shown as a backslash and three octal
// digits, a piece at a time; async-signal-safe, for the rescue of a crash.
static void print_name_escaped(const char* name)
{
    char piece[64 * 4 + 1];
    int n = 0;
    for (const char* at = name; *at != 0; at++) {
        unsigned char b = static_cast<unsigned char>(*at);
        if (b < 0x20 || b == 0x7F) {
            piece[n++] = '\\';
            piece[n++] = static_cast<char>('0' + (b >> 6));
            piece[n++] = static_cast<char>('0' + (b >> 3 & 7));
            piece[n++] = static_cast<char>('0' + (b & 7));
        } else {
            piece[n++] = static_cast<char>(b);
        }
        if (n > static_cast<int>(sizeof piece) - 5) {
            piece[n] = 0;
            console_print_name(piece);
            n = 0;
        }
    }
    piece[n] = 0;
    console_print_name(piece);
}

// rescue_failure: why the rescue file could not be written, or null.
static void announce(const char* file_name, const char* reason, const char* rescue_failure, const char* rescue_name)
{
    console_print(" Файл не записан: "_cp866);
    print_name_escaped(file_name);
    console_print(" (");
    console_print(reason);
    console_print(")\n");
    if (rescue_failure == nullptr) {
        console_print(" Значения сохранены в файле "_cp866);
        print_name_escaped(rescue_name);
    } else {
        console_print(" Значения не сохранены: "_cp866);
        console_print(rescue_failure);
    }
    console_print("\n\a");
}

void announce_unsaved(const char* file_name, const char* reason, int rescue_error, const char* rescue_name)
{
    announce(file_name, reason, rescue_error == 0 ? nullptr : std::strerror(rescue_error), rescue_name);
}

// strerror may translate and lock; the error's constant name does neither.
void announce_unsaved_in_handler(const char* file_name, const char* reason, int rescue_error,
                                 const char* rescue_name)
{
    announce(file_name, reason, rescue_error == 0 ? nullptr : strerrorname_np(rescue_error), rescue_name);
}
