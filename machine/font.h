// The 8x8 screen font, CP866 order, embedded at build time from the console font
// named by the build (by default Debian's console-cyrillic 866_8x8.psf).
#pragma once

#include <cstdint>

extern const uint8_t font_glyphs[256][8]; // 8 rows per glyph, top first, bit 7 leftmost
