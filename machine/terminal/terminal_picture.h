// The page as a picture on a terminal that shows images: where it stands (each
// page pixel enlarged by whole terminal pixels, near 4:3, on a cell's corner),
// and a changed rectangle of it as sixel or as a kitty graphics image.
#pragma once

#include <cstdint>
#include <string>

#include "machine/backend.h"

struct picture_place {
    int factor_x, factor_y;                   // terminal pixels per page pixel, across and down
    int left, top;                            // the picture's top-left in terminal pixels, on a cell corner
    int cell_w, cell_h;                       // a cell's size in pixels
};

// The largest whole-pixel enlargement near 4:3 that fits a terminal of that
// many cells of that size, leaving the last row free (an image reaching it
// would scroll the screen), and within the largest image the terminal takes
// (0: no limit told); false when not even the page's own size fits.
bool place_picture(int columns, int rows, int cell_w, int cell_h, int most_w, int most_h, picture_place* place);

// A page rectangle as sixel: the cursor moved to the cell corner at or left of
// and above it, then its terminal pixels from there. page: 640x350 colour numbers.
std::string sixel_of_rect(const uint8_t* page, const picture_place& place, const page_rect& r);
// A page rectangle for the kitty graphics protocol: the whole page as the
// terminal's image 1, a smaller rectangle as a change to it.
std::string kitty_of_rect(const uint8_t* page, const picture_place& place, const page_rect& r);

// ---- For tests ----------------------------------------------------------------------------------

// The terminal pixels a rectangle's sixel image covers: from (x0, y0), on a
// cell corner, to (x1, y1), exclusive, on a cell corner too but where the
// picture ends first.
void rect_on_terminal(const picture_place& place, const page_rect& r, int* x0, int* y0, int* x1, int* y1);
