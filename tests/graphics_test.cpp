// The machine on its headless back end: graphics start, bar and text drawing on
// the pages, the shared key buffer under bioskey and getch, the console record,
// and the pages as PNG files.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/ega_colours.h"
#include "support/file_check.h"
#include "support/temp.h"

#include "machine/cp866.h"
#include "machine/keys.h"
#include "machine/console.h"
#include "machine/graphics.h"
#include "machine/headless/headless.h"
#include "support/headless_machine.h"
#include "machine/headless/page_png.h"
#include "machine/png_bytes.h"

// Drives the graphics, keyboard, console and PNG code through its public calls and then inspects
// the headless state behind them. Drawing tests prepare a page with a known pattern, draw, and
// compare the pixels one by one with an expectation computed separately, so stray writes count as
// failures too. Key tests queue scripted batches that enter the key buffer when the program waits
// for a key. That state outlives a single test, so tests that depend on it begin with a reset,
// either their own or the fixture's.
static uint8_t pixel(int page, int x, int y)
{
    return video_page(page)[cells_per_line * y + x / 8][x % 8];
}

// A cell holds eight horizontal pixels, one byte to a pixel, so x = 13 is byte 5 of cell 1 on its
// line. Coordinates are not checked: callers must stay within the screen.
static void set_pixel(int page, int x, int y, uint8_t value)
{
    video_page(page)[cells_per_line * y + x / 8][x % 8] = value;
}

// A background in which every neighbouring pixel differs, so a pixel that drawing
// should have kept shows when it was changed.
static uint8_t background(int x, int y)
{
    // A step right changes the value by 1, a step down by 3 and a diagonal step by 2 or 4, none of
    // which is 0 modulo 16, so even a shift by one pixel shows up.
    return static_cast<uint8_t>((x + 3 * y) % 16);
}

static void fill_background(int page)
{
    for (int y = 0; y < screen_height; y++)
        for (int x = 0; x < screen_width; x++) set_pixel(page, x, y, background(x, y));
}

// Marks the last cell of both pages, which lies past the visible lines. Drawing that runs over the
// end of the screen would overwrite the mark, and a comparison of screen pixels alone would miss
// it.
static void fill_spare_cells(uint8_t value)
{
    for (int page = 0; page < 2; page++) std::memset(video_page(page)[page_cells - 1], value, sizeof(video_cell));
}

static bool spare_cell_is(int page, uint8_t value)
{
    for (int i = 0; i < 8; i++)
        if (video_page(page)[page_cells - 1][i] != value) return false;
    return true;
}

// Gives a test a freshly reset machine with graphics already started. The assertion in SetUp is
// fatal, so when the start fails the test body is not run against a closed screen.
struct Machine : ::testing::Test {
    void SetUp() override
    {
        headless_reset();
        int16_t driver = 3, mode = 1;
        initgraph(&driver, &mode, " ");
        ASSERT_EQ(graphresult(), 0);
    }
};

// ---- Graphics start ------------------------------------------------------------------------

TEST(GraphicsStart, ClearsBothPagesAndStartsOnPageZero)
{
    headless_reset();
    // The pages are dirtied and page 1 is selected before the start, so the zeros checked
    // afterwards must come from initgraph and not from the reset.
    std::memset(video_page(1), 9, sizeof(video_cell) * page_cells);
    std::memset(video_page(0), 4, sizeof(video_cell) * page_cells);
    setactivepage(1);
    setvisualpage(1);
    int16_t driver = 3, mode = 1;
    initgraph(&driver, &mode, " ");
    EXPECT_EQ(graphresult(), 0);
    EXPECT_TRUE(headless_graphics_open());
    EXPECT_EQ(headless_active_page(), 0);
    EXPECT_EQ(headless_visual_page(), 0);
    EXPECT_EQ(getmaxx(), 639);
    EXPECT_EQ(getmaxy(), 349);
    for (int page = 0; page < 2; page++)
        for (int y = 0; y < screen_height; y++)
            for (int x = 0; x < screen_width; x++) ASSERT_EQ(pixel(page, x, y), 0) << page << " " << x << "," << y;
    closegraph();
    EXPECT_FALSE(headless_graphics_open());
}

