// Looking at the headless machine's pages from the layout and editor tests:
// pixels, texts checked against the font, page snapshots and golden images.
// Golden images live in tests/golden/; VORMIX1_REGENERATE_GOLDEN=1 rewrites
// them instead of comparing (scripts/regenerate-golden.sh does that).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "machine/graphics.h"
#include "screen/layout.h"
#include "machine/headless/page_png.h"
#include "machine/headless/headless.h"
#include "support/headless_machine.h"
#include "data/parameter_set.h"

// The cursor as the program starts with it.
inline void reset_cursor()
{
    for (int c = 0; c < 4; c++) column_state[c] = start_cursor[c];
    current_column = 0;
}

// The start screen drawn on a fresh headless machine, all values zero, with
// the cursor of one column placed (its row, and the list's top row).
inline void start_screen_at(int column, int row, int top)
{
    headless_reset();
    parameter_set = {};
    reset_cursor();
    current_column = static_cast<int8_t>(column);
    column_state[column].row = static_cast<int8_t>(row);
    column_state[column].top = static_cast<int8_t>(top);
    open_graphics();
    draw_screen();
}

// The pixel value a colour number passed to setcolor or setfillstyle leaves in
// a page: its low four bits, as the EGA default palette showed 56-62.
inline int shown(int colour)
{
    return colour & 15;
}

inline int pixel(int page, int x, int y)
{
    return video_page(page)[cells_per_line * y + x / 8][x % 8];
}

typedef std::vector<uint8_t> page_bytes; // the 28,000 displayed cells of a page

inline page_bytes snapshot(int page)
{
    const uint8_t* first = video_page(page)[0];
    return page_bytes(first, first + (page_cells - 1) * 8);
}

// Whether pixels x1..x2 of lines y1..y2 are the same in two snapshots.
inline bool same_area(const page_bytes& a, const page_bytes& b, int x1, int y1, int x2, int y2)
{
    for (int y = y1; y <= y2; y++)
        for (int x = x1; x <= x2; x++)
            if (a[(cells_per_line * y + x / 8) * 8 + x % 8] != b[(cells_per_line * y + x / 8) * 8 + x % 8])
                return false;
    return true;
}

// Whether every pixel of x1..x2, y1..y2 on the page has the colour.
inline bool area_is(int page, int x1, int y1, int x2, int y2, int colour)
{
    for (int y = y1; y <= y2; y++)
        for (int x = x1; x <= x2; x++)
            if (pixel(page, x, y) != shown(colour)) return false;
    return true;
}

// Whether the CP866 text stands at (x, y) of the page: over pixel columns
// x_begin to x_end of its 8 lines, glyph pixels in the colour and the others in
// background.
inline testing::AssertionResult text_at(int page, int x, int y, const char* text, int colour,
                                        int background, int x_end, int x_begin = 0)
{
    for (int k = 0; text[k] != '\0'; k++)
        for (int r = 0; r < 8; r++)
            for (int b = 0; b < 8; b++) {
                int px = x + 8 * k + b;
                if (px > x_end || px < x_begin) continue;
                bool set = font_glyphs[static_cast<uint8_t>(text[k])][r] & (0x80 >> b);
                int want = shown(set ? colour : background);
                if (pixel(page, px, y + r) != want)
                    return testing::AssertionFailure()
                           << "character " << k << " of a text at (" << x << ", " << y << "): pixel ("
                           << px << ", " << y + r << ") is " << pixel(page, px, y + r) << ", not " << want;
            }
    return testing::AssertionSuccess();
}

// tests/golden/NAME.png, beside this file's folder tests/support/.
inline std::string golden_path(const char* name)
{
    std::string support = __FILE__;
    support.erase(support.rfind('/'));
    return support.substr(0, support.rfind('/')) + "/golden/" + name + ".png";
}

// scripts/regenerate-golden.sh runs the tests to write the golden files anew.
inline bool regenerating_golden()
{
    const char* regenerate = std::getenv("VORMIX1_REGENERATE_GOLDEN");
    return regenerate != nullptr && regenerate[0] != '\0';
}

// Page 0 against tests/golden/NAME.png, pixel for pixel; a differing page is
// written to NAME.actual.png in the working directory for a person to look at.
inline void expect_golden(const char* name)
{
    std::string path = golden_path(name);
    if (regenerating_golden()) {
        EXPECT_TRUE(save_page_png(video_page(0), path.c_str())) << "cannot write " << path;
        return;
    }
    std::unique_ptr<video_cell[]> golden(new video_cell[page_cells]());
    ASSERT_TRUE(load_page_png(path.c_str(), golden.get()))
        << path << " is missing or not a page image; run scripts/regenerate-golden.sh";
    long differing = 0;
    int first_x = -1, first_y = -1;
    for (int y = 0; y < screen_height; y++)
        for (int x = 0; x < screen_width; x++)
            if (golden[cells_per_line * y + x / 8][x % 8] != pixel(0, x, y)) {
                if (differing++ == 0) first_x = x, first_y = y;
            }
    if (differing != 0) {
        std::string actual = std::string(name) + ".actual.png";
        save_page_png(video_page(0), actual.c_str());
        ADD_FAILURE() << "page 0 differs from " << path << " in " << differing << " pixels, first at ("
                      << first_x << ", " << first_y << "); the page is in " << actual;
    }
}
