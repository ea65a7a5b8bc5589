// Pictures for terminals: the enlargement chosen for a terminal's size, and the
// sixel and kitty images of the page and of changed rectangles, decoded here
// and compared pixel by pixel with the page.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "data/parameter_set.h"
#include "editor/editor_loop.h"
#include "machine/graphics.h"
#include "machine/headless/headless.h"
#include "machine/keys.h"
#include "machine/terminal/terminal_picture.h"
#include "screen/layout.h"
#include "support/file_check.h"
#include "support/screen_check.h"

TEST(PicturePlace, LargestWholeFactorsNear4To3)
{
    struct place_case { int columns, rows, cell_w, cell_h, most_w, most_h; bool fits; int fx, fy; };
    const place_case cases[] = {
        {80, 24, 6, 13, 0, 0, false, 0, 0},         // 480x312: not even the page's own size
        {120, 30, 6, 13, 0, 0, true, 1, 1},         // 720x390 less a row: the page's own size
        {240, 100, 6, 13, 0, 0, true, 2, 3},        // 1440x1300: 1280x1050, 4:3 as near as whole pixels come
        {240, 100, 6, 13, 1000, 1000, true, 1, 1},  // the same within xterm's largest image by default
        {240, 100, 6, 13, 1280, 1050, true, 2, 3},  // exactly the largest image
        {240, 100, 6, 13, 600, 1000, false, 0, 0},  // narrower than the page
        {240, 60, 8, 16, 0, 0, true, 2, 2},         // 1920x944 less a row: 1280x1050 does not fit, 1280x700 does
        {250, 120, 10, 20, 0, 0, true, 3, 4},       // 2500x2400: 1920x1400
        {400, 150, 10, 20, 0, 0, true, 6, 8},       // 4000x2975: 3840x2800
        // A terminal's pixel sizes have 16 bits: a larger one is no terminal's
        // (sizes told wrong), and gets the text screen.
        {6553, 24, 10, 20, 0, 0, true, 1, 1},       // 65530 across
        {6554, 24, 10, 20, 0, 0, false, 0, 0},      // 65540 across
        {80, 3278, 10, 20, 0, 0, false, 0, 0},      // 65540 down, the last row too
        {65535, 65535, 65535, 65535, 0, 0, false, 0, 0},
    };
    for (const place_case& c : cases) {
        picture_place p;
        bool fits = place_picture(c.columns, c.rows, c.cell_w, c.cell_h, c.most_w, c.most_h, &p);
        EXPECT_EQ(fits, c.fits) << c.columns << "x" << c.rows;
        if (!fits || !c.fits) continue;
        EXPECT_EQ(p.factor_x * 1000 + p.factor_y, c.fx * 1000 + c.fy) << c.columns << "x" << c.rows;
        EXPECT_EQ(p.left % c.cell_w, 0);
        EXPECT_EQ(p.top % c.cell_h, 0);
        EXPECT_LE(p.top + 350 * p.factor_y + 5, (c.rows - 1) * c.cell_h) << "the last row stays free";
        EXPECT_LE(p.left + 640 * p.factor_x, c.columns * c.cell_w);
    }
}

// A terminal's pixels, written by the sixel images sent to it.
struct sixel_screen {
    int w, h;
    std::vector<int> pixels;                  // colour register, -1 where nothing was drawn
    int cell_w, cell_h;

    sixel_screen(int w_, int h_, int cw, int ch) : w(w_), h(h_), pixels(w_ * h_, -1), cell_w(cw), cell_h(ch) {}

    // Cursor moves and DCS q ... ST; fails the test on anything else.
    void draw(const std::string& s)
    {
        size_t k = 0;
        int cx = 0, cy = 0;
        while (k < s.size()) {
            if (s.compare(k, 2, "\033[") == 0) {
                int row, column;
                ASSERT_EQ(std::sscanf(s.c_str() + k, "\033[%d;%dH", &row, &column), 2);
                cx = (column - 1) * cell_w;
                cy = (row - 1) * cell_h;
                k = s.find('H', k) + 1;
            } else if (s.compare(k, 5, "\033P0;1") == 0) {
                size_t end = s.find("\033\\", k);
                ASSERT_NE(end, std::string::npos);
                image(s.substr(k + 2, end - k - 2), cx, cy);
                k = end + 2;
            } else {
                FAIL() << "unexpected byte " << int(s[k]) << " at " << k;
            }
        }
    }

