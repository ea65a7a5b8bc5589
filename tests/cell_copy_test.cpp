// The cell copy between and within the video pages: which cells a copy reads and
// writes (bounds test, the extra cell after x2, offset 28,000), and the two orders.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "screen/cell_copy.h"
#include "machine/graphics.h"
#include "machine/headless/headless.h"
#include "support/headless_machine.h"

// Every cell of both pages gets contents naming its page and offset, so a cell
// found anywhere after a copy tells where it came from.
static void mark_cells()
{
    for (int page = 0; page < 2; page++)
        for (int offset = 0; offset < page_cells; offset++) {
            uint8_t* cell = video_page(page)[offset];
            cell[0] = static_cast<uint8_t>(page + 1);
            cell[1] = static_cast<uint8_t>(offset & 0xFF);
            cell[2] = static_cast<uint8_t>(offset >> 8);
            for (int i = 3; i < 8; i++) cell[i] = static_cast<uint8_t>(0xA0 + i);
        }
}

static int origin_page(const uint8_t* cell)
{
    return cell[0] - 1;
}

static int origin_offset(const uint8_t* cell)
{
    return cell[1] | cell[2] << 8;
}

struct Copy {
    bool reverse;
    uint16_t source, x1, y1, x2, y2, destination, x, y;
};

static void run(const Copy& c)
{
    copy_cells(c.source, c.x1, c.y1, c.x2, c.y2, c.destination, c.x, c.y,
               c.reverse ? cell_order::falling : cell_order::rising);
}

// Copies from page 1 to page 0: how many cells land, the first and last offsets
// written, and that each written cell came from the same place relative to the
// rectangle's first source cell.
TEST(CellCopy, CellsWrittenBetweenThePages)
{
    struct Case {
        const char* what;
        Copy copy;
        int written;        // cells of page 0 changed
        int first, last;    // lowest and highest offset written
        int last_read;      // source offset of the cell at `last`
    } cases[] = {
        {"one cell copies two", {false, 1, 5, 5, 5, 5, 0, 10, 20}, 2, 1610, 1611, 406},
        {"the same backwards", {true, 1, 5, 5, 5, 5, 0, 10, 20}, 2, 1610, 1611, 406},
        {"x1 = 78 and y1 = 348 still copy", {false, 1, 78, 348, 78, 348, 0, 0, 0}, 2, 0, 1, 27919},
        {"x1 = 79 copies nothing", {false, 1, 79, 0, 79, 0, 0, 0, 0}, 0, 0, 0, 0},
        {"y1 = 349 copies nothing", {false, 1, 0, 349, 0, 349, 0, 0, 0}, 0, 0, 0, 0},
        {"x1 = 79 backwards", {true, 1, 79, 10, 79, 10, 0, 3, 3}, 0, 0, 0, 0},
        {"x2 = 80", {false, 1, 0, 0, 80, 0, 0, 0, 0}, 0, 0, 0, 0},
        {"y2 = 350", {false, 1, 0, 0, 0, 350, 0, 0, 0}, 0, 0, 0, 0},
        {"x1 past x2", {false, 1, 6, 0, 5, 0, 0, 0, 0}, 0, 0, 0, 0},
        {"y1 past y2", {false, 1, 0, 9, 0, 8, 0, 0, 0}, 0, 0, 0, 0},
        {"x + w = 79: extra cell in column 0 below", {false, 1, 0, 0, 9, 3, 0, 70, 100}, 44, 8070, 8320, 250},
        {"x + w = 80 copies nothing", {false, 1, 0, 0, 9, 3, 0, 71, 100}, 0, 0, 0, 0},
        {"y + h = 349", {false, 1, 2, 0, 2, 10, 0, 4, 339}, 22, 27124, 27925, 803},
        {"y + h = 350 copies nothing", {false, 1, 2, 0, 2, 10, 0, 4, 340}, 0, 0, 0, 0},
        {"full width to the last line writes 28,000", {false, 1, 0, 0, 79, 9, 0, 0, 340}, 801, 27200, 28000, 800},
        {"full width from the last line reads 28,000", {false, 1, 0, 340, 79, 349, 0, 0, 0}, 801, 0, 800, 28000},
        {"full width backwards", {true, 1, 0, 340, 79, 349, 0, 0, 0}, 801, 0, 800, 28000},
    };
    headless_reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mark_cells();
        std::vector<uint8_t> page1(reinterpret_cast<uint8_t*>(video_page(1)),
                                   reinterpret_cast<uint8_t*>(video_page(1) + page_cells));
        run(c.copy);
        int written = 0, first = -1, last = -1;
        int s = 80 * c.copy.y1 + c.copy.x1, d = 80 * c.copy.y + c.copy.x;
        for (int offset = 0; offset < page_cells; offset++) {
            const uint8_t* cell = video_page(0)[offset];
            if (origin_page(cell) == 0 && origin_offset(cell) == offset) continue;
            written++;
            if (first < 0) first = offset;
            last = offset;
            ASSERT_EQ(origin_page(cell), 1) << offset;
            ASSERT_EQ(origin_offset(cell) - s, offset - d) << offset;
            for (int i = 3; i < 8; i++) ASSERT_EQ(cell[i], 0xA0 + i) << "all 8 pixels move";
        }
        EXPECT_EQ(written, c.written);
        if (c.written == 0) continue;
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(origin_offset(video_page(0)[last]), c.last_read);
        EXPECT_EQ(std::memcmp(page1.data(), video_page(1), page1.size()), 0) << "the source page is left alone";
    }
}

