// The text console of the window build: the machine's CP866 text mode shown on
// the host's terminal as UTF-8, keys read from it, waits slept.
#include "host/terminal.h"
#include "machine/backend.h"
#include "machine/charsets.h"
#include "machine/console.h"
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

// For a script: to the error stream in the terminal's set, BEL left out.
static void write_for_script(const char* text, int length)
{
    char piece[64];
    char converted[3 * sizeof piece];
    terminal_charset charset = terminal_text_charset();
    while (length > 0) {
        int n = 0;
        for (; length > 0 && n < static_cast<int>(sizeof piece); text++, length--)
            if (*text != '\a') piece[n++] = *text;
        terminal_write_error(converted, text_from_cp866(piece, n, charset, converted));
    }
}

// CP866 to UTF-8 a piece at a time; BEL and line ends go through as they are.
void backend_console_write(const char* text, int length)
{
    if (console_scripted()) {
        write_for_script(text, length);
        return;
    }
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
    if (console_scripted()) terminal_write_error(bytes, length);
    else terminal_write(bytes, length);
}

void backend_sleep(int milliseconds)
{
    terminal_sleep(milliseconds);
}
