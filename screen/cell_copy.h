// Copying rectangles of cells between the two video pages: how the editor
// scrolls, saves the screen under a box and brings composed areas into view.
#pragma once

#include <cstdint>

// Cells x1 to x2 + 1 of lines y1 to y2 of the source page go to (x, y) of the
// destination page, in rising order of offsets; nothing when out of bounds.
void copy_cells(uint16_t source_page, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2,
                uint16_t destination_page, uint16_t x, uint16_t y);

// The same cells in falling order, for a move down or right within a page.
void copy_cells_reverse(uint16_t source_page, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2,
                        uint16_t destination_page, uint16_t x, uint16_t y);

// Cells copied since the program started, for the tests' and benchmarks' counts.
extern unsigned long cells_copied;
