// The fixed parameter screen: graphics start-up, the frame, titles and name
// lists, and the cursor state with the geometry the editor draws into.
#pragma once

#include <cstdint>

#include "data/parameter_set.h"

struct column_cursor {
    int8_t row;   // item that has the cursor
    int8_t top;   // item in the first visible row
    int8_t last;  // the column's last item
    int16_t x;    // left pixel of the column's names and highlight bar
};

// ---- Where the name lists stand -------------------------------------------------
// Each column shows ten rows of its list, one every 20 lines. A row's highlight
// bar starts 2 lines above its name and reaches x + 142, so the last pixel
// column of an 18-character name stays outside it.

constexpr int visible_rows = 10;      // rows of a list on screen
constexpr int16_t row_pitch = 20;     // lines from one row to the next
constexpr int16_t rows_top = 48;      // first line of the first row: its bar's top
constexpr int16_t names_top = 50;     // text line of the first row's name
constexpr int16_t rows_bottom = 242;  // last line of the lists' cells
constexpr int16_t bar_right = 142;    // the bar's right edge, from the column's x
constexpr int16_t bar_bottom = 10;    // the bar's bottom line, from its top
constexpr uint16_t list_cells = 17;   // a list's cells: from x / 8 to 17 further

// The cursor each column starts with: first item at the top.
constexpr column_cursor start_cursor[column_count] = {
//   row top  last                 x
    {0,  0,   item_counts[0] - 1,  10},  // ИСХОДНЫЕ ДАННЫЕ
    {0,  0,   item_counts[1] - 1, 164},  // ГРАНИЧНЫЕ УСЛОВИЯ
    {0,  0,   item_counts[2] - 1, 325},  // ПАРАМЕТРЫ ПЕЧАТИ
    {0,  0,   item_counts[3] - 1, 484},  // УСЛОВИЯ РАСЧЕТА
};

extern column_cursor column_state[4];
extern int8_t current_column;

// Where a page pixel lies in the lists: the column whose names and highlight
// bars take in x, and the visible row whose band of row_pitch lines from its
// bar's top takes in y; -1 outside them.
int column_at(int x);
int visible_row_at(int y);

bool start_graphics();     // graphics open; else message, key, false
void draw_screen();        // the whole start screen on page 0, shown when finished
void draw_column_names();  // the current column's ten rows, on the active page

// ---- For tests ----------------------------------------------------------------
extern int16_t screen_max_x;
extern int16_t screen_max_y;
