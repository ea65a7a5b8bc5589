// The smooth step of a picture made by the program itself, a block at a time:
// each picture pixel mixed from the page pixels its samples (smooth_samples in
// machine/window/window_geometry.h) name, so no enlarged copy of the page is made.
#pragma once

#include <cstdint>

#include "machine/window/window_geometry.h"

// Picture columns [x0, x1) of rows [y0, y1) into out, each row pitch pixels
// after the one above it; page: 640x350 colour numbers; colours: the pixel
// value of each EGA colour, its four 8-bit channels mixed alike; columns,
// rows: the samples of each axis.
void smooth_block(const uint8_t* page, const uint32_t colours[16], const smooth_sample* columns,
                  const smooth_sample* rows, int x0, int x1, int y0, int y1, uint32_t* out, int pitch);

// ---- For tests ----------------------------------------------------------------------------------

// Each of the four 8-bit channels of a and b mixed, weight in 256ths of b;
// any byte order of the pixels works.
uint32_t mix_pixels(uint32_t a, uint32_t b, int weight);
