// The page at window sizes, made by the program: whole-pixel steps stay sharp,
// every page pixel's centre keeps its colour at the sizes the window opens
// with, the smoothing mixes only neighbours, and blocks join up to the whole.
#include <gtest/gtest.h>

#include <vector>

#include "machine/graphics.h"
#include "machine/window/picture_scale.h"
#include "machine/window/window_geometry.h"

namespace {

const uint32_t colours[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                              0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// A page of colours that change from pixel to pixel in no pattern.
std::vector<video_cell> random_page()
{
    std::vector<video_cell> page(page_cells);
    uint32_t state = 12345;
    for (video_cell& cell : page)
        for (uint8_t& pixel : cell) {
            state = state * 1103515245 + 12345;
            pixel = static_cast<uint8_t>(state >> 16 & 15);
        }
    return page;
}

uint32_t at(const std::vector<video_cell>& page, int x, int y)
{
    return colours[page[cells_per_line * y + x / 8][x % 8]];
}

// The picture of w x h, made in blocks of band rows and, when given, columns:
// bands into a buffer of their own, as the Win32 window draws, and blocks of
// columns straight into the picture's rows, as into a window surface.
std::vector<uint32_t> scaled(const std::vector<video_cell>& page, int w, int h, int band, int width = 0)
{
    int fx, fy;
    prescale_factors(picture_rect{0, 0, w, h}, &fx, &fy);
    std::vector<smooth_sample> columns(w), rows(h);
    smooth_samples(w, screen_width, fx, columns.data());
    smooth_samples(h, screen_height, fy, rows.data());
    const uint8_t* pixels = reinterpret_cast<const uint8_t*>(page.data());
    std::vector<uint32_t> picture(static_cast<size_t>(w) * h), block;
    for (int y = 0; y < h; y += band)
        for (int x = 0; x < w; x += width > 0 ? width : w) {
            int x1 = width > 0 && x + width < w ? x + width : w, y1 = y + band < h ? y + band : h;
            if (width > 0) {
                smooth_block(pixels, colours, columns.data(), rows.data(), x, x1, y, y1,
                             picture.data() + static_cast<size_t>(w) * y + x, w);
                continue;
            }
            block.resize(static_cast<size_t>(x1 - x) * (y1 - y));
            smooth_block(pixels, colours, columns.data(), rows.data(), x, x1, y, y1, block.data(), x1 - x);
            for (int r = y; r < y1; r++)
                for (int c = x; c < x1; c++)
                    picture[static_cast<size_t>(w) * r + c] = block[static_cast<size_t>(x1 - x) * (r - y) + c - x];
        }
    return picture;
}

} // namespace

// Exact multiples of the page are the page enlarged, nothing mixed.
TEST(PictureScale, WholeMultiplesAreThePageEnlarged)
{
    std::vector<video_cell> page = random_page();
    for (auto [w, h] : {std::pair{640, 350}, {1280, 700}, {1920, 1050}}) {
        std::vector<uint32_t> picture = scaled(page, w, h, 32);
        int fx = w / 640, fy = h / 350, wrong = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) wrong += picture[static_cast<size_t>(w) * y + x] != at(page, x / fx, y / fy);
        EXPECT_EQ(wrong, 0) << w << "x" << h;
    }
}

// At the window's first sizes and the 4:3 pictures of resized windows, the
// picture pixel at the centre of each page pixel's area has that pixel's own
// colour: what a screenshot of the window is compared by. (At 640x480 each
// picture row spans one and a half page rows, so there rows must mix.)
TEST(PictureScale, EachPagePixelCentreKeepsItsColour)
{
    std::vector<video_cell> page = random_page();
    for (auto [w, h] : {std::pair{960, 720}, {1280, 960}, {1333, 1000}, {1400, 1050}, {1600, 1200},
                        {2560, 1920}}) {
        std::vector<uint32_t> picture = scaled(page, w, h, 32);
        int wrong = 0;
        for (int y = 0; y < 350; y++)
            for (int x = 0; x < 640; x++) {
                int px = (2 * x + 1) * w / 1280, py = (2 * y + 1) * h / 700;
                wrong += picture[static_cast<size_t>(w) * py + px] != at(page, x, y);
            }
        EXPECT_EQ(wrong, 0) << w << "x" << h;
    }
}

// Shrinking mixes: between a white and a black page row some picture rows
// are grey, each channel between the two and alike; none is out of range.
TEST(PictureScale, SmoothingMixesOnlyNeighbouringPixels)
{
    std::vector<video_cell> page(page_cells);
    for (int y = 0; y < 350; y++)
        for (int c = 0; c < cells_per_line; c++)
            for (uint8_t& pixel : page[cells_per_line * y + c]) pixel = y % 2 ? 15 : 0;
    std::vector<uint32_t> picture = scaled(page, 640, 480, 480);
    int grey = 0;
    for (int y = 0; y < 480; y++) {
        uint32_t p = picture[640 * static_cast<size_t>(y)];
        uint32_t b = p & 0xFF;
        EXPECT_EQ(p, b << 16 | b << 8 | b) << "row " << y;
        grey += b != 0 && b != 0xFF;
        for (int x = 1; x < 640; x++) ASSERT_EQ(picture[640 * static_cast<size_t>(y) + x], p) << "row " << y;
    }
    EXPECT_GT(grey, 100);
}

// The window draws the picture in blocks (bands, changed rectangles); any
// blocks give the same picture as one block of all of it.
TEST(PictureScale, BlocksJoinUpToTheWholePicture)
{
    std::vector<video_cell> page = random_page();
    std::vector<uint32_t> whole = scaled(page, 1333, 1000, 1000);
    for (auto [band, width] : {std::pair{1, 0}, {7, 0}, {32, 0}, {999, 0}, {32, 100}, {13, 1}})
        EXPECT_EQ(scaled(page, 1333, 1000, band, width), whole) << "band " << band << " width " << width;
}

// Each picture pixel is the mix down of its two page rows, each mixed across:
// the rows smoothed across once and kept for the rows below give exactly that.
TEST(PictureScale, EachPixelMixesItsFourPagePixels)
{
    std::vector<video_cell> page = random_page();
    const uint8_t* pixels = reinterpret_cast<const uint8_t*>(page.data());
    for (auto [w, h] : {std::pair{640, 480}, {960, 720}, {1333, 1000}, {2560, 1920}}) {
        int fx, fy;
        prescale_factors(picture_rect{0, 0, w, h}, &fx, &fy);
        std::vector<smooth_sample> columns(w), rows(h);
        smooth_samples(w, screen_width, fx, columns.data());
        smooth_samples(h, screen_height, fy, rows.data());
        std::vector<uint32_t> picture = scaled(page, w, h, 32);
        int wrong = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const smooth_sample &c = columns[x], &r = rows[y];
                auto across = [&](int row) {
                    const uint8_t* line = pixels + screen_width * row;
                    return mix_pixels(colours[line[c.first]], colours[line[c.second]], c.weight);
                };
                uint32_t expected = mix_pixels(across(r.first), across(r.second), r.weight);
                wrong += picture[static_cast<size_t>(w) * y + x] != expected;
            }
        EXPECT_EQ(wrong, 0) << w << "x" << h;
    }
}
