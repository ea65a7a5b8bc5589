// Rectangles of cells moved between and within the two video pages: each cell
// read whole and written whole, as the EGA's latches moved all four planes of
// a byte in one read and one write.
#include "screen/cell_copy.h"

#include <cassert>
#include <cstring>

#include "screen/display.h"

unsigned long cells_copied; // every cell moved, for the counts of tests and benchmarks

// The same test as the original routine, 78 and 348 included: a rectangle
// starting in the last cell column or the last line is refused.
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
    cells_copied += cells;
}

// One cell, for a copy whose order runs into its own destination: what it
// reads may already be what it wrote.
static void move_cell(video_cell* source, int from, video_cell* destination, int to)
{
    assert(from >= 0 && from < page_cells && to >= 0 && to < page_cells);
    std::memcpy(destination[to], source[from], sizeof(video_cell));
    cells_copied++;
}

void copy_cells(uint16_t source_page, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2,
                uint16_t destination_page, uint16_t x, uint16_t y)
{
    if (!copy_allowed(x1, y1, x2, y2, x, y)) return;
    video_cell* source = video_page(source_page);
    video_cell* destination = video_page(destination_page);
    int s = cells_per_line * y1 + x1;
    int d = cells_per_line * y + x;
    int w = x2 - x1;
    int h = y2 - y1;
    bool whole_lines = source != destination || d <= s;
    for (int r = 0; r <= h; r++) {
        if (whole_lines) {
            move_line(source, s + cells_per_line * r, destination, d + cells_per_line * r, w + 2);
            continue;
        }
        for (int k = 0; k <= w + 1; k++)
            move_cell(source, s + cells_per_line * r + k, destination, d + cells_per_line * r + k);
    }
}

void copy_cells_reverse(uint16_t source_page, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2,
                        uint16_t destination_page, uint16_t x, uint16_t y)
{
    if (!copy_allowed(x1, y1, x2, y2, x, y)) return;
    video_cell* source = video_page(source_page);
    video_cell* destination = video_page(destination_page);
    int s = cells_per_line * y1 + x1;
    int d = cells_per_line * y + x;
    int w = x2 - x1;
    int h = y2 - y1;
    bool whole_lines = source != destination || d >= s;
    for (int r = h; r >= 0; r--) {
        if (whole_lines) {
            move_line(source, s + cells_per_line * r, destination, d + cells_per_line * r, w + 2);
            continue;
        }
        for (int k = w + 1; k >= 0; k--)
            move_cell(source, s + cells_per_line * r + k, destination, d + cells_per_line * r + k);
    }
}
