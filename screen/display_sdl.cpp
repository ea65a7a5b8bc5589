// The window back end: the shown page in an SDL2 window, keys from it, and the
// text console (terminal) before and after graphics. The only file with SDL.
#include <SDL.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "data/cp866.h"
#include "screen/display_backend.h"

// ---- Console -------------------------------------------------------------------------------

// One key from the terminal without echo. Nothing to wait for when standard input
// is not a terminal or has ended: that counts as Esc, so a run without a person
// at the keyboard never hangs.
uint16_t backend_console_key()
{
    if (!isatty(STDIN_FILENO)) return 0x1B;
    termios before;
    if (tcgetattr(STDIN_FILENO, &before) != 0) return 0x1B;
    termios raw = before;
    raw.c_lflag &= ~(ICANON | ECHO | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    char bytes[8];
    ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &before); // the rest of a multi-byte key goes
    if (n <= 0) return 0x1B;
    std::size_t at = 0;
    long c = utf8_next(bytes, static_cast<std::size_t>(n), &at);
    int b = c < 0 ? -1 : cp866_from_unicode(static_cast<char32_t>(c));
    return b <= 0 ? 0x1B : static_cast<uint16_t>(b);
}

void backend_console_write(const char* text, int length)
{
    char utf8[3 * 64];
    int n = 0;
    for (int k = 0; k < length; k++) {
        n += utf8_from_cp866(static_cast<unsigned char>(text[k]), utf8 + n);
        if (n > static_cast<int>(sizeof utf8) - 3) {
            std::fwrite(utf8, 1, n, stdout);
            n = 0;
        }
    }
    std::fwrite(utf8, 1, n, stdout);
    std::fflush(stdout);
}

void backend_sleep(int milliseconds)
{
    if (milliseconds <= 0) return;
    timespec wait = {milliseconds / 1000, milliseconds % 1000 * 1000000L};
    while (nanosleep(&wait, &wait) != 0) {
    }
}

// ---- Window ---------------------------------------------------------------------------------

int16_t backend_open(char* reason, int size)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::snprintf(reason, size, "%s", SDL_GetError());
        return -2;
    }
    std::snprintf(reason, size, "%s", "window not ready");
    SDL_Quit();
    return -2;
}

void backend_close()
{
}

void backend_wait_for_key()
{
}

void backend_pump()
{
}