TEST(GraphicsStart, FailureStaysInTextModeAndNamesItInOneLine)
{
    // Three rows script a status and expect exactly that one back. The last leaves the script off
    // and asks for driver 9, for which any negative status will do.
    struct Case {
        int16_t scripted;   // 0: fail through a driver and mode the machine lacks
        int16_t driver;
    } cases[] = {{-2, 3}, {-3, 3}, {-18, 3}, {0, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "status " << c.scripted << " driver " << c.driver);
        headless_reset();
        if (c.scripted != 0) headless_fail_next_initgraph(c.scripted);
        int16_t driver = c.driver, mode = 1;
        initgraph(&driver, &mode, " ");
        int16_t status = graphresult();
        if (c.scripted != 0) {
            EXPECT_EQ(status, c.scripted);
        }
        EXPECT_LT(status, 0);
        // graphresult hands over the status once and clears it, which is why the first reading is
        // kept in a variable for the message lookup below.
        EXPECT_EQ(graphresult(), 0) << "reading the status resets it";
        EXPECT_FALSE(headless_graphics_open());
        std::string text = grapherrormsg(status);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
        EXPECT_NE(text, grapherrormsg(0));

        // The driver number is set again because the last row used 9, which would fail a second
        // time. The scripted failure must have been used up by the first start.
        driver = 3;
        initgraph(&driver, &mode, " ");
        EXPECT_EQ(graphresult(), 0) << "only the next start fails";
        EXPECT_TRUE(headless_graphics_open());
    }
}

TEST_F(Machine, ActiveAndVisualPagesAreIndependent)
{
    setactivepage(1);
    EXPECT_EQ(headless_active_page(), 1);
    EXPECT_EQ(headless_visual_page(), 0);
    setvisualpage(1);
    setactivepage(0);
    EXPECT_EQ(headless_active_page(), 0);
    EXPECT_EQ(headless_visual_page(), 1);
}

// ---- bar ---------------------------------------------------------------------------------------

TEST_F(Machine, BarFillsBothCornersInclusiveAndNothingElse)
{
    // Both corners belong to the bar, so equal corners still give one pixel. Bars reaching off the
    // page are clipped: the one from -5,-7 to 3,2 leaves columns 0 to 3 of rows 0 to 2. The bar
    // from 10 to 152 starts and ends inside a cell, so neighbours sharing those cells must
    // survive.
    struct Case {
        int16_t left, top, right, bottom;
    } cases[] = {
        {10, 20, 10, 20},     // one pixel
        {10, 48, 152, 58},    // a highlight bar
        {0, 0, 639, 349},     // the whole page
        {-5, -7, 3, 2},       // off the top-left corner
        {630, 340, 900, 400}, // off the bottom-right corner
        {20, 10, 19, 30},     // left past right: nothing
        {5, 6, 9, 5},         // top past bottom: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.left << "," << c.top << " " << c.right << "," << c.bottom);
        fill_background(0);
        std::memset(video_page(1), 0, sizeof(video_cell) * page_cells);
        fill_spare_cells(0x77);
        setactivepage(0);
        setfillstyle(1, 60);
        bar(c.left, c.top, c.right, c.bottom);
        for (int y = 0; y < screen_height; y++)
            for (int x = 0; x < screen_width; x++) {
                // Reversed corners need no special case here: no x is both at least 20 and at most
                // 19, so the whole background is expected to stay.
                bool inside = c.left <= x && x <= c.right && c.top <= y && y <= c.bottom;
                // Fill colour 60 is 0x3C, whose low four bits are 12.
                ASSERT_EQ(pixel(0, x, y), inside ? 12 : background(x, y)) << x << "," << y;
                ASSERT_EQ(pixel(1, x, y), 0) << x << "," << y;
            }
        EXPECT_TRUE(spare_cell_is(0, 0x77));
        EXPECT_TRUE(spare_cell_is(1, 0x77));
    }
}

TEST_F(Machine, DrawingGoesToTheActivePageNotTheShownOne)
{
    setactivepage(1);
    setvisualpage(0);
    setfillstyle(1, 7);
    bar(100, 100, 107, 107);
    setcolor(2);
    outtextxy(200, 200, "A");
    EXPECT_EQ(pixel(1, 100, 100), 7);
    // The text starts at x = 200 and the first lit column of the glyph's top row is column 2,
    // hence 202.
    EXPECT_EQ(pixel(1, 202, 200), 2); // the top row of A is ..###...
    EXPECT_EQ(pixel(0, 100, 100), 0);
    EXPECT_EQ(pixel(0, 202, 200), 0);
    EXPECT_EQ(headless_visual_page(), 0);
}

