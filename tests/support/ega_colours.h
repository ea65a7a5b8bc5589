// The sixteen colours of the EGA's default palette as 0xRRGGBB: what a test
// expects a page pixel to show as, written down apart from the program's own.
#pragma once

#include <cstdint>

constexpr uint32_t ega_rgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                  0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
