// The host's terminal in the browser: the text the program writes goes to the
// page's console area (emscripten's standard streams, machine/web/page.js),
// in UTF-8; no key is read in text mode, and a sleep gives the page its turn.
#include "host/terminal.h"

#include <unistd.h>

#include <emscripten.h>

// The whole text, or false: the page's stream takes everything at once.
static bool written(int fd, const char* bytes, int length)
{
    return length <= 0 || write(fd, bytes, length) == length;
}

bool terminal_write(const char* bytes, int length)
{
    return written(STDOUT_FILENO, bytes, length);
}

// The page shows it as a warning in the browser's console.
void terminal_write_error(const char* bytes, int length)
{
    written(STDERR_FILENO, bytes, length);
}

terminal_charset terminal_text_charset()
{
    return charset_utf8;
}

// Text mode has no keyboard of its own in the page: nothing read, as at the
// end of a script's input.
int terminal_read_key(char* bytes, int)
{
    bytes[0] = 0;
    return 0;
}

void terminal_sleep(int milliseconds)
{
    emscripten_sleep(milliseconds);
}

void keep_standard_streams_open()
{
}

void terminal_end_of_run()
{
}

// The page's console area keeps what was written, as a terminal does.
void terminal_show_at_end()
{
}

bool terminal_unseen()
{
    return false;
}

bool terminal_absent()
{
    return false;
}

bool terminal_editing_offered()
{
    return false;
}

bool terminal_is_interactive()
{
    return false;
}

void terminal_give_back()
{
}
