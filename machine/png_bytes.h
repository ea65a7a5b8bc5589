// Images as the bytes of a PNG file, made in memory: the page's pictures as
// 4-bit images indexed in the 16 EGA colours, and the icons' RGBA ones.
#pragma once

#include <cstdint>
#include <vector>

// width x height colour numbers (0-15), rows one after another; empty when
// libpng cannot make them.
std::vector<uint8_t> ega_png_bytes(const uint8_t* colours, int width, int height);
// width x height RGBA pixels, 4 bytes each, rows one after another; empty
// when libpng cannot make them.
std::vector<uint8_t> rgba_png_bytes(const uint8_t* rgba, int width, int height);