    void image(const std::string& d, int x0, int y0)
    {
        size_t k = d.find('q') + 1;
        int colour = 0, x = x0, y = y0;
        auto number = [&] {
            int n = 0;
            while (k < d.size() && d[k] >= '0' && d[k] <= '9') n = n * 10 + (d[k++] - '0');
            return n;
        };
        while (k < d.size()) {
            char c = d[k];
            if (c == '"') {                   // raster attributes
                k++;
                for (int i = 0; i < 4; i++) { number(); if (k < d.size() && d[k] == ';') k++; }
            } else if (c == '#') {
                k++;
                colour = number();
                if (k < d.size() && d[k] == ';') { // a colour definition
                    for (int i = 0; i < 4; i++) { if (d[k] == ';') k++; number(); }
                }
            } else if (c == '$') { x = x0; k++; }
            else if (c == '-') { x = x0; y += 6; k++; }
            else if (c == '!') { k++; int n = number(); sixel(d[k++], n, colour, &x, y); }
            else if (c >= '?' && c <= '~') { sixel(c, 1, colour, &x, y); k++; }
            else { ADD_FAILURE() << "byte " << int(c) << " in the sixel data"; return; }
        }
    }

    void sixel(char c, int n, int colour, int* x, int y)
    {
        int bits = c - '?';
        for (int i = 0; i < n; i++, (*x)++)
            for (int row = 0; row < 6; row++)
                if (bits & 1 << row && *x < w && y + row < h) pixels[(y + row) * w + *x] = colour;
    }
};

static const uint8_t* shown_pixels()
{
    return reinterpret_cast<const uint8_t*>(video_page(0));
}

static void start_screen()
{
    start_screen_at(0, 0, 0);
    EXPECT_THROW(editor_loop(), headless_out_of_keys);
}

// Every terminal pixel of the picture is its page pixel's colour.
static testing::AssertionResult picture_matches(const sixel_screen& s, const picture_place& p)
{
    const uint8_t* page = shown_pixels();
    for (int y = 0; y < 350 * p.factor_y; y++)
        for (int x = 0; x < 640 * p.factor_x; x++) {
            int want = page[640 * (y / p.factor_y) + x / p.factor_x] & 15;
            int got = s.pixels[(p.top + y) * s.w + p.left + x];
            if (got != want)
                return testing::AssertionFailure() << "terminal pixel (" << x << ", " << y << ") is " << got
                                                   << ", its page pixel " << want;
        }
    return testing::AssertionSuccess();
}

TEST(Sixel, WholePageAtEachEnlargement)
{
    start_screen();
    struct size_case { int columns, rows, cell_w, cell_h; };
    for (size_case c : {size_case{120, 30, 6, 13}, {240, 100, 6, 13}, {217, 93, 9, 17}}) {
        picture_place p;
        ASSERT_TRUE(place_picture(c.columns, c.rows, c.cell_w, c.cell_h, 0, 0, &p));
        sixel_screen s(c.columns * c.cell_w, c.rows * c.cell_h, c.cell_w, c.cell_h);
        s.draw(sixel_of_rect(shown_pixels(), p, {0, 0, 640, 350}));
        EXPECT_TRUE(picture_matches(s, p)) << c.columns << "x" << c.rows;
        for (int y = 0; y < s.h; y++)
            for (int x = 0; x < s.w; x++)
                if (x < p.left || y < p.top || x >= p.left + 640 * p.factor_x || y >= p.top + 350 * p.factor_y) {
                    ASSERT_EQ(s.pixels[y * s.w + x], -1) << "drawn outside the picture at " << x << ", " << y;
                }
    }
}

// After a key, the changed rectangles alone bring the picture up to date, and
// pixels outside them (widened to their cells) are not drawn.
TEST(Sixel, ChangedRectanglesOnly)
{
    for (std::vector<uint16_t> keys : {std::vector<uint16_t>{key_down}, {key_pgdn}, {key_enter}, {key_esc}}) {
        start_screen();
        picture_place p;
        ASSERT_TRUE(place_picture(217, 93, 9, 17, 0, 0, &p));
        sixel_screen s(217 * 9, 93 * 17, 9, 17);
        page_rect rects[most_changed_rects];
        forget_presented_page();
        take_changed_rects(rects);
        s.draw(sixel_of_rect(shown_pixels(), p, {0, 0, 640, 350}));
        for (uint16_t key : keys) headless_type({key});
        EXPECT_THROW(editor_loop(), headless_out_of_keys);
        int n = take_changed_rects(rects);
        ASSERT_GT(n, 0);
        std::vector<int> before = s.pixels;
        for (int i = 0; i < n; i++) s.draw(sixel_of_rect(shown_pixels(), p, rects[i]));
        EXPECT_TRUE(picture_matches(s, p)) << "key " << keys[0];
        for (int y = 0; y < s.h; y++)
            for (int x = 0; x < s.w; x++) {
                bool inside = false;
                for (int i = 0; i < n; i++) {
                    int x0, y0, x1, y1;
                    rect_on_terminal(p, rects[i], &x0, &y0, &x1, &y1);
                    inside = inside || (x >= x0 && x < x1 && y >= y0 && y < y1);
                }
                if (!inside) {
                    ASSERT_EQ(s.pixels[y * s.w + x], before[y * s.w + x]) << x << ", " << y;
                }
            }
    }
}

