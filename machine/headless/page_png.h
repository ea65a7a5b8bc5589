// Video pages as PNG images: 640x350, indexed with the 16 EGA colours, for
// golden-image tests and for a person to look at.
#pragma once

#include "machine/graphics.h"

bool save_page_png(const video_cell* page, const char* path);  // false when it cannot be written
bool load_page_png(const char* path, video_cell* page);        // false unless a 640x350 page image
