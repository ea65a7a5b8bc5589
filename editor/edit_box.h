// Where the edit box stands over the lists, and where its input field's text
// goes: the box's drawing and the typing into its field both place by these.
#pragma once

#include <cstdint>

#include "screen/layout.h"

constexpr int16_t edit_box_above = 50;    // box top while the current item is in the lower half
constexpr int16_t edit_box_below = 170;   // box top while it is in the upper half

// The input field, in lines below the box's top: x 165 to 495, lines 38 to 50;
// the typed characters from x 182 on its line 41.
constexpr int16_t edit_field_left = 165;
constexpr int16_t edit_field_right = 495;
constexpr int16_t edit_field_top = 38;
constexpr int16_t edit_field_bottom = 50;
constexpr int16_t edit_field_x = 182;     // left pixel of the first typed character
constexpr int16_t edit_field_line = 41;   // text line of the typed characters

// Top line of the box: never over the current item's row.
inline int16_t edit_box_top()
{
    const column_cursor& cursor = column_state[current_column];
    return cursor.row - cursor.top >= visible_rows / 2 ? edit_box_above : edit_box_below;
}
