// The console on a POSIX terminal: text out through write(2) as UTF-8, one key
// in without echo, waits as sleeps. Linked into the program with the window.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "host/console.h"
#include "machine/cp866.h"
#include "machine/key_translation.h"
#include "machine/keys.h"

void keep_standard_streams_open()
{
    for (int fd = 0; fd <= 2; fd++)
        if (fcntl(fd, F_GETFD) < 0) open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
}

// One key from the terminal without echo. Nothing to wait for when standard input
// is not a terminal or has ended: that counts as Esc, so a run without a person
// at the keyboard never hangs. Ctrl+C is a key here like any other.
uint16_t console_key()
{
    if (!isatty(STDIN_FILENO)) return char_esc;
    termios before;
    if (tcgetattr(STDIN_FILENO, &before) != 0) return char_esc;
    termios raw = before;
    raw.c_lflag &= ~(ICANON | ECHO | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    char bytes[9];
    ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes - 1);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &before); // the rest of a multi-byte key goes too
    if (n <= 0) return char_esc;
    bytes[n] = 0;
    int character = text_character(bytes);
    return character <= 0 ? char_esc : static_cast<uint16_t>(character);
}

// All of the console goes out with write(2), unbuffered: a rescue in a
// signal handler may print, and a closed output only fails the write.
void console_write_bytes(const char* bytes, int length)
{
    while (length > 0) {
        ssize_t written = write(STDOUT_FILENO, bytes, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes += written;
        length -= static_cast<int>(written);
    }
}

// CP866 to UTF-8 a piece at a time; BEL and line ends go through as they are.
void console_print(const char* text)
{
    char utf8[3 * 64];
    int n = 0;
    for (int k = 0; text[k] != 0; k++) {
        n += utf8_from_cp866(static_cast<unsigned char>(text[k]), utf8 + n);
        if (n > static_cast<int>(sizeof utf8) - 3) {
            console_write_bytes(utf8, n);
            n = 0;
        }
    }
    console_write_bytes(utf8, n);
}

void console_wait(int milliseconds)
{
    if (milliseconds <= 0) return;
    timespec wait = {milliseconds / 1000, milliseconds % 1000 * 1000000L};
    while (nanosleep(&wait, &wait) != 0) {
    }
}
