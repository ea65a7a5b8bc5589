// The fixed parameter screen: graphics start-up, the frame, titles and name
// lists, and the cursor state with the geometry the editor draws into.
#pragma once

#include <cstdint>

struct column_cursor {
    int8_t row;   // item that has the cursor
    int8_t top;   // item in the first visible row
    int8_t last;  // the column's last item
    int16_t x;    // left pixel of the column's names and highlight bar
};

extern column_cursor column_state[4];
extern int8_t current_column;
extern int16_t screen_max_x;
extern int16_t screen_max_y;

void open_graphics();      // returns only with graphics open; else message, key, exit 1
void draw_screen();        // the whole start screen on page 0, shown when finished
void draw_column_names();  // the current column's ten rows, on the active page
