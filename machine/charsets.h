// The character sets a terminal may speak besides CP866 itself: UTF-8, KOI8-R
// and CP1251, chosen from the locale's name; CP866 text turned into the
// terminal's bytes, and the terminal's bytes back into CP866 characters.
#pragma once

#include <cstdint>

constexpr int charset_utf8 = 0;
constexpr int charset_koi8r = 1;
constexpr int charset_cp1251 = 2;
constexpr int charset_cp866 = 3;

// The charset of a locale name as LC_ALL, LC_CTYPE or LANG give it
// ("ru_RU.KOI8-R", "ru_RU.CP1251@euro", "C.UTF-8"); UTF-8 when it names none
// of the others.
int charset_of_locale(const char* name);

// One CP866 character in the terminal's charset into out (room for 3 bytes);
// the count. A box-drawing character CP1251 lacks becomes its ASCII likeness.
int charset_bytes(int charset, uint8_t cp866, char* out);

// The character at bytes[0..length) in the terminal's charset: its CP866 byte,
// with *used set to the bytes it took; -1 for a character CP866 lacks (or a
// malformed byte), *used its bytes; -2 when the bytes end inside a character.
int charset_character(int charset, const char* bytes, int length, int* used);