static std::vector<uint8_t> unbase64(const std::string& s)
{
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<uint8_t> out;
    uint32_t v = 0;
    int bits = 0;
    for (char c : s) {
        if (c == '=') break;
        v = v << 6 | static_cast<uint32_t>(digits.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(v >> bits));
        }
    }
    return out;
}

// The keys of a kitty escape's first chunk and the PNG its chunks carry.
static std::vector<uint8_t> kitty_png(const std::string& s, std::string* keys)
{
    std::string data;
    keys->clear();
    for (size_t k = s.find("\033_G"); k != std::string::npos; k = s.find("\033_G", k + 1)) {
        size_t semicolon = s.find(';', k), end = s.find("\033\\", k);
        if (keys->empty()) *keys = s.substr(k + 3, semicolon - k - 3);
        data += s.substr(semicolon + 1, end - semicolon - 1);
    }
    return unbase64(data);
}

// The kitty image: its keys, and the PNG's pixels are the enlarged page's.
TEST(Kitty, WholePageThenAChangedRectangle)
{
    start_screen();
    picture_place p;
    ASSERT_TRUE(place_picture(240, 100, 6, 13, 0, 0, &p));
    for (page_rect r : {page_rect{0, 0, 640, 350}, page_rect{10, 48, 143, 22}}) {
        std::string keys;
        std::vector<uint8_t> png = kitty_png(kitty_of_rect(shown_pixels(), p, r), &keys);
        if (r.w == 640)
            EXPECT_EQ(keys, "a=T,i=1,p=1,f=100,q=2,C=1,m=1");
        else
            EXPECT_EQ(keys, "a=f,i=1,r=1,f=100,q=2,x=20,y=144,m=0");
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
        ASSERT_EQ(static_cast<int>(image.width), r.w * p.factor_x);
        ASSERT_EQ(static_cast<int>(image.height), r.h * p.factor_y);
        image.format = PNG_FORMAT_RGB;
        std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
        const uint8_t* page = shown_pixels();
        for (int y = 0; y < static_cast<int>(image.height); y++)
            for (int x = 0; x < static_cast<int>(image.width); x++) {
                int c = page[640 * (r.y + y / p.factor_y) + r.x + x / p.factor_x] & 15;
                ASSERT_EQ(std::memcmp(&rgb[3 * (y * image.width + x)], ega_palette[c], 3), 0) << x << ", " << y;
            }
        EXPECT_LT(png.size(), r.w == 640 ? 200000u : 16000u);
    }
}

// The PNG bytes themselves, as tests/golden holds them: the page saved and
// the kitty image of the whole page at its own size are the start screen's
// golden file (editor_loop_test writes it anew), a rectangle enlarged 2x3
// one of its own.
TEST(Kitty, PngBytesAreTheGoldenOnes)
{
    start_screen();
    std::string saved = ::testing::TempDir() + "start_page.png";
    ASSERT_TRUE(save_page_png(video_page(0), saved.c_str()));
    EXPECT_TRUE(read_file(saved) == read_file(golden_path("loop_start"))) << "the saved page";
    struct bytes_case { int columns, rows; page_rect r; const char* golden; };
    for (bytes_case c : {bytes_case{120, 30, {0, 0, 640, 350}, "loop_start"},
                         bytes_case{240, 100, {10, 48, 143, 22}, "kitty_rect_2x3"}}) {
        picture_place p;
        ASSERT_TRUE(place_picture(c.columns, c.rows, 6, 13, 0, 0, &p));
        std::string keys;
        std::vector<uint8_t> png = kitty_png(kitty_of_rect(shown_pixels(), p, c.r), &keys);
        std::string bytes(png.begin(), png.end());
        if (regenerating_golden() && c.r.w < 640) write_file(golden_path(c.golden), bytes);
        EXPECT_TRUE(bytes == read_file(golden_path(c.golden))) << c.golden;
    }
}

