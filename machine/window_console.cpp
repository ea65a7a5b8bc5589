// The text console of the window build: the machine's CP866 text mode shown on
// the host's terminal as UTF-8, keys read from it, waits slept.
#include "host/terminal.h"
#include "machine/backend.h"
#include "machine/cp866.h"
#include "machine/key_translation.h"
#include "machine/keys.h"

// Nothing to wait for when standard input is not a terminal or has ended: that
// counts as Esc, so a run without a person at the keyboard never hangs.
uint16_t backend_console_key()
{
    char bytes[9];
    if (terminal_read_key(bytes, sizeof bytes) == 0) return char_esc;
    int character = text_character(bytes);
    return character <= 0 ? char_esc : static_cast<uint16_t>(character);
}

// CP866 to UTF-8 a piece at a time; BEL and line ends go through as they are.
void backend_console_write(const char* text, int length)
{
    char utf8[3 * 64];
    int n = 0;
    for (int k = 0; k < length; k++) {
        n += utf8_from_cp866(static_cast<unsigned char>(text[k]), utf8 + n);
        if (n > static_cast<int>(sizeof utf8) - 3) {
            terminal_write(utf8, n);
            n = 0;
        }
    }
    terminal_write(utf8, n);
}

// A file name comes from the command line in the terminal's own encoding.
void backend_console_write_bytes(const char* bytes, int length)
{
    terminal_write(bytes, length);
}

void backend_sleep(int milliseconds)
{
    terminal_sleep(milliseconds);
}
