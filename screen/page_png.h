// Video pages as PNG images: 640x350, indexed with the 16 EGA colours, for
// golden-image tests and for a person to look at.
#pragma once

#include "screen/display.h"

extern const uint8_t ega_palette[16][3];      // RGB of the EGA default colours 0-15

bool save_page_png(const video_cell* page, const char* path);  // false when it cannot be written
bool load_page_png(const char* path, video_cell* page);        // false unless a 640x350 page image