// No image reaches the terminal's last row, where it would scroll the screen:
// the sixel bands (six rows each, the last one whole on the terminal) of the
// page and of a rectangle at its foot, and the kitty image's cells, over
// every size near the smallest that holds each enlargement.
TEST(PicturePlace, NoImageReachesTheLastRow)
{
    start_screen();
    int checked = 0;
    for (int cell_h : {13, 16, 17, 20})
        for (int rows = 20; rows <= 130; rows++) {
            picture_place p;
            if (!place_picture(250, rows, 8, cell_h, 0, 0, &p)) continue;
            int last_row_top = (rows - 1) * cell_h;
            for (page_rect r : {page_rect{0, 0, 640, 350}, page_rect{0, 343, 640, 7}, page_rect{5, 349, 1, 1}}) {
                std::string sixel = sixel_of_rect(shown_pixels(), p, r);
                int row, column;
                ASSERT_EQ(std::sscanf(sixel.c_str(), "\033[%d;%dH", &row, &column), 2);
                int bands = static_cast<int>(std::count(sixel.begin(), sixel.end(), '-'));
                EXPECT_LE((row - 1) * cell_h + 6 * bands, last_row_top)
                    << "sixel of rows " << r.y << ".." << r.y + r.h << ", terminal of " << rows << " rows of "
                    << cell_h;
            }
            EXPECT_LE(p.top + 350 * p.factor_y, last_row_top) << "the kitty image, " << rows << " rows of " << cell_h;
            checked++;
        }
    EXPECT_GT(checked, 100);
}

// The kitty image's base64 in whole groups of four, padded with '=' to the
// PNG's length (which the three remainders of a length by three each get),
// and the PNG whole to its end chunk; each chunk but the last whole groups too.
TEST(Kitty, Base64IsPaddedToThePngsLength)
{
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    static const std::string iend("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
    start_screen();
    picture_place p;
    ASSERT_TRUE(place_picture(240, 100, 6, 13, 0, 0, &p));
    bool remainder_seen[3] = {};
    for (int w = 1; w <= 40; w++) {
        std::string s = kitty_of_rect(shown_pixels(), p, {10, 48, w, 22}), data;
        for (size_t k = s.find("\033_G"); k != std::string::npos; k = s.find("\033_G", k + 1)) {
            size_t semicolon = s.find(';', k), end = s.find("\033\\", k);
            std::string chunk = s.substr(semicolon + 1, end - semicolon - 1);
            bool last = s.find("\033_G", end) == std::string::npos;
            if (!last) {
                EXPECT_EQ(chunk.size() % 4, 0u) << "a chunk not of whole groups, width " << w;
            }
            data += chunk;
        }
        ASSERT_EQ(data.size() % 4, 0u) << "width " << w;
        size_t pads = data.size() - (data.find_last_not_of('=') + 1);
        ASSERT_LE(pads, 2u) << "width " << w;
        ASSERT_EQ(data.substr(0, data.size() - pads).find_first_not_of(digits), std::string::npos)
            << "'=' only at the end, width " << w;
        std::vector<uint8_t> png = unbase64(data);
        ASSERT_EQ(png.size(), data.size() / 4 * 3 - pads) << "width " << w;
        ASSERT_GE(png.size(), iend.size());
        EXPECT_EQ(std::string(png.end() - 12, png.end()), iend) << "the PNG cut short, width " << w;
        remainder_seen[png.size() % 3] = true;
    }
    EXPECT_TRUE(remainder_seen[0] && remainder_seen[1] && remainder_seen[2]);
}

// Each image covers whole cells (mlterm fills the rest of an image's last
// cells with its background, over the picture), but where the picture's
// right or bottom edge comes first: rectangles of every size and place.
TEST(Sixel, ImagesCoverWholeCells)
{
    struct size_case { int columns, rows, cell_w, cell_h; };
    for (size_case c : {size_case{120, 30, 6, 13}, {160, 60, 10, 19}, {217, 93, 9, 17}}) {
        picture_place p;
        ASSERT_TRUE(place_picture(c.columns, c.rows, c.cell_w, c.cell_h, 0, 0, &p));
        int right = p.left + 640 * p.factor_x, bottom = p.top + 350 * p.factor_y;
        for (page_rect r : {page_rect{0, 0, 640, 350}, page_rect{10, 48, 143, 22}, page_rect{3, 7, 1, 1},
                            page_rect{630, 340, 10, 10}, page_rect{211, 327, 330, 7}}) {
            int x0, y0, x1, y1;
            rect_on_terminal(p, r, &x0, &y0, &x1, &y1);
            EXPECT_TRUE(x0 % c.cell_w == 0 && y0 % c.cell_h == 0) << r.x << "," << r.y;
            EXPECT_TRUE(x1 % c.cell_w == 0 || x1 == right) << r.x << "," << r.y << " in " << c.columns;
            EXPECT_TRUE(y1 % c.cell_h == 0 || y1 == bottom) << r.x << "," << r.y << " in " << c.columns;
            EXPECT_TRUE(x1 <= right && y1 <= bottom);
            EXPECT_TRUE(x1 >= p.left + (r.x + r.w) * p.factor_x && y1 >= p.top + (r.y + r.h) * p.factor_y);
        }
    }
}
