// The machine's text console, whichever back end shows it: CP866 text, file
// names with their control bytes escaped, and the DOS delay.
#include "machine/console.h"

#include <cstring>

#include "machine/backend.h"

static bool scripted; // the options for scripts run: no waits

void console_print(const char* text)
{
    displays.console->write(text, static_cast<int>(std::strlen(text)));
}

int escape_control_bytes(const char* text, int length, char* escaped)
{
    int out = 0;
    for (int k = 0; k < length; k++) {
        unsigned char c = static_cast<unsigned char>(text[k]);
        if (c >= 0x20 && c != 0x7F) {
            escaped[out++] = static_cast<char>(c);
            continue;
        }
        escaped[out++] = '\\';
        escaped[out++] = static_cast<char>('0' + (c >> 6));
        escaped[out++] = static_cast<char>('0' + ((c >> 3) & 7));
        escaped[out++] = static_cast<char>('0' + (c & 7));
    }
    return out;
}

// A name may hold anything but NUL: its control bytes must not reach the
// terminal as commands, the rest are the bytes of its own encoding.
void console_print_name(const char* name)
{
    char escaped[4 * 64];
    for (int length = static_cast<int>(std::strlen(name)); length > 0;) {
        int piece = length < 64 ? length : 64;
        displays.console->write_bytes(escaped, escape_control_bytes(name, piece, escaped));
        name += piece;
        length -= piece;
    }
}

void console_wait(int milliseconds)
{
    if (!scripted) displays.console->sleep(milliseconds);
}

void console_bell()
{
    display_bell();
}

void console_end_of_run(int status)
{
    displays.console->end_of_run(status);
}

void console_for_scripts()
{
    scripted = true;
}

bool console_scripted()
{
    return scripted;
}
