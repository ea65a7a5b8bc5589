// The terminal on POSIX: write(2) to standard output, termios for one key
// without echo, nanosleep; the standard streams kept open; the terminal
// taken as the editor's screen in raw mode and given back on every ending,
// whose writes wait a bounded time; whether a terminal keeps what an unsaved run said.
#include "host/ending.h"
#include "host/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

static termios modes_before;                  // the terminal's modes before terminal_take
// What gives the terminal's screen back: two, so that a give-back from
// another thread reads one whole while the other is changed.
static char leave_bytes[2][256];              // the bytes of each
static int leave_length[2];                   // bytes in each
static std::atomic<int> leave_now;            // the one in force
static std::atomic<bool> taken;               // between terminal_take and terminal_give_back
static std::atomic<bool> retaking;            // a continued run takes the terminal again: a give-back waits
static volatile sig_atomic_t resized;         // SIGWINCH came since terminal_resized last looked
static struct sigaction resize_before;        // SIGWINCH's action before terminal_take
static bool show_at_end;                      // the run did not save: what it said must be seen
static bool output_closed;                    // standard output was closed at the start: /dev/null took its place
static bool started_on_terminal;              // a standard stream was a terminal at the start

// A terminal that stops reading (XOFF, a stalled link, a pseudo-terminal
// nobody reads) holds a blocking write for ever. From an ending on, writes go
// out without blocking, and all of them together wait for room no longer
// than this; then the terminal's output is given up.
static int unblocked_out = -1;                // the terminal opened once more, non-blocking; -1: none

// A description of its own: O_NONBLOCK on standard output's would reach the
// shell that shares it. Made at the start, as finding the name is no work for
// a signal handler.
static void open_unblocked_out()
{
    char name[256];
    struct stat out_stat, opened_stat;
    if (!isatty(STDOUT_FILENO) || ttyname_r(STDOUT_FILENO, name, sizeof name) != 0) return;
    int fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    if (fstat(STDOUT_FILENO, &out_stat) != 0 || fstat(fd, &opened_stat) != 0 ||
        out_stat.st_rdev != opened_stat.st_rdev || !S_ISCHR(opened_stat.st_mode)) {
        close(fd);
        return;
    }
    unblocked_out = fd;
}

void keep_standard_streams_open()
{
    output_closed = fcntl(STDOUT_FILENO, F_GETFD) < 0;
    started_on_terminal = isatty(STDIN_FILENO) || isatty(STDOUT_FILENO) || isatty(STDERR_FILENO);
    for (int fd = 0; fd <= 2; fd++)
        if (fcntl(fd, F_GETFD) < 0) open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    open_unblocked_out();
}

// Ctrl+C is a key here like any other.
int terminal_read_key(char* bytes, int size)
{
    if (!isatty(STDIN_FILENO)) return 0;
    termios before;
    if (tcgetattr(STDIN_FILENO, &before) != 0) return 0;
    termios raw = before;
    raw.c_lflag &= ~(ICANON | ECHO | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    ssize_t n = read(STDIN_FILENO, bytes, size - 1);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &before); // the rest of a multi-byte key goes too
    if (n <= 0) return 0;
    bytes[n] = 0;
    return static_cast<int>(n);
}