TEST_F(Machine, ColourNumbersShowByTheirLowFourBits)
{
    struct Case {
        int16_t color;
        uint8_t shown;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {7, 7}, {15, 15}, {56, 8}, {58, 10}, {60, 12}, {62, 14}, {16, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.color);
        setfillstyle(1, c.color);
        bar(0, 0, 7, 7);
        EXPECT_EQ(pixel(0, 3, 3), c.shown);
        // The full number is kept and only the pixels are reduced: after setting 60 the fill
        // colour reads back as 60 while the screen shows 12.
        EXPECT_EQ(headless_fill_color(), c.color);
        // Lays a ground under the text. For colour 0 the ground is 1, otherwise black text on
        // black would pass without being drawn.
        setfillstyle(1, c.color == 0 ? 1 : 0);
        bar(8, 0, 15, 7);
        setcolor(c.color);
        // The full block lights its whole 8 x 8 square, so the sampled pixel must have the text
        // colour.
        outtextxy(8, 0, "█"_cp866);
        EXPECT_EQ(pixel(0, 11, 3), c.shown);
        EXPECT_EQ(headless_color(), c.color);
    }
}

// The pairs the editor draws text with, as foreground and background, must differ.
TEST_F(Machine, TheEditorsColourPairsShowAsTwoColours)
{
    int16_t pairs[][2] = {{62, 1}, {62, 56}, {62, 60}, {60, 58}, {2, 1}, {0, 7}};
    for (auto& p : pairs) {
        SCOPED_TRACE(::testing::Message() << p[0] << " on " << p[1]);
        setfillstyle(1, p[1]);
        bar(0, 0, 7, 7);
        setcolor(p[0]);
        // The lower half block leaves row 0 to the ground and fills row 7, so one glyph shows both
        // colours. For 62 on 56 these are 14 and 8.
        outtextxy(0, 0, "▄"_cp866);
        EXPECT_NE(pixel(0, 3, 0), pixel(0, 3, 7));
    }
}

// ---- outtextxy ------------------------------------------------------------------------------

static bool glyph_bit(uint8_t character, int column, int row)
{
    return font_glyphs[character][row] & (0x80 >> column);
}

TEST_F(Machine, TextSetsGlyphPixelsAndKeepsTheRest)
{
    // The seven characters are 56 pixels wide. From x = 604 they run past the right edge while y =
    // 342 just fits the last eight lines; x = 633 leaves seven columns of the first glyph, y = 346
    // four rows, and the negative position cuts off the top and left.
    struct Case {
        int16_t x, y;
    } cases[] = {{13, 21}, {0, 0}, {604, 342}, {-5, -3}, {633, 100}, {200, 346}};
    const char* text = "АДд║╔.A"_cp866;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        fill_background(0);
        fill_spare_cells(0x55);
        setcolor(62);
        outtextxy(c.x, c.y, text);
        int n = static_cast<int>(std::strlen(text));
        for (int y = 0; y < screen_height; y++)
            for (int x = 0; x < screen_width; x++) {
                int dx = x - c.x, dy = y - c.y;
                // The range tests come first so that text[dx / 8] is not read outside the string.
                // The cast to uint8_t matters because CP866 letters lie above 0x7F and would be
                // negative indexes where char is signed.
                bool set = dx >= 0 && dx < 8 * n && dy >= 0 && dy < 8 &&
                           glyph_bit(static_cast<uint8_t>(text[dx / 8]), dx % 8, dy);
                ASSERT_EQ(pixel(0, x, y), set ? 14 : background(x, y)) << x << "," << y;
            }
        EXPECT_TRUE(spare_cell_is(0, 0x55));
    }
}

// The embedded font is the console font: a few rows of it as the file has them.
TEST(Font, GlyphRowsAreThoseOfTheConsoleFont)
{
    struct Case {
        uint8_t character;
        uint8_t rows[8];
    } cases[] = {
        {0xCD, {0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00}}, // ═
        {0xBA, {0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36}}, // ║
        {0xC9, {0x00, 0x3F, 0x30, 0x37, 0x36, 0x36, 0x36, 0x36}}, // ╔
        {0x84, {0x1E, 0x36, 0x66, 0x66, 0x66, 0x66, 0xFF, 0xC3}}, // Д
        {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x18, 0x00}},
    };
    for (const Case& c : cases)
        for (int row = 0; row < 8; row++) EXPECT_EQ(font_glyphs[c.character][row], c.rows[row]) << int(c.character) << " row " << row;
}

