// The console of headless runs: text recorded instead of printed, waits only
// counted, keys from the headless machine's script. It is linked in place of
// console_posix.cpp with the headless back end, so that tests see the exact
// CP866 bytes of every notice and no run waits or reads a terminal.
#include "host/console_record.h"

#include <cstring>

#include "host/console.h"
#include "machine/keys.h"

static std::string console_record;            // CP866 bytes printed
static long waited;                           // milliseconds of console_wait

const std::string& headless_console()
{
    return console_record;
}

long headless_waited_milliseconds()
{
    return waited;
}

void console_record_clear()
{
    console_record.clear();
    waited = 0;
}

void console_print(const char* text)
{
    console_record.append(text, std::strlen(text));
}

void console_write_bytes(const char* bytes, int length)
{
    console_record.append(bytes, length);
}

void console_wait(int milliseconds)
{
    waited += milliseconds;
}

// With graphics off the scripted keys stand for what is typed at the terminal.
uint16_t console_key()
{
    return static_cast<uint16_t>(bioskey(0));
}
