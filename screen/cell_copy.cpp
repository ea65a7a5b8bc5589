// Rectangles of cells moved between and within the two video pages, one 8-pixel
// cell at a time: read the source cell whole, then write it whole, as the EGA's
// latches moved all four planes of a byte in one read and one write.
#include "screen/cell_copy.h"

#include <cstring>

#include "screen/display.h"

// The same test as the original routine, 78 and 348 included: a rectangle
// starting in the last cell column or the last line is refused.
static bool copy_allowed(int x1, int y1, int x2, int y2, int x, int y)
{
    return x1 <= 78 && y1 <= 348 && x2 <= 79 && y2 <= 349 && x1 <= x2 && y1 <= y2 &&
           x + (x2 - x1) <= 79 && y + (y2 - y1) <= 349;
}

static void move_cell(video_cell* source, int from, video_cell* destination, int to)
{
    video_cell latches;
    std::memcpy(latches, source[from], sizeof latches);
    std::memcpy(destination[to], latches, sizeof latches);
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
    for (int r = 0; r <= h; r++)
        for (int k = 0; k <= w + 1; k++)
            move_cell(source, s + cells_per_line * r + k, destination, d + cells_per_line * r + k);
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
    for (int r = h; r >= 0; r--)
        for (int k = w + 1; k >= 0; k--)
            move_cell(source, s + cells_per_line * r + k, destination, d + cells_per_line * r + k);
}