TEST_F(Machine, BoxDrawingGlyphsJoinIntoUnbrokenLines)
{
    setcolor(62);
    outtextxy(40, 100, "╔══════╗"_cp866);
    // The top line is glyph row 1, where ╔ starts at its column 2, so the run begins at x = 42 and
    // goes up to the last character's cell at 96.
    for (int x = 42; x < 40 + 8 * 7; x++) EXPECT_EQ(pixel(0, x, 101), 14) << x; // outer line of ╔═╗
    for (int y = 0; y < 5; y++) outtextxy(40, 108 + 8 * y, "║"_cp866);
    for (int y = 101; y < 148; y++) {
        EXPECT_EQ(pixel(0, 42, y), 14) << y;
        EXPECT_EQ(pixel(0, 43, y), 14) << y;
    }
}

// ---- Keys ------------------------------------------------------------------------------------------

TEST_F(Machine, BioskeyPeekLeavesTheKeyQueued)
{
    headless_type({key_up, key_esc});
    // Peeking does not wait, so it sees an empty buffer although two keys are counted as pending.
    // The first bioskey(0) waits and brings in the whole batch.
    EXPECT_EQ(bioskey(1), 0) << "a batch arrives only when the program waits";
    EXPECT_EQ(headless_keys_pending(), 2);
    EXPECT_EQ(bioskey(0), key_up);
    EXPECT_EQ(bioskey(1), key_esc);
    EXPECT_EQ(bioskey(1), key_esc);
    EXPECT_EQ(headless_keys_pending(), 1);
    EXPECT_EQ(bioskey(0), key_esc);
    EXPECT_EQ(bioskey(1), 0);
    // With nothing left to deliver, a wait throws instead of hanging the test.
    EXPECT_THROW(bioskey(0), headless_out_of_keys);
}

TEST_F(Machine, BioskeyPeekAtAKeyCodedZeroIsNotZero)
{
    headless_type({0x3062, 0x0000});
    EXPECT_EQ(bioskey(0), 0x3062);
    // Zero from a peek means that no key is there, so a waiting key whose code is 0 is reported as
    // -1. Taking it still gives the true code.
    EXPECT_EQ(bioskey(1), -1);
    EXPECT_EQ(bioskey(0), 0);
}

TEST_F(Machine, LaterBatchesWaitUntilTheBufferIsEmpty)
{
    headless_type({0x0231, 0x0332});
    headless_type({0x0433});
    EXPECT_EQ(bioskey(0), 0x0231);
    EXPECT_EQ(bioskey(0), 0x0332);
    // The first batch is used up and the second has not arrived: the peek finds nothing while one
    // key is still pending. The getch below waits and so lets it in.
    EXPECT_EQ(bioskey(1), 0);
    EXPECT_EQ(headless_keys_pending(), 1);
    // getch returns the low byte of the key, here 0x33.
    EXPECT_EQ(getch(), '3');
    EXPECT_THROW(getch(), headless_out_of_keys);
}

TEST_F(Machine, AFullBufferDropsTheLaterKeysOfABatch)
{
    std::vector<uint16_t> keys;
    for (uint16_t k = 1; k <= 20; k++) keys.push_back(0x1E00 + k);
    headless_type(keys.data(), static_cast<int>(keys.size()));
    // The buffer holds 15 keys, so of the 20 in this batch the last five are lost, not kept for
    // later: the wait after the loop finds nothing and throws.
    for (uint16_t k = 1; k <= 15; k++) EXPECT_EQ(bioskey(0), 0x1E00 + k);
    EXPECT_EQ(bioskey(1), 0);
    EXPECT_THROW(bioskey(0), headless_out_of_keys);
}

TEST_F(Machine, BioskeyAndGetchReadOneBufferInPressOrder)
{
    headless_type({0x1E61, key_up, 0x3062, key_down});
    EXPECT_EQ(getch(), 'a');
    EXPECT_EQ(bioskey(0), key_up);
    EXPECT_EQ(getch(), 'b');
    // key_down has no character, so getch gives 0 and saves the scan code 0x50 for the next call.
    // key_up above went through bioskey, which takes the whole code at once and leaves no such
    // second byte.
    EXPECT_EQ(getch(), 0);
    EXPECT_EQ(getch(), 0x50);
}