static bool write_all(int fd, const char* bytes, int length)
{
    while (length > 0) {
        ssize_t written = write(fd, bytes, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        length -= static_cast<int>(written);
    }
    return true;
}

static int milliseconds_since(const timespec& start)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int>((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000);
}

// Waits for room in fd up to what is left of the ending's wait, and takes
// what it waited from it (a millisecond at least: poll may see room that a
// write held up elsewhere keeps from it).
static void wait_for_room(int fd)
{
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pollfd out = {fd, POLLOUT, 0};
    poll(&out, 1, ending_wait_left());
    int waited = milliseconds_since(start);
    if (waited < 1) {
        terminal_sleep(1);
        waited = 1;
    }
    spend_ending_wait(waited);
}

static bool write_waiting(int fd, const char* bytes, int length)
{
    while (length > 0 && ending_wait_left() > 0) {
        ssize_t written = write(fd, bytes, length);
        if (written > 0) {
            bytes += written;
            length -= static_cast<int>(written);
        } else if (written < 0 && (errno == EAGAIN || errno == EINTR)) {
            wait_for_room(fd);
        } else {
            return false;
        }
    }
    return length == 0;
}

// Through the terminal's own non-blocking description where there is one;
// else the stream's is made non-blocking for the while.
static bool write_bounded(int fd, const char* bytes, int length)
{
    if (fd == STDOUT_FILENO && unblocked_out >= 0) return write_waiting(unblocked_out, bytes, length);
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    bool all = write_waiting(fd, bytes, length);
    if (flags >= 0) fcntl(fd, F_SETFL, flags);
    return all;
}

static bool write_out(int fd, const char* bytes, int length)
{
    return writes_bounded() ? write_bounded(fd, bytes, length) : write_all(fd, bytes, length);
}

// Unbuffered: a rescue in a signal handler may print, and a closed output
// only fails the write.
bool terminal_write(const char* bytes, int length)
{
    return write_out(STDOUT_FILENO, bytes, length) && (!output_closed || length == 0);
}

void terminal_write_error(const char* bytes, int length)
{
    write_out(STDERR_FILENO, bytes, length);
}

// A character set by its name, with or without its hyphens and underscores
// and in any case (nl_langinfo says "KOI8-R", a locale's name ".koi8r").
static bool charset_named(const char* name, terminal_charset* charset)
{
    static const struct { const char* name; terminal_charset charset; } names[] = {
        {"koi8r", charset_koi8r}, {"cp1251", charset_cp1251}, {"windows1251", charset_cp1251},
        {"ibm866", charset_cp866}, {"cp866", charset_cp866},   {"utf8", charset_utf8},
    };
    char plain[32];
    int n = 0;
    for (; *name != 0 && *name != '@' && n + 1 < static_cast<int>(sizeof plain); name++)
        if (*name != '-' && *name != '_') plain[n++] = *name;
    plain[n] = 0;
    for (const auto& known : names)
        if (strcasecmp(plain, known.name) == 0) {
            *charset = known.charset;
            return true;
        }
    return false;
}

// The locale's name as the C library takes it: LC_ALL, LC_CTYPE, then LANG.
static const char* locale_name()
{
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* name = std::getenv(variable);
        if (name != nullptr && name[0] != 0) return name;
    }
    return "";
}

// The locale of the environment is looked at without becoming the program's:
// numbers keep their point whatever it says. A locale this system has not
// made (luit users name ru_RU.KOI8-R for the programs luit runs) is still
// read by the character set in its name.
terminal_charset terminal_text_charset()
{
    terminal_charset charset = charset_utf8;
    locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (user == static_cast<locale_t>(0)) {
        const char* dot = std::strchr(locale_name(), '.');
        if (dot != nullptr) charset_named(dot + 1, &charset);
        return charset;
    }
    charset_named(nl_langinfo_l(CODESET, user), &charset);
    freelocale(user);
    return charset;
}

void terminal_sleep(int milliseconds)
{
    if (milliseconds <= 0) return;
    timespec wait = {milliseconds / 1000, milliseconds % 1000 * 1000000L};
    while (nanosleep(&wait, &wait) != 0) {
    }
}

// A terminal outlives the program: what was written stays readable, once
// the screen is given back.
void terminal_end_of_run()
{
    terminal_give_back();
}

