// The machine's CP866 text in the terminal's character set and back: UTF-8,
// KOI8-R, CP1251, or CP866 itself.
#pragma once

#include "host/terminal.h"

// length bytes of CP866 into out (room for 3 x length) in charset; the bytes
// written. A character the set lacks becomes '?'.
int text_from_cp866(const char* cp866, int length, terminal_charset charset, char* out);

// length bytes of text in charset as CP866 into out (room for length + 1),
// NUL-terminated; their count, or -1 for a character CP866 lacks (or
// malformed UTF-8).
int cp866_from_text(const char* text, int length, terminal_charset charset, char* out);
