// Copying rectangles of cells between the two video pages: how the editor
// scrolls, saves the screen under a box and brings composed areas into view.
#pragma once

#include <cstdint>

// The order a copy reads and writes cells in: rising offsets, or falling for a
// move down or right within a page.
enum class cell_order { rising, falling };

// Cells x1 to x2 + 1 of lines y1 to y2 of the source page go to (x, y) of the
// destination page, in the given order of offsets; nothing when out of bounds.
void copy_cells(uint16_t source_page, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2,
                uint16_t destination_page, uint16_t x, uint16_t y, cell_order order = cell_order::rising);

// ---- For tests and benchmarks ------------------------------------------------
// Counted by the copy itself, so it stays in the program (one add a line).
extern unsigned long cells_copied;            // cells copied since the program started
