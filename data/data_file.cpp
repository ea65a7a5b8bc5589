// Reading the data file for the load and writing it without ever leaving it
// half written: a new file beside it renamed over it, or where that cannot
// serve a write in place that puts the old content back on failure; what the
// load read, so the save keeps a file changed meanwhile; the .bak, the rescue
// file, the notices.
#include "data/data_file.h"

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

#include "machine/console.h"
#include "machine/cp866.h"

// What the load found under the name.
enum loaded_kind {
    file_new,        // nothing: the save creates it
    file_read,       // a regular file, read
    file_unreadable, // a regular file that could not be read: kept whole as .bak
    file_refused,    // no regular file, or no way to it: the values go to a rescue file
};

save_fault_plan save_faults;                 // faults the tests ask for; none normally
static loaded_kind loaded;                   // what the load found
static struct stat loaded_status;            // what identified the file as read
static char loaded_text[1 << 20];            // its first bytes as read
static long loaded_length;                   // how many of them
static bool loaded_whole;                    // loaded_text holds all of the file
static int locked_fd = -1;                   // the file held open and locked while edited
static bool backup_existed;                  // the .bak was there at the load
static struct stat backup_status;            // and what identified it
static bool backup_replaced;                 // the save replaces that older .bak
static char announced_backup[PATH_MAX + 8];  // the .bak the load's notices named
static char refusal[200];                    // why the save goes to a rescue file (CP866)
static char target_path[PATH_MAX];           // the file the data file name leads to
static char pending_path[PATH_MAX];          // the components still to follow
static char joined_path[PATH_MAX];           // a link's text joined to what follows it
static char link_text[PATH_MAX];             // a symbolic link's content while following it
static char temp_path[PATH_MAX + 8];         // a new file being written beside its target
static char backup_path[PATH_MAX + 8];       // the target's .bak
static char backup_temp_path[PATH_MAX + 8];  // a copy on its way to the .bak
static char directory_path[PATH_MAX];        // the target's directory
static char old_content[(1 << 20) + 1];      // the file as it is on disk at the save
static long old_length;                      // bytes of old_content that hold the file
static char padded_text[sizeof old_content]; // new text padded with blanks to the old length
static char copy_buffer[1 << 16];            // a piece of the file on its way to the .bak
static char console_text[160];               // the middle of a notice being composed
static char rescue_directory[PATH_MAX];      // where rescue files go, read ahead of need
static unsigned long rescue_seed;            // varies the rescue file names tried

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

// Reads from offset 0 until the buffer is full or the file ends; the bytes
// read, or -1 and errno. The tests may fail the load's reads on purpose.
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

// ---- Paths ----------------------------------------------------------------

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

// target_path with the component from rest to end after it; the length it
// had before, or -1 when the whole does not fit.
static long add_component(const char* rest, const char* end)
{
    size_t kept = std::strlen(target_path);
    const char* slash = kept == 0 || target_path[kept - 1] == '/' ? "" : "/";
    int added = std::snprintf(target_path + kept, sizeof target_path - kept, "%s%.*s", slash,
                              static_cast<int>(end - rest), rest);
    return added < 0 || kept + added >= sizeof target_path ? -1 : static_cast<long>(kept);
}

// The link that ends target_path (its directory kept bytes long) gives way to
// its text, followed by rest; 0 or an errno.
static int follow_link(const struct stat* link, long kept, const char* rest)
{
    ssize_t length = readlink(target_path, link_text, sizeof link_text - 1);
    if (length < 0) return errno;
    link_text[length] = 0;
    target_path[kept] = 0;
    int error = may_follow(link, target_path);
    if (error != 0) return error;
    if (link_text[0] == '/') target_path[0] = 0; // a relative link counts from its directory
    return take_link(rest);
}

