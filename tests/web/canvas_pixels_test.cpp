// The canvas's pixels of the EGA colours: the bytes red, green, blue, 255 in
// memory, as ImageData reads them, for each of the sixteen.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "machine/web/canvas_pixels.h"

TEST(CanvasRgba, EachColourIsItsRedGreenBlueAndOpaqueInMemoryOrder)
{
    static const uint8_t ega[16][3] = {
        {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA}, {0xAA, 0x00, 0x00},
        {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA}, {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF},
        {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF}, {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55},
        {0xFF, 0xFF, 0xFF},
    };
    uint32_t colours[16];
    canvas_rgba(colours);
    for (int c = 0; c < 16; c++) {
        uint8_t bytes[4];
        std::memcpy(bytes, &colours[c], sizeof bytes);
        EXPECT_TRUE(bytes[0] == ega[c][0] && bytes[1] == ega[c][1] && bytes[2] == ega[c][2] && bytes[3] == 255)
            << "colour " << c;
    }
}
