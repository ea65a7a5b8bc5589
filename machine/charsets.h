// The machine's CP866 text in the terminal's character set and back: UTF-8,
// KOI8-R, CP1251, or CP866 itself (the set is the host's, host/terminal.h),
// character by character for the terminal's screen and keys, and whole texts
// for the options for scripts.
#pragma once

#include <cstdint>

#include "host/terminal.h"

// One CP866 character in charset into out (room for 3 bytes); the count. A
// character the set lacks becomes '?', a box-drawing one its ASCII likeness.
int charset_bytes(terminal_charset charset, uint8_t cp866, char* out);

// The character at bytes[0..length) in charset: its CP866 byte, with *used
// set to the bytes it took; -1 for a character CP866 lacks (or a malformed
// byte), *used its bytes; -2 when the bytes end inside a character.
int charset_character(terminal_charset charset, const char* bytes, int length, int* used);

// length bytes of CP866 into out (room for 3 x length) in charset; the bytes
// written.
int text_from_cp866(const char* cp866, int length, terminal_charset charset, char* out);

// length bytes of text in charset as CP866 into out (room for length + 1),
// NUL-terminated; their count, or -1 for a character CP866 lacks (or
// malformed UTF-8).
int cp866_from_text(const char* text, int length, terminal_charset charset, char* out);

// The same for a name shown on the screen: a character CP866 lacks, malformed
// bytes and a control character each as '?'; the count.
int cp866_shown(const char* text, int length, terminal_charset charset, char* out);

// The Cyrillic letter (CP866) that the screen font draws exactly as the
// Latin letter c, pixel for pixel; c itself for every other character.
uint8_t cyrillic_twin(uint8_t c);
