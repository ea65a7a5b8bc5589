// Graphics start-up, the start screen and the name list redraw, on the headless
// machine. Golden image: tests/golden/start_screen.png; rewrite it with
// scripts/regenerate-golden.sh (VORMIX1_REGENERATE_GOLDEN=1) and look at it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "machine/cp866.h"
#include "data/item_catalogue.h"
#include "machine/graphics.h"
#include "machine/headless/headless.h"
#include "support/headless_machine.h"
#include "screen/layout.h"
#include "support/screen_check.h"

// The cursor as the program finds it, taken before any test moves it.
static const column_cursor cursor_at_start[4] = {column_state[0], column_state[1], column_state[2],
                                                 column_state[3]};
static const int8_t column_at_start = current_column;

// What each column must start with: row, top, last, x; the tests' reset_cursor
// puts start_cursor back, so it is held to the same.
static const column_cursor expected_start[4] = {
    {0, 0, 59, 10},
    {0, 0, 59, 164},
    {0, 0, 29, 325},
    {0, 0, 16, 484},
};

TEST(CursorState, StartsOnTheFirstItemOfEveryColumn)
{
    EXPECT_EQ(column_at_start, 0);
    for (int c = 0; c < 4; c++) {
        SCOPED_TRACE(c);
        for (const column_cursor& cursor : {cursor_at_start[c], start_cursor[c]}) {
            EXPECT_EQ(cursor.row, expected_start[c].row);
            EXPECT_EQ(cursor.top, expected_start[c].top);
            EXPECT_EQ(cursor.last, expected_start[c].last);
            EXPECT_EQ(cursor.x, expected_start[c].x);
        }
    }
}

class Layout : public testing::Test {
protected:
    void SetUp() override
    {
        headless_reset();
        reset_cursor();
    }
};

TEST_F(Layout, OpenGraphicsLeavesPageZeroActiveAndShownAndKnowsTheScreenSize)
{
    open_graphics();
    EXPECT_TRUE(headless_graphics_open());
    EXPECT_EQ(headless_active_page(), 0);
    EXPECT_EQ(headless_visual_page(), 0);
    EXPECT_EQ(screen_max_x, 639);
    EXPECT_EQ(screen_max_y, 349);
    EXPECT_EQ(headless_console(), "");
}

// ---- Start-up failure ---------------------------------------------------------------

static int16_t failing_status; // what the next initgraph reports in the child

// Run as the child process ends: the console bytes, the keys left, nothing drawn.
static void report_failure_path()
{
    std::string expected = std::string("\nОшибка при инициализации графической системы:\n "_cp866) +
                           grapherrormsg(failing_status) + "\n" +
                           "Нажмите любую клавишу для остановки\n"_cp866;
    bool untouched = area_is(0, 0, 0, 639, 349, 0) && area_is(1, 0, 0, 639, 349, 0);
    std::fprintf(stderr, "console %s, keys left %d, graphics %s, pages %s\n",
                 headless_console() == expected ? "right" : "wrong", headless_keys_pending(),
                 headless_graphics_open() ? "open" : "closed", untouched ? "untouched" : "drawn");
}

TEST(StartupFailureDeathTest, PrintsTheStatusTextTakesOneKeyAndEndsWithStatusOne)
{
    for (int16_t status : {int16_t(-3), int16_t(-6)}) {
        SCOPED_TRACE(status);
        headless_reset();
        failing_status = status;
        headless_fail_next_initgraph(status);
        headless_type({0x1E61}); // a
        headless_type({0x3062}); // b, which must stay unread
        EXPECT_EXIT(
            {
                std::atexit(report_failure_path);
                open_graphics();
                draw_screen();
                std::fprintf(stderr, "open_graphics returned\n");
            },
            testing::ExitedWithCode(1), "console right, keys left 1, graphics closed, pages untouched");
    }
}

// ---- The start screen ---------------------------------------------------------------

// Whether visible row i of column c on the page shows the name of item `item`
// over colour 1, judged up to x + 141 where the column separators begin.
static testing::AssertionResult row_shows(int page, int c, int i, int item)
{
    int x = column_state[c].x;
    return text_at(page, x, 50 + 20 * i, item_names[c][item], 62, 1, x + 141);
}

TEST_F(Layout, StartScreenMatchesItsGoldenImage)
{
    open_graphics();
    draw_screen();
    expect_golden("start_screen");
}

TEST_F(Layout, DrawScreenDrawsOnlyPageZeroAndShowsItFinished)
{
    open_graphics();
    unsigned long in_view = pixels_drawn_in_view;
    draw_screen();
    EXPECT_EQ(pixels_drawn_in_view, in_view) << "part of the new screen was drawn while shown";
    EXPECT_EQ(headless_active_page(), 0);
    EXPECT_EQ(headless_visual_page(), 0);
    EXPECT_EQ(headless_color(), 62);
    EXPECT_EQ(headless_fill_color(), 1);
    EXPECT_TRUE(area_is(1, 0, 0, 639, 349, 0)) << "page 1 was drawn on";
    EXPECT_TRUE(area_is(0, 8, 40, 151, 47, 1)) << "page 0 is not filled with colour 1";
}

