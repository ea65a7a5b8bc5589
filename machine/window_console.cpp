// The text console of the window and terminal builds: the machine's CP866 text
// mode shown on the host's terminal in its own character set (the locale's),
// keys read from it, waits slept.
#include "host/terminal.h"
#include "machine/backend.h"
#include "machine/charsets.h"
#include "machine/keys.h"

static int console_charset()
{
    return charset_of_locale(terminal_locale_name());
}

// Nothing to wait for when standard input is not a terminal or has ended: that
// counts as Esc, so a run without a person at the keyboard never hangs.
uint16_t backend_console_key()
{
    char bytes[9];
    int n = terminal_read_key(bytes, sizeof bytes);
    if (n == 0) return char_esc;
    int used;
    int character = charset_character(console_charset(), bytes, n, &used);
    return character <= 0 ? char_esc : static_cast<uint16_t>(character);
}

// A piece at a time; BEL and line ends go through as they are. A screen the
// editor had taken is given back first, so the text can be read.
void backend_console_write(const char* text, int length)
{
    terminal_give_back();
    int charset = console_charset();
    char out[3 * 64];
    int n = 0;
    for (int k = 0; k < length; k++) {
        n += charset_bytes(charset, static_cast<unsigned char>(text[k]), out + n);
        if (n > static_cast<int>(sizeof out) - 3) {
            terminal_write(out, n);
            n = 0;
        }
    }
    terminal_write(out, n);
}

// A file name comes from the command line in the terminal's own encoding.
void backend_console_write_bytes(const char* bytes, int length)
{
    terminal_give_back();
    terminal_write(bytes, length);
}

void backend_sleep(int milliseconds)
{
    terminal_sleep(milliseconds);
}
