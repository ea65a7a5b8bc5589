// Keys from the bytes a terminal sends: the sequences of cursor, editing and
// function keys in their common variants, control characters, text in the
// terminal's character set and bracketed paste, as the BIOS codes the window
// gives for the same keys; the terminal's mouse reports as the window's clicks
// and turns of the wheel.
#pragma once

#include "host/terminal.h"

#include <cstdint>

#include "machine/events.h"
#include "machine/terminal/terminal_picture.h"
#include "machine/terminal/text_screen.h"

// How long a lone Esc waits for the rest of a sequence before it counts as Esc.
constexpr int escape_wait_milliseconds = 50;

// The keys of bytes[0..length) into keys (room entries), their count in
// *count; returns the bytes used. Bytes that may begin a sequence or a
// character stay unused unless at_end (nothing more came within the wait),
// and so does the rest when keys is full. A mouse report (SGR: CSI < b ; x ; y
// M, or m when let go) ends the bytes used, into *mouse with *moused set, so
// that it keeps its place after the keys before it; without mouse it is dropped.
struct terminal_mouse {
    int button;                               // the report's code: button, motion (32) and wheel (64) bits
    int x, y;                                 // 1-based: the cell, or the pixel in the pixel mode
    bool press;                               // pressed (M), not let go (m)
};
int terminal_keys(const char* bytes, int length, terminal_charset charset, bool at_end, uint16_t* keys, int room,
                  int* count, terminal_mouse* mouse = nullptr, bool* moused = nullptr);
// Forget a paste that was cut off (the terminal was reset).
void terminal_keys_reset();
// Within a paste: the bytes read so far began one that has not ended.
bool terminal_keys_pasting();

// Where a report's place lands on the page: the picture's place, with pixels
// reported or only cells (each cell's centre then), or the text screen's
// cells from their origin, each row on the page line it was read from.
struct mouse_place {
    bool picture;                             // a picture rendition, not the text screen
    bool pixels;                              // the reports give terminal pixels (the pixel mode)
    picture_place place;                      // the picture's place
    int origin_column, origin_row;            // the text screen's top-left cell, 0-based
    int row_lines[text_rows];                 // each text row's top page line
    int row_count;                            // text rows on the page
};
// How long, in milliseconds, and how near in page pixels a second press
// comes to make a double click.
constexpr int double_click_milliseconds = 500;
constexpr int double_click_distance = 4;

// The report as the window's event at time ms: a left press on the page a
// click (its clicks counted as the window counts them), the wheel a notch; false
// for what the window makes nothing of (release, motion, other buttons, off the page).
bool terminal_mouse_event(const terminal_mouse& report, const mouse_place& where, uint32_t ms, window_event* event);