TEST_F(Layout, ColumnTitlesStandAtTheirPlaces)
{
    open_graphics();
    draw_screen();
    const int title_x[4] = {14, 168, 332, 492};
    for (int c = 0; c < 4; c++) {
        SCOPED_TRACE(c);
        int n = static_cast<int>(std::char_traits<char>::length(column_titles[c]));
        EXPECT_TRUE(text_at(0, title_x[c], 18, column_titles[c], 62, 1, title_x[c] + 8 * n - 1));
    }
}

TEST_F(Layout, EveryColumnShowsTenItemsFromItsTop)
{
    const int8_t tops[][4] = {
        {0, 0, 0, 0},    // at start
        {50, 13, 20, 7}, // each column at its bottom, or in between
    };
    for (const auto& top : tops) {
        headless_reset();
        for (int c = 0; c < 4; c++) column_state[c].top = column_state[c].row = top[c];
        open_graphics();
        draw_screen();
        for (int c = 0; c < 4; c++) {
            SCOPED_TRACE(testing::Message() << "column " << c << " top " << int(top[c]));
            for (int i = 0; i < 10; i++) EXPECT_TRUE(row_shows(0, c, i, top[c] + i)) << "row " << i;
            int x = column_state[c].x;
            EXPECT_TRUE(area_is(0, x, 250, x + 140, 254, 1)) << "an eleventh row was drawn";
        }
    }
}

// ---- The name list redraw -------------------------------------------------------------

TEST_F(Layout, ColumnNamesOnPageOneLeavePageZeroAlone)
{
    open_graphics();
    draw_screen();
    page_bytes before = snapshot(0);
    current_column = 1;
    column_state[1].top = 10;
    setactivepage(1);
    draw_column_names();
    EXPECT_EQ(snapshot(0), before);
    for (int i = 0; i < 10; i++) EXPECT_TRUE(row_shows(1, 1, i, 10 + i)) << "row " << i;
}

// What pixel x + 143 of line y shows after the names of column c were drawn over
// a page of colour 7: only the last glyph column of an 18-character name sets it.
static int past_bar(int c, int y)
{
    int i = (y - 50) / 20, r = (y - 50) % 20;
    const char* name = item_names[c][column_state[c].top + i];
    bool set = r < 8 && std::char_traits<char>::length(name) >= 18 &&
               (font_glyphs[static_cast<uint8_t>(name[17])][r] & 0x01);
    return shown(set ? 62 : 7);
}

TEST_F(Layout, ColumnNamesClearXToXPlus142OfLines50To242)
{
    open_graphics();
    draw_screen();
    setactivepage(1);
    setfillstyle(1, 7);
    bar(0, 0, 639, 349);
    setcolor(62);
    for (int c = 0; c < 4; c++) {
        SCOPED_TRACE(c);
        current_column = static_cast<int8_t>(c);
        column_state[c].top = static_cast<int8_t>(column_state[c].last - 9);
        draw_column_names();
        int x = column_state[c].x;
        // Below the glyphs of a row the cleared bar is all there is to see.
        EXPECT_TRUE(area_is(1, x, 58, x + 142, 69, 1));
        EXPECT_TRUE(area_is(1, x, 238, x + 142, 242, 1));
        for (int y = 50; y <= 242; y++) EXPECT_EQ(pixel(1, x + 143, y), past_bar(c, y)) << "line " << y;
        EXPECT_TRUE(area_is(1, x - 1, 50, x - 1, 242, 7)) << "x - 1 was cleared";
        EXPECT_TRUE(area_is(1, x, 49, x + 143, 49, 7)) << "line 49 was cleared";
        EXPECT_TRUE(area_is(1, x, 243, x + 143, 243, 7)) << "line 243 was cleared";
        for (int i = 0; i < 10; i++)
            EXPECT_TRUE(text_at(1, x, 50 + 20 * i, item_names[c][column_state[c].top + i], 62, 1, x + 142))
                << "row " << i;
    }
    EXPECT_EQ(headless_fill_color(), 1);
    EXPECT_EQ(headless_color(), 62);
    EXPECT_EQ(headless_active_page(), 1);
    EXPECT_EQ(headless_visual_page(), 0);
}

TEST_F(Layout, ColumnNamesLeaveRowsPastTheLastItemCleared)
{
    open_graphics();
    draw_screen();
    current_column = 3;
    column_state[3].top = 12; // items 12 to 16 in rows 0 to 4
    draw_column_names();
    for (int i = 0; i < 5; i++) EXPECT_TRUE(row_shows(0, 3, i, 12 + i)) << "row " << i;
    EXPECT_TRUE(area_is(0, 484, 150, 484 + 142, 242, 1)) << "rows 5 to 9 are not clear";
}
