// The terminal on POSIX: write(2) to standard output, termios for one key
// without echo, nanosleep; and the standard streams kept open.
#include "host/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

void keep_standard_streams_open()
{
    for (int fd = 0; fd <= 2; fd++)
        if (fcntl(fd, F_GETFD) < 0) open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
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

// Unbuffered: a rescue in a signal handler may print, and a closed output
// only fails the write.
bool terminal_write(const char* bytes, int length)
{
    return write_all(STDOUT_FILENO, bytes, length);
}

void terminal_write_error(const char* bytes, int length)
{
    write_all(STDERR_FILENO, bytes, length);
}

// The locale of the environment is looked at without becoming the program's:
// numbers keep their point whatever it says.
terminal_charset terminal_text_charset()
{
    locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (user == static_cast<locale_t>(0)) return charset_utf8;
    const char* name = nl_langinfo_l(CODESET, user);
    terminal_charset charset = charset_utf8;
    if (strcasecmp(name, "KOI8-R") == 0) charset = charset_koi8r;
    else if (strcasecmp(name, "CP1251") == 0) charset = charset_cp1251;
    else if (strcasecmp(name, "IBM866") == 0 || strcasecmp(name, "CP866") == 0) charset = charset_cp866;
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

// A terminal outlives the program: what was written stays readable.
void terminal_end_of_run()
{
}

void terminal_show_at_end()
{
}
