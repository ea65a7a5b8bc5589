// Rectangles of cells moved between and within the two video pages: each cell
// read whole and written whole, as the EGA's latches moved all four planes of
// a byte in one read and one write.
#include "screen/cell_copy.h"

#include <cassert>
#include <cstring>

#include "machine/graphics.h"

unsigned long cells_copied; // every cell moved, for the counts of tests and benchmarks

// A rectangle starting in the last cell column or on the last line is refused
// (78 and 348 are the last starts allowed): the screen's copies are written
// against exactly this test, so what it refuses stays refused.
static bool copy_allowed(int x1, int y1, int x2, int y2, int x, int y)
{
    return x1 <= 78 && y1 <= 348 && x2 <= 79 && y2 <= 349 && x1 <= x2 && y1 <= y2 &&
           x + (x2 - x1) <= 79 && y + (y2 - y1) <= 349;
}

// cells cells of one line from offset from to offset to. A line that overlaps
// itself on one page moves as if read whole first, which is what the
// cell-by-cell order gives whenever it runs away from the destination.
static void move_line(video_cell* source, int from, video_cell* destination, int to, int cells)
{
    assert(from >= 0 && from + cells <= page_cells && to >= 0 && to + cells <= page_cells);
    std::memmove(destination[to], source[from], sizeof(video_cell) * cells);
    std::memmove(glyphs_beside(destination + to), glyphs_beside(source + from), sizeof(glyph_cell) * cells);
    cells_copied += cells;
}

// One cell, for a copy whose order runs into its own destination: what it
// reads may already be what it wrote.
static void move_cell(video_cell* source, int from, video_cell* destination, int to)
{
    assert(from >= 0 && from < page_cells && to >= 0 && to < page_cells);
    std::memcpy(destination[to], source[from], sizeof(video_cell));
    std::memcpy(glyphs_beside(destination + to), glyphs_beside(source + from), sizeof(glyph_cell));
    cells_copied++;
}

// Where one copy reads and writes, once its rectangle has passed the test.
struct cell_rectangle {
    video_cell* source;      // the page read
    video_cell* destination; // the page written
    int s;                   // offset of the first cell read
    int d;                   // offset of the first cell written
    int w;                   // x2 - x1: each line takes w + 2 cells
    int h;                   // y2 - y1: h + 1 lines
};

static bool plan_copy(uint16_t source_page, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2,
                      uint16_t destination_page, uint16_t x, uint16_t y, cell_rectangle* r)
{
    if (!copy_allowed(x1, y1, x2, y2, x, y)) return false;
    r->source = video_page(source_page);
    r->destination = video_page(destination_page);
    r->s = cells_per_line * y1 + x1;
    r->d = cells_per_line * y + x;
    r->w = x2 - x1;
    r->h = y2 - y1;
    return true;
}

void copy_cells(uint16_t source_page, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2,
                uint16_t destination_page, uint16_t x, uint16_t y, cell_order order)
{
    cell_rectangle r;
    if (!plan_copy(source_page, x1, y1, x2, y2, destination_page, x, y, &r)) return;
    bool falling = order == cell_order::falling;
    bool whole_lines = r.source != r.destination || (falling ? r.d >= r.s : r.d <= r.s);
    for (int i = 0; i <= r.h; i++) {
        int row = falling ? r.h - i : i;
        int from = r.s + cells_per_line * row, to = r.d + cells_per_line * row;
        if (whole_lines) {
            move_line(r.source, from, r.destination, to, r.w + 2);
            continue;
        }
        for (int j = 0; j <= r.w + 1; j++) {
            int k = falling ? r.w + 1 - j : j;
            move_cell(r.source, from + k, r.destination, to + k);
        }
    }
}
