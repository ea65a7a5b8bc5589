// The machine's text console's state: whether scripts run it, and file names'
// control bytes escaped; its output and the DOS delay go through the back
// end that shows it (machine/bios.cpp).
#include "machine/console.h"

static bool scripted; // the options for scripts run: no waits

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

void console_for_scripts()
{
    scripted = true;
}

bool console_scripted()
{
    return scripted;
}
