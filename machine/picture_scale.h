// The page as the monitor showed it at any size: each pixel enlarged by whole
// factors (prescale_factors), then smoothed down to the picture's size, one
// band of rows at a time so that no copy of the whole picture is ever held.
#pragma once

#include <cstdint>

#include "machine/graphics.h"

// Rows first_row .. first_row + rows - 1 of the page shown as a picture of
// picture_w x picture_h pixels into out (rows of picture_w pixels); colours:
// the pixel value of each EGA colour, four 8-bit channels mixed alike.
void scale_band(const video_cell* page, const uint32_t colours[16], int picture_w, int picture_h, int factor_x,
                int factor_y, int first_row, int rows, uint32_t* out);
