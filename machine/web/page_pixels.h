// The page as the canvas takes it: RGBA bytes, four a pixel, of the EGA's
// sixteen colours, for the rectangles that changed.
#pragma once

#include <cstdint>

#include "machine/backend.h"

// The pixels of rect r of page (one colour 0-15 a byte, 640 a line) into
// rgba, which holds the whole page at four bytes a pixel (640 x 350 x 4).
void page_to_rgba(const uint8_t* page, const page_rect& r, uint8_t* rgba);