// Follows the name one component at a time into target_path, which then holds
// no symbolic link; from a component that does not exist on, the rest is
// appended as it is. 0 or an errno (EACCES for a link the rule above refuses).
static int resolve_target(const char* file_name)
{
    if (!join(link_text, sizeof link_text, file_name, "") || take_link("") != 0) return ENAMETOOLONG;
    target_path[0] = 0;
    const char* rest = pending_path;
    for (int links = 0;;) {
        if (*rest == '/' && target_path[0] == 0) join(target_path, sizeof target_path, "/", "");
        while (*rest == '/') rest++;
        if (*rest == 0) return 0;
        const char* end = rest + std::strcspn(rest, "/");
        long kept = add_component(rest, end);
        if (kept < 0) return ENAMETOOLONG;
        struct stat status;
        if (lstat(target_path, &status) != 0) {
            if (errno != ENOENT) return errno;
            size_t now = std::strlen(target_path);
            return join(target_path + now, sizeof target_path - now, end, "") ? 0 : ENAMETOOLONG;
        }
        if (!S_ISLNK(status.st_mode)) {
            rest = end;
            continue;
        }
        if (++links > 40) return ELOOP; // as many as the kernel follows
        int error = follow_link(&status, kept, end);
        if (error != 0) return error;
        rest = pending_path;
    }
}

// The directory of target_path into directory_path.
static void find_directory()
{
    join(directory_path, sizeof directory_path, target_path, "");
    char* slash = std::strrchr(directory_path, '/');
    if (slash == nullptr) join(directory_path, sizeof directory_path, ".", "");
    else slash[slash == directory_path ? 1 : 0] = 0;
}