// Every line copies x1 to x2 + 1: on a copy ending at column 78 the extra cell is
// column 79 of the same line; ending at 79 it is column 0 of the next line.
TEST(CellCopy, EveryLineTakesOneCellMoreThanX2)
{
    struct Case {
        uint16_t x1, x2, x;
    } cases[] = {{3, 3, 10}, {0, 78, 0}, {10, 20, 59}, {1, 18, 61}};
    headless_reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x1 << ".." << c.x2 << " to " << c.x);
        mark_cells();
        copy_cells(1, c.x1, 50, c.x2, 69, 0, c.x, 200);
        for (int line = 0; line < 20; line++)
            for (int k = 0; k <= c.x2 - c.x1 + 1; k++) {
                const uint8_t* cell = video_page(0)[80 * (200 + line) + c.x + k];
                EXPECT_EQ(origin_page(cell), 1);
                EXPECT_EQ(origin_offset(cell), 80 * (50 + line) + c.x1 + k);
            }
        const uint8_t* after = video_page(0)[80 * 219 + c.x + c.x2 - c.x1 + 2];
        EXPECT_EQ(origin_page(after), 0) << "two past x2 stays";
        const uint8_t* before = video_page(0)[80 * 200 + c.x - 1];
        EXPECT_EQ(origin_page(before), 0) << "the cell before x stays";
    }
}

// Within one page the order decides: rising offsets move up or left exactly and
// repeat when moving down or right; falling offsets the other way round.
TEST(CellCopy, OrderOfTheCellsWithinOnePage)
{
    struct Case {
        const char* what;
        Copy copy;
        bool exact;         // the result is that of copying from an untouched image
    } cases[] = {
        {"names down, backwards", {true, 0, 1, 48, 18, 222, 0, 1, 68}, true},
        {"names down, forwards", {false, 0, 1, 48, 18, 222, 0, 1, 68}, false},
        {"names up, forwards", {false, 0, 1, 68, 18, 242, 0, 1, 48}, true},
        {"names up, backwards", {true, 0, 1, 68, 18, 242, 0, 1, 48}, false},
        {"one cell right, backwards", {true, 1, 0, 5, 9, 5, 1, 1, 5}, true},
        {"one cell right, forwards", {false, 1, 0, 5, 9, 5, 1, 1, 5}, false},
        {"one cell left, forwards", {false, 1, 1, 5, 10, 5, 1, 0, 5}, true},
        {"one cell left, backwards", {true, 1, 1, 5, 10, 5, 1, 0, 5}, false},
        {"onto itself", {false, 1, 4, 4, 30, 40, 1, 4, 4}, true},
    };
    headless_reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mark_cells();
        int page = c.copy.source == 1 ? 1 : 0;
        int other = 1 - page;
        std::vector<uint8_t> untouched(reinterpret_cast<uint8_t*>(video_page(page)),
                                       reinterpret_cast<uint8_t*>(video_page(page) + page_cells));
        run(c.copy);
        int s = 80 * c.copy.y1 + c.copy.x1, d = 80 * c.copy.y + c.copy.x;
        int w = c.copy.x2 - c.copy.x1, h = c.copy.y2 - c.copy.y1;
        bool exact = true;
        for (int r = 0; r <= h; r++)
            for (int k = 0; k <= w + 1; k++) {
                const uint8_t* cell = video_page(page)[d + 80 * r + k];
                if (origin_offset(cell) != origin_offset(&untouched[8 * (s + 80 * r + k)])) exact = false;
            }
        EXPECT_EQ(exact, c.exact);
        const uint8_t* far = video_page(page)[27999];
        EXPECT_EQ(origin_offset(far), 27999) << "cells outside stay";
        EXPECT_EQ(origin_page(video_page(other)[d]), other) << "the other page is left alone";
    }
}

// A held Down moving names with the wrong routine smears the first row down.
TEST(CellCopy, ForwardCopyDownRepeatsTheFirstRows)
{
    headless_reset();
    mark_cells();
    copy_cells(0, 1, 48, 18, 222, 0, 1, 68);
    for (int line : {68, 88, 108, 228, 242})
        EXPECT_EQ(origin_offset(video_page(0)[80 * line + 1]), 80 * (48 + (line - 48) % 20) + 1) << line;
}

TEST(CellCopy, ShownPageStaysWhileCopying)
{
    headless_reset();
    int16_t driver = 3, mode = 1;
    initgraph(&driver, &mode, " ");
    copy_cells(1, 1, 268, 78, 336, 0, 1, 48);
    copy_cells(0, 0, 0, 79, 349, 1, 0, 0);
    EXPECT_EQ(headless_visual_page(), 0);
    EXPECT_EQ(headless_active_page(), 0);
}

// Page numbers other than 1 mean page 0, for source and destination alike.
TEST(CellCopy, EveryPageNumberButOneIsPageZero)
{
    headless_reset();
    for (uint16_t number : {0, 2, 7, 65535}) {
        SCOPED_TRACE(number);
        mark_cells();
        copy_cells(1, 10, 10, 10, 10, number, 20, 20);
        EXPECT_EQ(origin_page(video_page(0)[80 * 20 + 20]), 1);
        mark_cells();
        copy_cells(number, 10, 10, 10, 10, 1, 20, 20);
        EXPECT_EQ(origin_page(video_page(1)[80 * 20 + 20]), 0);
    }
}
