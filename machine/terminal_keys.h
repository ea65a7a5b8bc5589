// Keys from the bytes a terminal sends: the sequences of cursor, editing and
// function keys in their common variants, control characters, text in the
// terminal's character set and bracketed paste, as the BIOS codes the window
// gives for the same keys.
#pragma once

#include "host/terminal.h"

#include <cstdint>

// How long a lone Esc waits for the rest of a sequence before it counts as Esc.
constexpr int escape_wait_milliseconds = 50;

// The keys of bytes[0..length) into keys (room entries), their count in
// *count; returns the bytes used. Bytes that may begin a sequence or a
// character stay unused unless at_end (nothing more came within the wait),
// and so does the rest when keys is full.
int terminal_keys(const char* bytes, int length, terminal_charset charset, bool at_end, uint16_t* keys, int room, int* count);
// Forget a paste that was cut off (the terminal was reset).
void terminal_keys_reset();