// path with suffix after it, its last component cut short (never inside a
// UTF-8 character) where the whole would not fit the directory's name length.
static bool name_beside(char* name, int size, const char* path, const char* suffix)
{
    find_directory();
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
    find_directory();
    int fd = open(directory_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// ---- Console notices ------------------------------------------------------------
// The texts are CP866; a name or a reason goes out with its control bytes
// escaped, so that none can drive the terminal.

static void print_reason(const char* reason)
{
    char escaped[4 * 63 + 1];
    for (int length = static_cast<int>(std::strlen(reason)); length > 0;) {
        int piece = length < 63 ? length : 63;
        escaped[escape_control_bytes(reason, piece, escaped)] = 0;
        console_print(escaped);
        reason += piece;
        length -= piece;
    }
}

// before, the name, after.
static void print_notice(const char* before, const char* file_name, const char* after)
{
    console_print(before);
    console_print_name(file_name);
    console_print(after);
}

// The notices before graphics each stay 2 s on the screen.
static void announce_new_file(const char* file_name)
{
    print_notice(" Новый файл: "_cp866, file_name, "\n\a\a");
    console_wait(2000);
}

static void announce_unreadable(const char* file_name, const char* reason)
{
    print_notice(" Файл "_cp866, file_name, " не читается ("_cp866);
    print_reason(reason);
    print_notice("): все значения нулевые; прежний файл сохранится как "_cp866, announced_backup, "\n\a");
    console_wait(2000);
}

static void announce_refused(const char* file_name)
{
    print_notice(" Файл "_cp866, file_name, " не будет записан ("_cp866);
    print_reason(refusal);
    console_print("); значения будут сохранены в отдельном файле\n\a"_cp866);
    console_wait(2000);
}

static void announce_edited_elsewhere(const char* file_name)
{
    print_notice(" Файл "_cp866, file_name, " уже редактируется другой программой\n\a"_cp866);
    console_wait(2000);
}

void announce_incomplete_file(const char* file_name, int numbers)
{
    std::snprintf(console_text, sizeof console_text, "%s%d%s",
                  " прочитан не полностью (чисел: "_cp866, numbers, " из 167); прежний файл сохранится как "_cp866);
    print_notice(" Файл "_cp866, file_name, console_text);
    print_notice("", announced_backup, "\n\a");
    console_wait(2000);
}

void announce_extra_text(const char* file_name)
{
    print_notice(" Файл "_cp866, file_name, ": после 167-го числа есть ещё текст; прежний файл сохранится как "_cp866);
    print_notice("", announced_backup, "\n\a");
    console_wait(2000);
}

// The save's notices come after graphics has closed.
static void announce_changed(const char* file_name)
{
    if (loaded == file_new)
        print_notice(" Файл "_cp866, file_name, " появился во время редактирования; он сохранён как "_cp866);
    else
        print_notice(" Файл "_cp866, file_name, " изменён после чтения; версия с диска сохранена как "_cp866);
    print_notice("", backup_path, "\n\a");
}

static void announce_backup_made()
{
    print_notice(" Прежний файл сохранён как "_cp866, backup_path, "\n\a");
}

// rescue_failure: why the rescue file could not be written, or null. Makes
// async-signal-safe calls only, for the rescue of a crash.
static void announce(const char* file_name, const char* reason, const char* rescue_failure, const char* rescue_name)
{
    print_notice(" Файл не записан: "_cp866, file_name, " (");
    print_reason(reason);
    console_print(")\n");
    if (rescue_failure == nullptr) {
        print_notice(" Значения сохранены в файле "_cp866, rescue_name, "\n\a");
    } else {
        console_print(" Значения не сохранены: "_cp866);
        print_reason(rescue_failure);
        console_print("\n\a");
    }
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

// ---- What the load read ---------------------------------------------------------

static bool same_file(const struct stat* a, const struct stat* b)
{
    return a->st_dev == b->st_dev && a->st_ino == b->st_ino && a->st_size == b->st_size &&
           a->st_mtim.tv_sec == b->st_mtim.tv_sec && a->st_mtim.tv_nsec == b->st_mtim.tv_nsec &&
           a->st_ctim.tv_sec == b->st_ctim.tv_sec && a->st_ctim.tv_nsec == b->st_ctim.tv_nsec;
}

// The .bak the target would get, and whether one is there now: an older .bak
// the save may replace; one that comes later is another's and is kept.
static void note_backup()
{
    if (!name_beside(announced_backup, sizeof announced_backup, target_path, ".bak"))
        join(announced_backup, sizeof announced_backup, target_path, ".bak");
    backup_existed = lstat(announced_backup, &backup_status) == 0;
}

static void forget_loaded_file()
{
    if (locked_fd >= 0) close(locked_fd);
    locked_fd = -1;
    loaded = file_new;
    loaded_length = 0;
    loaded_whole = false;
    backup_existed = false;
}

// The load refuses the file: reason and detail say why the save will write
// a rescue file instead.
static void refuse(const char* reason, const char* detail)
{
    std::snprintf(refusal, sizeof refusal, "%s%s", reason, detail);
    loaded = file_refused;
}

static const char* kind_of_file(mode_t mode)
{
    if (S_ISDIR(mode)) return "каталог"_cp866;
    if (S_ISFIFO(mode)) return "канал"_cp866;
    if (S_ISCHR(mode)) return "символьное устройство"_cp866;
    if (S_ISBLK(mode)) return "блочное устройство"_cp866;
    if (S_ISSOCK(mode)) return "сокет"_cp866;
    if (S_ISLNK(mode)) return "символьная ссылка"_cp866;
    return "особый файл"_cp866;
}

// The file's bytes, read from its start into loaded_text; 0 or an errno.
static int keep_loaded_text(int fd)
{
    loaded_length = read_from_start(fd, loaded_text, sizeof loaded_text, &save_faults.read);
    if (loaded_length < 0) {
        loaded_length = 0;
        return errno;
    }
    loaded_whole = loaded_length < static_cast<long>(sizeof loaded_text);
    return 0;
}

// A stream of the file's text through a second descriptor: the first stays
// open and locked while the file is edited.
static FILE* open_stream(int fd)
{
    int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    FILE* file = copy >= 0 ? fdopen(copy, "rb") : nullptr;
    if (copy >= 0 && file == nullptr) close(copy);
    return file;
}

// A regular file, opened without waiting for anything: its bytes and what
// identifies it are kept, and it is locked while it is edited.
static FILE* read_regular_file(const char* file_name)
{
    int fd = open(target_path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    int error = fd < 0 || fstat(fd, &loaded_status) != 0 ? errno : 0;
    if (error == 0 && !S_ISREG(loaded_status.st_mode)) { // it changed since the lstat
        close(fd);
        refuse("не обычный файл: "_cp866, kind_of_file(loaded_status.st_mode));
        announce_refused(file_name);
        return nullptr;
    }
    if (error == 0) error = keep_loaded_text(fd);
    FILE* file = error == 0 ? open_stream(fd) : nullptr;
    if (error == 0 && file == nullptr) error = EMFILE;
    if (error != 0) {
        if (fd >= 0) close(fd);
        loaded = file_unreadable;
        loaded_whole = false;
        announce_unreadable(file_name, std::strerror(error));
        return nullptr;
    }
    loaded = file_read;
    locked_fd = fd;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) announce_edited_elsewhere(file_name);
    return file;
}

FILE* open_data_file(const char* file_name)
{
    forget_loaded_file();
    struct stat status;
    int error = resolve_target(file_name);
    if (error == 0 && lstat(target_path, &status) != 0) error = errno;
    if (error != 0 && error != ENOENT) refuse(std::strerror(error), "");
    else if (error == 0 && !S_ISREG(status.st_mode)) refuse("не обычный файл: "_cp866, kind_of_file(status.st_mode));
    if (loaded == file_refused) {
        announce_refused(file_name);
        return nullptr;
    }
    note_backup();
    if (error == ENOENT) {
        announce_new_file(file_name);
        return nullptr;
    }
    loaded_status = status;
    return read_regular_file(file_name);
}

// ---- Writing in place -------------------------------------------------------

static int read_old_content()
{
    int fd = open(target_path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    old_length = read_from_start(fd, old_content, sizeof old_content, nullptr);
    if (old_length < 0) return close_file(fd, errno);
    if (old_length == static_cast<long>(sizeof old_content)) return close_file(fd, EFBIG);
    return close_file(fd, 0);
}

// Whether the file on disk is no longer what the load read: by its bytes
// where the load kept them all, else by what identifies it.
static bool changed_since_load(const struct stat* now)
{
    if (loaded == file_new) return true;
    if (!loaded_whole || read_old_content() != 0) return !same_file(now, &loaded_status);
    return old_length != loaded_length || std::memcmp(old_content, loaded_text, old_length) != 0;
}

// As far as it goes: the file is already in trouble.
static void restore_old_content()
{
    int fd = open(target_path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    if (write_all(fd, old_content, old_length) == 0 && ftruncate(fd, old_length) == 0) sync_file(fd);
    close(fd);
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

// The target as it is now copied to backup_path, through a new file renamed
// over it: where no second name of the file can serve.
static int copy_backup(const struct stat* old)
{
    int from = open(target_path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (from < 0) return errno;
    int fd = create_beside(backup_temp_path, sizeof backup_temp_path, backup_path);
    if (fd < 0) return close_file(from, errno);
    int error = give_attributes(fd, old);
    if (error == 0) error = copy_content(from, fd);
    if (error == 0) error = sync_file(fd);
    error = close_file(fd, error);
    close(from);
    if (error == 0) error = rename_file(backup_temp_path, backup_path);
    if (error != 0) unlink(backup_temp_path);
    return error;
}

// For a file that no new file can replace (its directory is closed to us, it
// has other names, no room for a second copy, no shorter name): its content is
// written over, and it gets its old content back when a step fails.
static int write_in_place(const char* text, int length, const struct stat* old, bool backup)
{
    int error = read_old_content();
    if (error == 0 && backup) error = copy_backup(old);
    if (error != 0) return error;
    int fd = open(target_path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    // A shorter new text goes out padded with blanks over the whole old file,
    // so a run killed before the truncation leaves the new values followed by
    // white space, never the new text followed by the old file's tail.
    long written = length;
    if (old_length > length) {
        std::memcpy(padded_text, text, length);
        std::memset(padded_text + length, ' ', old_length - length);
        text = padded_text;
        written = old_length;
    }
    // The room for a longer text is taken first, so a full disk stops the
    // save before a byte of the old content is written over.
    if (written > old_length && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, written) != 0 && errno != EOPNOTSUPP)
        return close_file(fd, errno);
    error = write_all(fd, text, written);
    if (error == 0 && written != length) error = sync_file(fd);
    if (error == 0 && ftruncate(fd, length) != 0) error = errno;
    if (error == 0) error = sync_file(fd);
    error = close_file(fd, error);
    if (error != 0) restore_old_content();
    return error;
}

// ---- Replacing by a new file --------------------------------------------------

// The failures after which writing over the old file's bytes may still work.
static bool in_place_may_serve(int error)
{
    return error == EACCES || error == EPERM || error == ENAMETOOLONG || error == ENOSPC || error == EDQUOT;
}

// The .bak of a file about to be replaced: a second name of the old file,
// which costs nothing at any size and keeps its holes; a copy where the file
// system has no second names. A file that cannot be read cannot be copied:
// it moves to the .bak itself until the new file takes its name. *linked or
// *moved tells which.
static int make_backup(const struct stat* old, bool* linked, bool* moved)
{
    if (backup_replaced && unlink(backup_path) != 0 && errno != ENOENT) return errno;
    *linked = !fault_now(&save_faults.link) && link(target_path, backup_path) == 0;
    if (*linked) return 0;
    if (loaded != file_unreadable) return copy_backup(old);
    int error = rename_file(target_path, backup_path);
    *moved = error == 0;
    return error;
}

// The usual way: a complete new file beside the old one, renamed over it.
static int replace_by_rename(const char* text, int length, const struct stat* old, bool backup)
{
    int fd = create_beside(temp_path, sizeof temp_path, target_path);
    int error = fd < 0 ? errno : give_attributes(fd, old);
    if (error == 0) error = write_all(fd, text, length);
    if (error == 0) error = sync_file(fd);
    if (fd >= 0) error = close_file(fd, error);
    bool linked = false, moved = false;
    if (error == 0 && backup) error = make_backup(old, &linked, &moved);
    if (error == 0) error = rename_file(temp_path, target_path);
    if (error != 0 && moved) rename(backup_path, target_path);
    if (error != 0 && fd >= 0) unlink(temp_path);
    if (error == 0) {
        sync_directory();
        return 0;
    }
    if (old == nullptr || !in_place_may_serve(error)) return error;
    if (linked) unlink(backup_path); // written in place, the file would change under it
    return write_in_place(text, length, old, backup);
}

// backup_path: the target's .bak, or where a .bak that came after the load
// must be kept, the first free numbered name.
static int choose_backup()
{
    backup_replaced = false;
    if (!name_beside(backup_path, sizeof backup_path, target_path, ".bak")) return ENAMETOOLONG;
    struct stat status;
    if (lstat(backup_path, &status) != 0) return errno == ENOENT ? 0 : errno;
    if (backup_existed && same_file(&status, &backup_status)) {
        backup_replaced = true;
        return 0;
    }
    for (int number = 1; number < 1000; number++) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%d.bak", number);
        if (!name_beside(backup_path, sizeof backup_path, target_path, suffix)) return ENAMETOOLONG;
        if (lstat(backup_path, &status) != 0) return errno == ENOENT ? 0 : errno;
    }
    return EEXIST;
}

// Opening for writing without truncating changes nothing, and it is refused
// exactly where a "w" open of the file would be.
static int check_writable()
{
    int fd = open(target_path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    close(fd);
    return 0;
}

// After a save the file on disk is what the editor knows of it.
static void remember_saved(const char* text, int length)
{
    loaded = file_read;
    std::memcpy(loaded_text, text, length);
    loaded_length = length;
    loaded_whole = true;
    lstat(target_path, &loaded_status);
    note_backup();
}

// The save of a regular file that is there; 0 or an errno.
static int replace_file(const char* file_name, const char* text, int length, const struct stat* old, bool keep_backup)
{
    bool changed = changed_since_load(old);
    bool backup = keep_backup || changed || loaded == file_unreadable;
    int error = check_writable();
    if (error == 0 && backup) error = choose_backup();
    if (error != 0) return error;
    if (old->st_nlink > 1) error = write_in_place(text, length, old, backup);
    else error = replace_by_rename(text, length, old, backup);
    if (error != 0) return error;
    if (changed) announce_changed(file_name);
    else if (backup && std::strcmp(backup_path, announced_backup) != 0) announce_backup_made();
    return 0;
}

const char* write_data_file(const char* file_name, const char* text, int length, bool keep_backup)
{
    if (loaded == file_refused) return refusal;
    int error = resolve_target(file_name);
    if (error == 0 && target_path[0] == 0) error = ENOENT;
    struct stat old;
    bool exists = false;
    if (error == 0) {
        exists = lstat(target_path, &old) == 0;
        if (!exists && errno != ENOENT) error = errno;
    }
    if (error == 0 && exists && !S_ISREG(old.st_mode)) {
        refuse("не обычный файл: "_cp866, kind_of_file(old.st_mode));
        return refusal; // and so does any later save
    }
    if (error == 0) error = exists ? replace_file(file_name, text, length, &old, keep_backup)
                                   : replace_by_rename(text, length, nullptr, false);
    if (error != 0) return std::strerror(error);
    remember_saved(text, length);
    return nullptr;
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