// getch gives one byte per call: a key without a character takes two calls.
TEST(Getch, KeysWithoutACharacterGiveZeroThenTheScanCode)
{
    // A nonzero low byte is the character and is returned alone: 0x1C0D gives 13. When the low
    // byte is 0, the high byte follows in a second call: 0x4800 gives 0, then 0x48.
    struct Case {
        uint16_t key;
        std::vector<int> bytes;
    } cases[] = {
        {0x4800, {0, 0x48}},   // Up
        {0x3B00, {0, 0x3B}},   // F1
        {0x0F00, {0, 0x0F}},   // Shift-Tab
        {0x1C0D, {13}},        // Enter
        {0x011B, {27}},        // Esc
        {0x26A4, {0xA4}},      // д on the L key
        {0x532E, {'.'}},       // keypad point
        {0x0E08, {8}},         // Backspace
    };
    for (bool graphics : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << std::hex << c.key << (graphics ? " in graphics" : " in text mode"));
            headless_reset();
            if (graphics) {
                int16_t driver = 3, mode = 1;
                initgraph(&driver, &mode, " ");
            }
            // The Enter behind the tested key acts as a marker: if the key gave too few or too
            // many bytes, the last getch would not read 13.
            headless_type({c.key, key_enter});
            for (int b : c.bytes) EXPECT_EQ(getch(), b);
            EXPECT_EQ(getch(), 13) << "the next key follows";
        }
}

TEST(Getch, WaitingWithNothingScriptedThrowsEvenBeforeGraphics)
{
    headless_reset();
    EXPECT_THROW(getch(), headless_out_of_keys);
    EXPECT_THROW(bioskey(0), headless_out_of_keys);
}

TEST(HeadlessText, EachCharacterIsABatchOfItsOwn)
{
    headless_reset();
    headless_type_text("1.5Ея"_cp866);
    EXPECT_EQ(headless_keys_pending(), 5);
    EXPECT_EQ(getch(), '1');
    // The next character is a batch of its own, so a peek between two characters finds the buffer
    // empty, as it would with a slow typist.
    EXPECT_EQ(bioskey(1), 0);
    EXPECT_EQ(bioskey(0), '.');
    EXPECT_EQ(getch(), '5');
    EXPECT_EQ(getch(), 0x85);
    EXPECT_EQ(getch(), 0xEF);
}

// ---- Console and reset ------------------------------------------------------------------------

TEST(Console, RecordsTheBytesAndCountsTheWaits)
{
    headless_reset();
    const char* text = "\n Новый файл: x\n\a\a"_cp866;
    console_print(text);
    console_print("ok");
    console_wait(2000);
    console_wait(5);
    // The bytes are recorded as printed, newlines and bells included, and successive prints are
    // joined with nothing between them.
    EXPECT_EQ(headless_console(), std::string(text) + "ok");
    EXPECT_EQ(headless_waited_milliseconds(), 2005);
}

TEST(Reset, LeavesNothingOfTheLastTest)
{
    headless_reset();
    // Changes each piece of state checked below: pages, colours, spare cells, console, wait
    // counter and keys. The bioskey call lets one batch into the buffer while the other stays
    // queued, and a start failure is left armed.
    int16_t driver = 3, mode = 1;
    initgraph(&driver, &mode, " ");
    setactivepage(1);
    setvisualpage(1);
    setfillstyle(1, 5);
    setcolor(6);
    bar(0, 0, 639, 349);
    fill_spare_cells(3);
    console_print("x");
    console_wait(3);
    headless_type({key_esc});
    headless_type({key_esc});
    bioskey(0);
    headless_fail_next_initgraph(-2);

    headless_reset();
    EXPECT_FALSE(headless_graphics_open());
    EXPECT_EQ(headless_keys_pending(), 0);
    EXPECT_EQ(bioskey(1), 0);
    EXPECT_EQ(headless_console(), "");
    EXPECT_EQ(headless_waited_milliseconds(), 0);
    EXPECT_EQ(headless_active_page(), 0);
    EXPECT_EQ(headless_visual_page(), 0);
    EXPECT_EQ(headless_color(), 15);
    EXPECT_EQ(headless_fill_color(), 15);
    // Runs over page_cells and not just the visible screen, so the marked spare cells must be
    // cleared too.
    for (int page = 0; page < 2; page++)
        for (int cell = 0; cell < page_cells; cell++)
            for (int i = 0; i < 8; i++) ASSERT_EQ(video_page(page)[cell][i], 0);
    // A success here shows that the armed start failure was forgotten by the reset.
    initgraph(&driver, &mode, " ");
    EXPECT_EQ(graphresult(), 0);
}

