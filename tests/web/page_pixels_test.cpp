// The page's colours as the canvas's RGBA: the sixteen EGA colours, opaque,
// written only inside the rectangle given.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "machine/graphics.h"
#include "machine/web/page_pixels.h"

// Expected red, green and blue by colour number; the test paints a corner of a page with all
// sixteen numbers, converts it, and compares every pixel of the canvas buffer with this table or
// with its old fill.
static const uint8_t ega[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA}, {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA}, {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF}, {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
};

TEST(PageToRgba, EachColourOpaqueInsideTheRectangleAndNothingOutside)
{
    std::vector<uint8_t> page(screen_width * screen_height + 8, 0);
    // Each page byte carries 0x30 above its colour, which the conversion must ignore: at 630, 340
    // the sum 970 gives 10, stored as 0x3A and expected as 55 FF 55.
    page_rect r = {630, 340, 10, 10}; // the corner: the last column and line included
    for (int y = r.y; y < r.y + r.h; y++)
        for (int x = r.x; x < r.x + r.w; x++) page[y * screen_width + x] = static_cast<uint8_t>((x + y) % 16 | 0x30);
    // 7 occurs in no table entry and is not the opaque 255, so a stray write outside the rectangle
    // shows.
    std::vector<uint8_t> rgba(screen_width * screen_height * 4, 7);
    page_to_rgba(page.data(), r, rgba.data());
    for (int y = 0; y < screen_height; y++)
        for (int x = 0; x < screen_width; x++) {
            const uint8_t* got = &rgba[4 * (y * screen_width + x)];
            // The lower bounds are enough because the rectangle runs to the page's right and
            // bottom edges.
            bool inside = x >= r.x && y >= r.y;
            const uint8_t* want = ega[(x + y) % 16];
            uint8_t expected[4] = {inside ? want[0] : uint8_t(7), inside ? want[1] : uint8_t(7),
                                   inside ? want[2] : uint8_t(7), inside ? uint8_t(255) : uint8_t(7)};
            ASSERT_TRUE(got[0] == expected[0] && got[1] == expected[1] && got[2] == expected[2] &&
                        got[3] == expected[3])
                << "pixel " << x << ", " << y;
        }
}