bool terminal_is_interactive()
{
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

static void note_resize(int)
{
    resized = 1;
}

void terminal_change_leave(const char* leave)
{
    int next = 1 - leave_now;
    leave_length[next] = static_cast<int>(strnlen(leave, sizeof leave_bytes[next]));
    std::memcpy(leave_bytes[next], leave, leave_length[next]);
    leave_now = next;
}

// Raw from the modes the terminal has now.
static bool set_raw()
{
    if (tcgetattr(STDIN_FILENO, &modes_before) != 0) return false;
    termios raw = modes_before;
    raw.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    raw.c_lflag &= ~(ICANON | ECHO | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;        // Ctrl+Z is a key: the screen is given back before the stop
    return tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

bool terminal_take(const char* leave)
{
    if (taken || !set_raw()) return false;
    leave_now = 0;
    terminal_change_leave(leave);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = note_resize;
    sigaction(SIGWINCH, &action, &resize_before);
    resized = 0;
    taken = true;
    return true;
}

// The most a give-back waits for a continued run to have taken the terminal
// again (a crash in the middle of it waits this long in vain).
constexpr int retake_wait_milliseconds = 1000;

void terminal_give_back()
{
    for (int waited = 0; retaking && waited < retake_wait_milliseconds; waited++) terminal_sleep(1);
    if (!taken.exchange(false)) return;
    terminal_write(leave_bytes[leave_now], leave_length[leave_now]);
    tcsetattr(STDIN_FILENO, TCSANOW, &modes_before); // draining would wait on a terminal that stopped reading
    sigaction(SIGWINCH, &resize_before, nullptr);
}

// An ending signal waits, blocked, for the taker thread: one pending, or an
// ending begun, means the run is ending.
static bool ending_comes()
{
    sigset_t waiting;
    return writes_bounded() || (sigpending(&waiting) == 0 && !sigisemptyset(&waiting));
}

// Continued in the background (bg, or a shell's kill, which continues a
// stopped job): the terminal is the shell's, and taking it would stop the run
// anyway (SIGTTOU), so it stops again, after a moment in which an ending
// signal that came with the continue is taken.
constexpr int background_grace_milliseconds = 50;

// A terminal that is not the process's controlling one has no foreground to
// wait for.
static bool in_front()
{
    pid_t front = tcgetpgrp(STDIN_FILENO);
    return front < 0 || front == getpgrp();
}

static bool continued_in_front()
{
    for (;;) {
        if (ending_comes()) return false;
        if (in_front()) return true;
        terminal_sleep(background_grace_milliseconds);
        if (ending_comes()) return false;
        if (!in_front()) kill(0, SIGTTOU);
    }
}

// The ending sets bounded before it gives the terminal back; retaking is set
// before bounded is looked at, so either the retake is left undone or the
// give-back waits for it and undoes it.
bool terminal_suspend(const char* enter)
{
    if (!taken.exchange(false)) return false;
    terminal_write(leave_bytes[leave_now], leave_length[leave_now]);
    tcsetattr(STDIN_FILENO, TCSANOW, &modes_before);
    kill(0, SIGTSTP);                         // the whole job, as the shell's Ctrl+Z; returns once continued
    if (!continued_in_front()) return false;
    retaking = true;
    bool again = !writes_bounded() && set_raw();
    taken = again;
    retaking = false;
    if (again) terminal_write(enter, static_cast<int>(std::strlen(enter)));
    return again;
}

int terminal_read(char* bytes, int size, int timeout_ms)
{
    pollfd in = {STDIN_FILENO, POLLIN, 0};
    int ready = poll(&in, 1, timeout_ms);
    if (ready < 0) return errno == EINTR ? 0 : -1;
    if (ready == 0) return 0;
    ssize_t n = read(STDIN_FILENO, bytes, size);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
    return n <= 0 ? -1 : static_cast<int>(n);
}

bool terminal_size(int* columns, int* rows, int* width_px, int* height_px)
{
    winsize size;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
    *columns = size.ws_col;
    *rows = size.ws_row;
    *width_px = size.ws_xpixel;
    *height_px = size.ws_ypixel;
    return true;
}

bool terminal_resized()
{
    bool was = resized != 0;
    resized = 0;
    return was;
}

void terminal_show_at_end()
{
    show_at_end = true;
}

// Started from a desktop menu the output goes to a log or nowhere. A
// terminal that has gone since (hung up: isatty fails on it) was the user's
// screen, not the display: a box there may be seen by no one, and it would
// hold the file until closed.
bool terminal_unseen()
{
    return show_at_end && terminal_absent() && !started_on_terminal;
}

bool terminal_editing_offered()
{
    return true;
}

bool terminal_absent()
{
    return !isatty(STDIN_FILENO) && !isatty(STDOUT_FILENO) && !isatty(STDERR_FILENO);
}