// ---- Pages as PNG ------------------------------------------------------------------------------

// An RGBA image of that size, every pixel opaque, as a PNG file.
static bool write_rgba_png(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba)
{
    // An empty result stands for a failed encoding, so no file is written then. Reading the file
    // back checks that its full length reached the disk.
    std::vector<uint8_t> png = rgba_png_bytes(rgba.data(), width, height);
    if (png.empty()) return false;
    write_file(path, std::string(png.begin(), png.end()));
    return read_file(path).size() == png.size();
}

TEST_F(Machine, PagePngIsIndexedInTheEgaColoursAndLoadsBackTheSame)
{
    fill_background(1);
    std::string path = temp_path("page.png");
    ASSERT_TRUE(save_page_png(video_page(1), path.c_str()));

    png_image image;
    // libpng's simplified reader needs the structure zeroed and its version set before the first
    // call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    EXPECT_EQ(image.width, 640u);
    EXPECT_EQ(image.height, 350u);
    // After the header is read, format describes the file itself, so the palette must be checked
    // before the field is overwritten below.
    EXPECT_TRUE(image.format & PNG_FORMAT_FLAG_COLORMAP);
    EXPECT_EQ(image.colormap_entries, 16u);
    // Asks libpng to expand the palette to three bytes a pixel. This has to precede
    // PNG_IMAGE_SIZE, which computes the buffer size from the format.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    for (int y = 0; y < screen_height; y += 7)
        for (int x = 0; x < screen_width; x++) {
            const uint8_t* p = &rgb[3 * (640 * y + x)];
            ASSERT_EQ(uint32_t(p[0] << 16 | p[1] << 8 | p[2]), ega_rgb[background(x, y)]) << x << "," << y;
        }

    // The image was saved from page 1 and is loaded into page 0, which was blank, so a match
    // cannot be left over from the original.
    ASSERT_TRUE(load_page_png(path.c_str(), video_page(0)));
    for (int y = 0; y < screen_height; y++)
        for (int x = 0; x < screen_width; x++) ASSERT_EQ(pixel(0, x, y), background(x, y)) << x << "," << y;
}

TEST_F(Machine, LoadingRefusesWhatIsNotAPageImage)
{
    std::vector<uint8_t> page_rgba(640 * 350 * 4, 0), small_rgba(10 * 10 * 4, 0);
    // Sets the alpha bytes to opaque, so transparency cannot be the reason for a refusal.
    for (size_t k = 3; k < page_rgba.size(); k += 4) page_rgba[k] = 255;
    for (size_t k = 3; k < small_rgba.size(); k += 4) small_rgba[k] = 255;
    // Changes the green byte of the pixel at x = 300, y = 200. The image has the right size, so it
    // must be refused for its colour.
    page_rgba[4 * (640 * 200 + 300) + 1] = 0x12; // one pixel in no EGA colour
    std::string odd = temp_path("odd_colour.png"), small = temp_path("small.png");
    ASSERT_TRUE(write_rgba_png(odd, 640, 350, page_rgba));
    ASSERT_TRUE(write_rgba_png(small, 10, 10, small_rgba));
    for (const std::string& path : {odd, small, temp_path("missing.png")}) {
        SCOPED_TRACE(path);
        fill_background(0);
        EXPECT_FALSE(load_page_png(path.c_str(), video_page(0)));
        // The odd pixel lies 200 lines down, so a loader that wrote pixels while still checking
        // them would already have spoiled the lines above. A refusal must leave the page
        // untouched.
        for (int y = 0; y < screen_height; y++)
            for (int x = 0; x < screen_width; x++) ASSERT_EQ(pixel(0, x, y), background(x, y)) << "page kept";
    }
    EXPECT_FALSE(save_page_png(video_page(0), "/nonexistent-directory/page.png"));
}
