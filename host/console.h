// The host's text console: the terminal before graphics starts and after it
// failed or closed, where the usage line and the data file's notices go, and
// the key that getch reads there.
#pragma once

#include <cstdint>

void console_print(const char* text);         // CP866 text to standard output (as UTF-8), flushed
void console_print_name(const char* name);    // a file name as typed, its control bytes escaped
// Bytes 0x00-0x1F and 0x7F as a backslash and three octal digits (ESC as \033),
// the others unchanged, into escaped (room for 4 * length); its length.
int escape_control_bytes(const char* text, int length, char* escaped);
void console_wait(int milliseconds);          // the DOS delay()
uint16_t console_key();                       // one key typed at the console: a CP866 character, scan code 0

// At the program's start (app/main.cpp): a standard stream that is closed
// would hand its number to the first file opened, and the console text would
// land in it; each is opened on /dev/null instead. The terminal's only.
void keep_standard_streams_open();

// ---- For the console's implementations -------------------------------------------
// The terminal (console_posix.cpp) or the record of headless runs (console_record.cpp).

void console_write_bytes(const char* bytes, int length); // passed through unchanged
