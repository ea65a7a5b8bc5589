// The text console beside the window and the terminal: the machine's CP866 text
// mode shown on the host's terminal in its own character set, keys read from
// it, waits slept; for a script, the text on the error stream; where no
// terminal keeps it, an unsaved run's text in the window's box at the end.
#include "host/terminal.h"
#include "machine/backend.h"
#include "machine/charsets.h"
#include "machine/console.h"
#include "machine/keys.h"
#include "machine/window/window.h"

static terminal_charset charset;              // the terminal's character set, once known
static bool charset_known;                    // charset was asked for
static char kept[16384];                      // the console's text as UTF-8, no BEL, for the box
static int kept_length;                       // bytes in kept

static void learn_charset()
{
    charset = terminal_text_charset();
    charset_known = true;
}

// Asked once, outside any handler: asking takes locks (a crash's rescue
// prints, from its handler).
static terminal_charset console_charset()
{
    if (!charset_known) learn_charset();
    return charset;
}

// Plain copies: a crash's rescue prints from its handler.
static void keep(const char* bytes, int length)
{
    for (int k = 0; k < length && kept_length < static_cast<int>(sizeof kept) - 1; k++)
        if (bytes[k] != '\a' && (bytes[k] != '\n' || kept_length > 0)) kept[kept_length++] = bytes[k];
}

// Nothing to wait for when standard input is not a terminal or has ended: that
// counts as Esc, so a run without a person at the keyboard never hangs.
static uint16_t console_key()
{
    char bytes[9];
    int n = terminal_read_key(bytes, sizeof bytes);
    if (n == 0) return char_esc;
    int used;
    int character = charset_character(console_charset(), bytes, n, &used);
    return character <= 0 ? char_esc : static_cast<uint16_t>(character);
}

// A piece at a time; for a script to the error stream and without BEL, else
// with BEL and line ends as they are. A screen the editor had taken is given
// back first, so the text can be read.
static void console_write(const char* text, int length)
{
    terminal_give_back();
    terminal_charset set = console_charset();
    bool scripted = console_scripted();
    char piece[64];
    char converted[3 * sizeof piece];
    while (length > 0) {
        int n = 0;
        for (; length > 0 && n < static_cast<int>(sizeof piece); text++, length--)
            if (!scripted || *text != '\a') piece[n++] = *text;
        int bytes = text_from_cp866(piece, n, set, converted);
        if (scripted) terminal_write_error(converted, bytes);
        else terminal_write(converted, bytes);
        if (!scripted) keep(converted, text_from_cp866(piece, n, charset_utf8, converted));
    }
}

// A file name comes from the command line in the terminal's own encoding.
static void console_write_bytes(const char* bytes, int length)
{
    terminal_give_back();
    if (console_scripted()) terminal_write_error(bytes, length);
    else terminal_write(bytes, length);
    if (!console_scripted()) keep(bytes, length);
}

static void console_sleep(int milliseconds)
{
    terminal_sleep(milliseconds);
}

// The terminal's own end first; what no terminal keeps is then for the box.
static const char* end_of_run(int)
{
    terminal_end_of_run();
    if (!terminal_unseen() || kept_length == 0) return nullptr;
    kept[kept_length] = 0;
    kept_length = 0;
    return kept;
}

const console_calls host_console = {
    .learn_charset = learn_charset,
    .key = console_key,
    .write = console_write,
    .write_bytes = console_write_bytes,
    .sleep = console_sleep,
    .end_of_run = end_of_run,
};
