// The key loop: cursor movement and scrolling, the highlight bar, the value bar
// and the help area; Enter and Esc open the dialogs.
#pragma once

#include <cstdint>

#include "data/parameter_set.h"

// The help area under the lists: a pass clears it on page 1, draws the four
// help lines and, at its foot, the value bar there, and copies it to page 0.
// Its edge strips take page 0's picture first, so the copy keeps the frame.
constexpr int16_t help_left = 9;           // the cleared area: x 9 to 632
constexpr int16_t help_right = 632;
constexpr int16_t help_top = 262;          // and lines 262 to 336
constexpr int16_t help_bottom = 336;
constexpr uint16_t help_first_cell = 2;    // the copy to page 0: cells 2 to 79
constexpr uint16_t help_last_cell = 79;
constexpr uint16_t help_edge_width = 2;    // cells of an edge strip: 2-3 and 78-79
constexpr int16_t value_bar_left = 119;    // the value bar: x 119 to 540,
constexpr int16_t value_bar_right = 540;
constexpr int16_t value_bar_top = 321;     // lines 321 to the area's foot

void editor_loop();         // returns once the user has confirmed Esc

// ---- For tests ----------------------------------------------------------------
extern char value_text[shown_text_size]; // the current item's value as the value bar shows it
void show_value();          // formats the current element into value_text
