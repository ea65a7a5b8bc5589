// The shown page as character cells, for a terminal without pictures: every
// text outtextxy left on the page as the characters it was drawn from, each
// line of text on a row of its own, the frame's verticals between, and the
// colours of the glyphs and of what lies behind them.
#pragma once

#include <cstdint>

constexpr int text_columns = 80;              // cells across: 8 page pixels each
constexpr int text_rows = 24;                 // rows the screen takes at most
constexpr int text_rows_least = 22;           // rows it can be squeezed into (tmux in tmux in 80x24)

struct text_cell {
    uint8_t character;                        // CP866; ' ' where no glyph stands
    uint8_t foreground;                       // EGA colour 0-15
    uint8_t background;                       // EGA colour 0-15
};

// The shown page (page: its 640x350 colour numbers, as a present hands them
// out) into cells[text_rows * text_columns], row by row; rows past the page's
// lines of text are blank on black. The rows used, at most most_rows
// (text_rows_least or more): where the page has more, rows are left out, first
// those inside a box holding nothing, then those of the frame alone, top first.
int read_text_screen(const uint8_t* page, text_cell* cells, int most_rows = text_rows);
// The top page line of each row the last read found, into lines (text_rows):
// their count.
int text_row_lines(int* lines);
