// The editor loop driven by scripted keys on the headless machine: cursor moves,
// scrolls and list redraws, the value bar texts, the help area, Enter and Esc.
// Golden images: tests/golden/loop_*.png; rewrite them with
// scripts/regenerate-golden.sh (VORMIX1_REGENERATE_GOLDEN=1) and look at them.
#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "machine/cp866.h"
#include "data/item_catalogue.h"
#include "data/parameter_set.h"
#include "editor/editor_loop.h"
#include "editor/number_entry.h"
#include "machine/keys.h"
#include "machine/graphics.h"
#include "machine/headless/headless.h"
#include "support/headless_machine.h"
#include "screen/layout.h"
#include "support/press.h"
#include "support/screen_check.h"

constexpr uint16_t key_y = 0x1579, key_n = 0x316E; // y and n with their scan codes

struct cursor_at {
    int column; // current_column
    int row;    // its row
    int top;    // its top
};

// The program as it enters the loop: a fresh machine, all values zero, the
// cursor of one column placed, the screen drawn for that.
static void enter_loop_at(cursor_at at)
{
    headless_reset();
    parameter_set = {};
    reset_cursor();
    current_column = static_cast<int8_t>(at.column);
    column_state[at.column].row = static_cast<int8_t>(at.row);
    column_state[at.column].top = static_cast<int8_t>(at.top);
    open_graphics();
    draw_screen();
}

// Each key its own batch, so that every pass finds the buffer empty; the loop
// runs until it waits for a key the script does not have.
static void press_and_run(const std::vector<uint16_t>& keys)
{
    press(keys);
    EXPECT_THROW(editor_loop(), headless_out_of_keys);
}

static int length(const char* text)
{
    return static_cast<int>(std::strlen(text));
}

// Whether page 0 shows column c as the cursor has it: items top to top + 9 by
// name, and the highlight bar (x to x + 142, 11 lines) on the current item only.
static testing::AssertionResult column_shown(int c)
{
    const column_cursor& col = column_state[c];
    for (int i = 0; i < 10; i++) {
        bool lit = c == current_column && col.top + i == col.row;
        int background = lit ? 60 : 1;
        int y = 48 + 20 * i;
        testing::AssertionResult name = text_at(0, col.x, y + 2, item_names[c][col.top + i], 62, background, col.x + 141);
        if (!name) return name << " (column " << c << ", row " << i << ")";
        if (!area_is(0, col.x, y, col.x + 142, y + 1, background) ||
            !area_is(0, col.x, y + 10, col.x + 142, y + 10, background) ||
            !area_is(0, col.x, y + 11, col.x + 142, y + 11, 1))
            return testing::AssertionFailure() << "column " << c << ", row " << i << (lit ? " lacks" : " has")
                                               << " the highlight bar";
        for (int line = y; line <= y + 10; line++)
            if (pixel(0, col.x + 143, line) == shown(60))
                return testing::AssertionFailure() << "the bar of column " << c << " reaches x + 143";
    }
    return testing::AssertionSuccess();
}

// Whether page 0's value bar shows value_text, and the help area the four lines
// of the current item.
static testing::AssertionResult value_and_help_shown()
{
    const column_cursor& col = column_state[current_column];
    testing::AssertionResult r = text_at(0, 128, 326, "ЗНАЧЕНИЕ:"_cp866, 60, 58, 540);
    if (r) r = text_at(0, 210, 326, value_text, 60, 58, 540);
    if (r) r = text_at(0, 210, 326, value_text, 60, 1, 632, 541);
    for (int line = 0; line < 4 && r; line++) {
        const char* help = item_help[current_column][col.row][line];
        r = text_at(0, 18, 268 + 13 * line, help, 2, 1, 18 + 8 * length(help) - 1);
    }
    return r;
}

// ---- Navigation ------------------------------------------------------------------------

struct navigation_case {
    const char* what;
    cursor_at from;
    std::vector<uint16_t> keys;
    cursor_at to;   // current column, its row and top afterwards
    bool rejected;  // the last key changes nothing at all, pages included
};

const navigation_case navigation_cases[] = {
    {"Down inside the rows",                 {1, 3, 0},   {key_down},  {1, 4, 0},   false},
    {"Up inside the rows",                   {1, 3, 0},   {key_up},    {1, 2, 0},   false},
    {"Down from row 9 scrolls up",           {0, 9, 0},   {key_down},  {0, 10, 1},  false},
    {"Up from row 10 scrolls down",          {0, 10, 10}, {key_up},    {0, 9, 9},   false},
    {"Down to the last item scrolls up",     {3, 15, 6},  {key_down},  {3, 16, 7},  false},
    {"PgDn in column 0 from the top",        {0, 0, 0},   {key_pgdn},  {0, 10, 10}, false},
    {"PgDn in column 0 near the end",        {0, 45, 40}, {key_pgdn},  {0, 55, 50}, false},
    {"PgDn in column 0 to the last item",    {0, 55, 50}, {key_pgdn},  {0, 59, 50}, false},
    {"PgDn in column 0 from top 39",         {0, 39, 39}, {key_pgdn},  {0, 49, 49}, false},
    {"PgDn in column 2 from top 9",          {2, 12, 9},  {key_pgdn},  {2, 22, 19}, false},
    {"PgDn in column 3",                     {3, 0, 0},   {key_pgdn},  {3, 10, 7},  false},
    {"PgDn twice in column 3",               {3, 0, 0},   {key_pgdn, key_pgdn}, {3, 16, 7}, false},
    {"PgUp in column 0",                     {0, 15, 6},  {key_pgup},  {0, 5, 0},   false},
    {"PgUp in column 0 to the first item",   {0, 5, 0},   {key_pgup},  {0, 0, 0},   false},
    {"PgUp from row 9",                      {0, 9, 0},   {key_pgup},  {0, 0, 0},   false},
    {"PgUp from top 9",                      {1, 18, 9},  {key_pgup},  {1, 8, 0},   false},
    {"PgUp from top 10",                     {1, 10, 10}, {key_pgup},  {1, 0, 0},   false},
    {"PgUp in column 0 from the last item",  {0, 59, 50}, {key_pgup},  {0, 49, 40}, false},
    {"PgUp in column 3 from the last item",  {3, 16, 7},  {key_pgup},  {3, 6, 0},   false},
    {"End in column 2",                      {2, 0, 0},   {key_end},   {2, 29, 20}, false},
    {"End in column 3",                      {3, 4, 0},   {key_end},   {3, 16, 7},  false},
    {"Home in column 2",                     {2, 25, 20}, {key_home},  {2, 0, 0},   false},
    {"Tab to the next column",               {0, 0, 0},   {key_tab},   {1, 0, 0},   false},
    {"Tab from column 3 wraps to column 0",  {3, 0, 0},   {key_tab},   {0, 0, 0},   false},
    {"Shift-Tab from column 0 wraps to 3",   {0, 0, 0},   {key_shift_tab}, {3, 0, 0}, false},
    {"Shift-Tab to the previous column",     {2, 0, 0},   {key_shift_tab}, {1, 0, 0}, false},
    {"Up on the first item",                 {1, 0, 0},   {key_up},    {1, 0, 0},   true},
    {"Home on the first item",               {1, 0, 0},   {key_home},  {1, 0, 0},   true},
    {"PgUp on the first item",               {3, 0, 0},   {key_pgup},  {3, 0, 0},   true},
    {"Down on the last item",                {0, 59, 50}, {key_down},  {0, 59, 50}, true},
    {"End on the last item",                 {2, 29, 20}, {key_end},   {2, 29, 20}, true},
    {"PgDn on the last item",                {3, 16, 7},  {key_pgdn},  {3, 16, 7},  true},
    {"A letter",                             {0, 4, 0},   {0x1E61}, {0, 4, 0},  true},
    {"F1",                                   {0, 4, 0},   {key_f1}, {0, 4, 0},  true},
    {"Right arrow",                          {0, 4, 0},   {0x4D00}, {0, 4, 0},  true},
    {"Space",                                {2, 4, 0},   {0x3920}, {2, 4, 0},  true},
    {"Enter's character without its scan code", {0, 4, 0}, {0x000D}, {0, 4, 0}, true},
};

TEST(Navigation, KeysMoveTheCursorAndThePagesFollow)
{
    for (const navigation_case& t : navigation_cases) {
        SCOPED_TRACE(t.what);
        enter_loop_at(t.from);
        press_and_run({});
        page_bytes page0_before = snapshot(0), page1_before = snapshot(1);
        press_and_run(t.keys);
        const column_cursor& col = column_state[t.to.column];
        EXPECT_EQ(current_column, t.to.column);
        EXPECT_EQ(col.row, t.to.row);
        EXPECT_EQ(col.top, t.to.top);
        for (int c = 0; c < 4; c++) {
            if (c == t.from.column || c == t.to.column) continue;
            EXPECT_EQ(column_state[c].row, 0) << "column " << c;
            EXPECT_EQ(column_state[c].top, 0) << "column " << c;
        }
        for (int c = 0; c < 4; c++) EXPECT_TRUE(column_shown(c));
        EXPECT_TRUE(value_and_help_shown());
        EXPECT_EQ(headless_active_page(), 0);
        EXPECT_EQ(headless_visual_page(), 0);
        if (t.rejected) {
            EXPECT_TRUE(snapshot(0) == page0_before) << "page 0 changed";
            EXPECT_TRUE(snapshot(1) == page1_before) << "page 1 changed";
        }
    }
}

TEST(Navigation, EachColumnKeepsItsPlaceWhileAnotherIsCurrent)
{
    enter_loop_at({0, 0, 0});
    press_and_run({key_down, key_down, key_tab, key_pgdn, key_down, key_tab, key_tab, key_end, key_tab, key_shift_tab});
    EXPECT_EQ(current_column, 3);
    const int expected[4][2] = {{2, 0}, {11, 10}, {0, 0}, {16, 7}}; // row, top
    for (int c = 0; c < 4; c++) {
        EXPECT_EQ(column_state[c].row, expected[c][0]) << "column " << c;
        EXPECT_EQ(column_state[c].top, expected[c][1]) << "column " << c;
        EXPECT_TRUE(column_shown(c));
    }
}

TEST(Navigation, AListRedrawIsComposedOnPageOne)
{
    enter_loop_at({1, 0, 0});
    press_and_run({key_pgdn});
    // Page 1 holds the new list as draw_column_names left it, without highlight.
    for (int i = 0; i < 10; i++)
        EXPECT_TRUE(text_at(1, 164, 50 + 20 * i, item_names[1][10 + i], 62, 1, 164 + 141)) << "row " << i;
    EXPECT_TRUE(area_is(1, 164, 58, 164 + 142, 69, 1));
}

// ---- Golden images ------------------------------------------------------------------------

TEST(LoopGolden, StartScreen)
{
    enter_loop_at({0, 0, 0});
    press_and_run({});
    EXPECT_TRUE(column_shown(0));
    EXPECT_TRUE(value_and_help_shown());
    expect_golden("loop_start");
}

TEST(LoopGolden, ScrollUpByOneRow)
{
    enter_loop_at({0, 9, 0});
    press_and_run({key_down});
    expect_golden("loop_scroll_up");
}

TEST(LoopGolden, ScrollDownByOneRow)
{
    enter_loop_at({0, 10, 10});
    press_and_run({key_up});
    expect_golden("loop_scroll_down");
}

TEST(LoopGolden, PageDown)
{
    enter_loop_at({1, 3, 0});
    press_and_run({key_pgdn});
    expect_golden("loop_page_down");
}

TEST(LoopGolden, ValueOf43Characters)
{
    enter_loop_at({3, 0, 0});
    parameter_set.calculation_conditions[2] = -9e20;
    press_and_run({key_down, key_down});
    ASSERT_EQ(length(value_text), 43);
    EXPECT_TRUE(value_and_help_shown()); // characters 42 and 43 stand on the help area's colour
    expect_golden("loop_value_43_characters");
}

// ---- The help area while keys wait ------------------------------------------------------------

TEST(KeysWaiting, HelpAndValueBarKeepAnEarlierItemUntilTheKeysStop)
{
    enter_loop_at({0, 0, 0});
    parameter_set.initial_data[0] = 1.5;
    parameter_set.initial_data[2] = 2.5;
    press_and_run({});
    page_bytes start = snapshot(0);

    // Three keys at once; the yes to the exit box ends the loop while the
    // value bar and help still show item 0.
    enter_loop_at({0, 0, 0});
    parameter_set.initial_data[0] = 1.5;
    parameter_set.initial_data[2] = 2.5;
    headless_type({key_down, key_down, key_esc, key_y});
    EXPECT_NO_THROW(editor_loop());
    EXPECT_EQ(column_state[0].row, 2);
    EXPECT_TRUE(column_shown(0)) << "the highlight did not follow the keys";
    EXPECT_TRUE(same_area(snapshot(0), start, 9, 262, 632, 336)) << "the help area was redrawn";
    expect_golden("loop_help_left_while_keys_queued");

    // The same keys without the exit: the last pass finds the buffer empty.
    enter_loop_at({0, 0, 0});
    parameter_set.initial_data[2] = 2.5;
    headless_type({key_down, key_down});
    EXPECT_THROW(editor_loop(), headless_out_of_keys);
    EXPECT_TRUE(value_and_help_shown());
    char expected[64];
    std::snprintf(expected, sizeof expected, "%40.20f", 2.5);
    EXPECT_STREQ(value_text, expected);
}

// ---- Enter and Esc -----------------------------------------------------------------------

TEST(Dialogs, EscAnsweredNoGoesOnWithTheSameScreen)
{
    enter_loop_at({2, 7, 3});
    press_and_run({});
    page_bytes before = snapshot(0);
    press_and_run({key_esc, key_n});
    EXPECT_EQ(current_column, 2);
    EXPECT_EQ(column_state[2].row, 7);
    EXPECT_EQ(column_state[2].top, 3);
    EXPECT_TRUE(snapshot(0) == before);
}

TEST(Dialogs, EscAnsweredYesEndsTheLoopAtOnce)
{
    enter_loop_at({1, 12, 5});
    headless_type({key_esc});
    headless_type({key_y});
    headless_type({key_down});
    EXPECT_NO_THROW(editor_loop());
    EXPECT_EQ(headless_keys_pending(), 1) << "the loop read on after the yes";
    EXPECT_EQ(column_state[1].row, 12);
    EXPECT_EQ(headless_active_page(), 0);
    EXPECT_EQ(headless_visual_page(), 0);
}

TEST(Dialogs, EnterEditsTheCurrentItemAndTheNextPassShowsIt)
{
    enter_loop_at({1, 0, 0});
    press_and_run({key_down, key_down});
    page_bytes before = snapshot(0);
    headless_type({key_enter});
    headless_type_text("2.5");
    headless_type({key_enter});
    EXPECT_THROW(editor_loop(), headless_out_of_keys);
    EXPECT_EQ(parameter_set.boundary_conditions[2], 2.5);
    EXPECT_EQ(column_state[1].row, 2);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%40.20f", 2.5);
    EXPECT_STREQ(value_text, expected);
    EXPECT_TRUE(value_and_help_shown());
    // Everything but the value bar is as in the snapshot before Enter: the box is gone.
    page_bytes after = snapshot(0);
    EXPECT_TRUE(same_area(after, before, 0, 0, 639, 320));
    EXPECT_TRUE(same_area(after, before, 0, 337, 639, 349));
}

// The window's close (key_close): in the loop it asks as Esc does; in the edit
// box the number typed so far is kept as Enter keeps it (nothing typed: the
// old value stays), and then the exit question comes.
TEST(Dialogs, TheWindowsCloseKeepsAHalfTypedNumberAndAsks)
{
    const struct {
        const char* what;
        const char* typed;    // in the edit box; nullptr: the close comes in the loop
        uint16_t answer;      // to the exit question
        double stored;        // boundary_conditions[2] afterwards (it was 7)
    } cases[] = {
        {"in the loop, answered yes", nullptr, key_y, 7},
        {"half typed, answered no", "2.5", key_n, 2.5},
        {"half typed, answered yes", "-1E", key_y, -1},
        {"nothing typed, answered yes", "", key_y, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        enter_loop_at({1, 2, 0});
        parameter_set.boundary_conditions[2] = 7;
        if (c.typed != nullptr) {
            headless_type({key_enter});
            headless_type_text(c.typed);
        }
        headless_type({key_close});
        headless_type({c.answer});
        bool ended = true;
        try {
            editor_loop();
        } catch (const headless_out_of_keys&) {
            ended = false;
        }
        EXPECT_EQ(ended, c.answer == key_y) << "the exit question was not asked, or not answered";
        EXPECT_EQ(parameter_set.boundary_conditions[2], c.stored);
        EXPECT_EQ(headless_keys_pending(), 0);
    }
}

// ---- The mouse ---------------------------------------------------------------------------------

// One step of a session: a key, a click at a page pixel, or notches of the wheel.
struct input_step {
    char kind;                                // 'k', 'c' (clicks: 2 for a double click's second), 'w'
    int a, b, clicks;                         // 'k': the key in a; 'c': x in a, y in b; 'w': notches in a
};

constexpr input_step key(uint16_t code) { return {'k', code, 0, 0}; }
constexpr input_step click(int x, int y, int clicks = 1) { return {'c', x, y, clicks}; }
constexpr input_step wheel(int notches) { return {'w', notches, 0, 0}; }

struct mouse_case {
    const char* what;
    cursor_at from;
    std::vector<input_step> mouse;            // the session with the mouse
    std::vector<uint16_t> keys;               // the same with keys alone
};

constexpr uint16_t key_1 = 0x0231, key_2 = 0x0332, key_5 = 0x0635;

// Page pixels on a name: column c's names from its x, visible row r's line band.
constexpr int name_x[4] = {10 + 70, 164 + 70, 325 + 70, 484 + 70};
constexpr int row_y(int r) { return 48 + 20 * r + 5; }

const mouse_case mouse_cases[] = {
    {"a click on a lower name", {0, 0, 0}, {click(name_x[0], row_y(5))},
     {key_down, key_down, key_down, key_down, key_down}},
    {"a click on an upper name of a scrolled list", {1, 25, 20}, {click(name_x[1], row_y(2))},
     {key_up, key_up, key_up}},
    {"a click on a bar's first and last pixels", {0, 3, 0}, {click(10, 48 + 20 * 6), click(10 + 142, 48 + 20 * 7 + 19)},
     {key_down, key_down, key_down, key_down}},
    {"a click on the cursor's own name", {2, 4, 0}, {click(name_x[2], row_y(4))}, {}},
    {"a click on a name in a column to the right", {0, 0, 0}, {click(name_x[2], row_y(7))},
     {key_tab, key_tab, key_down, key_down, key_down, key_down, key_down, key_down, key_down}},
    {"a click on a name in a column to the left", {3, 2, 0}, {click(name_x[0], row_y(0))}, {key_tab}},
    {"a click on another column's kept name", {1, 0, 0}, {click(name_x[0], row_y(0))}, {key_tab, key_tab, key_tab}},
    {"a click in another column, the farthest from its place", {3, 0, 0}, {click(name_x[2], row_y(9))},
     {key_tab, key_tab, key_tab, key_down, key_down, key_down, key_down, key_down, key_down, key_down, key_down,
      key_down}},
    {"a click in another column above its kept place", {0, 0, 0},
     {key(key_tab), key(key_pgdn), key(key_down), key(key_down), key(key_down), key(key_down), key(key_down),
      key(key_tab), click(name_x[1], row_y(1))},
     {key_tab, key_pgdn, key_down, key_down, key_down, key_down, key_down, key_tab, key_tab, key_tab, key_tab, key_up,
      key_up, key_up, key_up}},
    {"each column keeps its place", {0, 0, 0},
     {click(name_x[0], row_y(3)), click(name_x[1], row_y(0)), click(name_x[1], row_y(6)), click(name_x[0], row_y(9)),
      click(name_x[0], row_y(8))},
     {key_down, key_down, key_down, key_tab, key_down, key_down, key_down, key_down, key_down, key_down, key_tab,
      key_tab, key_tab, key_down, key_down, key_down, key_down, key_down, key_down, key_up}},
    {"a click on a column's last item", {0, 50, 50}, {click(name_x[0], row_y(9))},
     {key_down, key_down, key_down, key_down, key_down, key_down, key_down, key_down, key_down}},
    {"a click on the last item of the shortest column", {3, 9, 7}, {click(name_x[3], row_y(9))},
     {key_down, key_down, key_down, key_down, key_down, key_down, key_down}},
    {"a click on another column's last item", {3, 0, 0},
     {key(key_end), key(key_up), key(key_up), key(key_tab), click(name_x[3], row_y(9))},
     {key_end, key_up, key_up, key_tab, key_tab, key_tab, key_tab, key_down, key_down}},
    {"a double click on a name in another column edits it", {0, 0, 0},
     {click(name_x[2], row_y(4)), click(name_x[2], row_y(4), 2), key(key_1), key(key_enter)},
     {key_tab, key_tab, key_down, key_down, key_down, key_down, key_enter, key_1, key_enter}},
    {"the wheel up", {0, 5, 0}, {wheel(2)}, {key_up, key_up}},
    {"the wheel down scrolls at the list's edge", {0, 8, 0}, {wheel(-3)}, {key_down, key_down, key_down}},
    {"the wheel past the first item", {1, 1, 0}, {wheel(3)}, {key_up, key_up, key_up}},
    {"a long turn of the wheel moves ten rows at most", {0, 0, 0}, {wheel(-25)},
     {key_down, key_down, key_down, key_down, key_down, key_down, key_down, key_down, key_down, key_down}},
    {"a double click on a name edits it", {1, 0, 0},
     {click(name_x[1], row_y(4)), click(name_x[1], row_y(4), 2), key(key_1), key(key_2), key(key_enter)},
     {key_down, key_down, key_down, key_down, key_enter, key_1, key_2, key_enter}},
    {"a click on the value bar edits", {3, 2, 0}, {click(119, 321), key(key_5), key(key_enter)},
     {key_enter, key_5, key_enter}},
    {"a click on the value bar's far corner", {0, 0, 0}, {click(540, 336), key(key_esc)}, {key_enter, key_esc}},
    {"clicks and the wheel in the edit box do nothing", {0, 2, 0},
     {key(key_enter), click(name_x[0], row_y(8)), click(name_x[0], row_y(8), 2), wheel(-2), click(130, 325),
      key(key_5), key(key_enter)},
     {key_enter, key_5, key_enter}},
    {"clicks in the exit box do nothing", {2, 3, 0},
     {key(key_esc), click(320, 175), click(name_x[2], row_y(1)), wheel(1), key(key_n)}, {key_esc, key_n}},
    {"clicks off the names do nothing", {0, 4, 0},
     {click(5, 100), click(155, 100), click(name_x[0], 47), click(name_x[0], 248), click(118, 330), click(541, 330),
      click(300, 320), click(639, 349)},
     {}},
    {"keys and clicks keep their order", {0, 0, 0},
     {key(key_down), click(name_x[0], row_y(6)), key(key_down), wheel(1), key(key_tab), click(name_x[0], row_y(0))},
     {key_down, key_down, key_down, key_down, key_down, key_down, key_down, key_up, key_tab, key_tab, key_tab, key_tab,
      key_up, key_up, key_up, key_up, key_up, key_up}},
};

// The session with the mouse leaves the pages, the cursors and the values
// exactly as the keys it stands for: it is those keys to the loop.
TEST(Mouse, ClicksAndTheWheelAreTheKeysTheyStandFor)
{
    for (const mouse_case& t : mouse_cases) {
        SCOPED_TRACE(t.what);
        enter_loop_at(t.from);
        press_and_run(t.keys);
        page_bytes page0 = snapshot(0), page1 = snapshot(1);
        parameter_values values = parameter_set;
        column_cursor cursors[4] = {column_state[0], column_state[1], column_state[2], column_state[3]};
        int column = current_column;

        enter_loop_at(t.from);
        for (const input_step& step : t.mouse) {
            if (step.kind == 'k') {
                uint16_t code = static_cast<uint16_t>(step.a);
                headless_type(&code, 1);
            } else if (step.kind == 'c') {
                headless_click(step.a, step.b, step.clicks);
            } else {
                headless_wheel(step.a);
            }
        }
        EXPECT_THROW(editor_loop(), headless_out_of_keys);
        EXPECT_EQ(current_column, column);
        for (int c = 0; c < 4; c++) {
            EXPECT_EQ(column_state[c].row, cursors[c].row) << "column " << c;
            EXPECT_EQ(column_state[c].top, cursors[c].top) << "column " << c;
        }
        EXPECT_EQ(std::memcmp(&parameter_set, &values, sizeof values), 0) << "the values";
        EXPECT_TRUE(snapshot(0) == page0) << "page 0";
        EXPECT_TRUE(snapshot(1) == page1) << "page 1";
    }
}

// ---- Value texts ------------------------------------------------------------------------------

struct value_case {
    int column;
    int row;
    double value;        // for column 2 the 16-bit element, as the file line reads
    const char* format;  // the printf form the text has
    int length;
};

const value_case value_cases[] = {
    {0, 0,  0.0,                     "%40.20e", 40},
    {0, 5,  9e20,                    "%40.20f", 42},
    {0, 6,  -9e20,                   "%40.20f", 43},
    {1, 7,  1e21,                    "%40.20e", 40},
    {1, 8,  -1e21,                   "%40.20e", 40},
    {3, 9,  9e-20,                   "%40.20f", 40},
    {3, 10, -9e-20,                  "%40.20f", 40},
    {0, 11, 8e-20,                   "%40.20e", 40},
    {0, 12, 1.5,                     "%40.20f", 40},
    {1, 59, -123.25,                 "%40.20f", 40},
    {3, 16, 1e19,                    "%40.20f", 41},
    {3, 13, 1e20,                    "%40.20f", 42},
    {1, 14, -1e18,                   "%40.20f", 41},
    {1, 15, -1e19,                   "%40.20f", 42},
    {0, 16, -1e20,                   "%40.20f", 43},
    {0, 17, 1e300,                   "%40.20e", 40},
    {0, 18, 4.9e-324,                "%40.20e", 40},
    {2, 0,  static_cast<int16_t>(65531), "%20i", 20},
    {2, 29, 32767,                   "%20i", 20},
    {2, 3,  -32768,                  "%20i", 20},
    {2, 4,  0,                       "%20i", 20},
};

static void fill_every_element(double v)
{
    for (double& e : parameter_set.initial_data) e = v;
    for (double& e : parameter_set.boundary_conditions) e = v;
    for (int16_t& e : parameter_set.print_parameters) e = static_cast<int16_t>(v);
    for (double& e : parameter_set.calculation_conditions) e = v;
}

static void set_element(int column, int row, double v)
{
    if (column == 0) parameter_set.initial_data[row] = v;
    if (column == 1) parameter_set.boundary_conditions[row] = v;
    if (column == 2) parameter_set.print_parameters[row] = static_cast<int16_t>(v);
    if (column == 3) parameter_set.calculation_conditions[row] = v;
}

TEST(ValueText, EachColumnsElementInItsForm)
{
    for (const value_case& t : value_cases) {
        SCOPED_TRACE(testing::Message() << "column " << t.column << " value " << t.value);
        reset_cursor();
        fill_every_element(7); // any other element read shows as 7
        set_element(t.column, t.row, t.value);
        current_column = static_cast<int8_t>(t.column);
        column_state[t.column].row = static_cast<int8_t>(t.row);
        show_value();
        char expected[64];
        if (t.column == 2)
            std::snprintf(expected, sizeof expected, t.format, static_cast<int>(t.value));
        else
            std::snprintf(expected, sizeof expected, t.format, t.value);
        EXPECT_STREQ(value_text, expected);
        EXPECT_EQ(length(value_text), t.length);
    }
}

TEST(ValueText, ThresholdsAreStrictAboveAndInclusiveBelow)
{
    const double just_above_9e20 = std::nextafter(9e20, 1e300);
    const double just_below_9e_20 = std::nextafter(9e-20, 0.0);
    const double cases[][2] = { // value, 1 for the fixed form
        {9e20, 1}, {just_above_9e20, 0}, {-just_above_9e20, 0},
        {9e-20, 1}, {just_below_9e_20, 0}, {-just_below_9e_20, 0},
    };
    reset_cursor();
    for (const auto& c : cases) {
        parameter_set.initial_data[0] = c[0];
        show_value();
        EXPECT_EQ(std::strchr(value_text, 'e') == nullptr, c[1] == 1) << value_text;
    }
}

TEST(ValueText, InfinitiesAndNansAsTheFileWritesThem)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double value;
        const char* text;
    } cases[] = {{inf, "+INF"}, {-inf, "-INF"}, {nan, "+NAN"}, {-nan, "-NAN"}};
    for (int column : {0, 1, 3})
        for (const auto& c : cases) {
            reset_cursor();
            parameter_set = {};
            current_column = static_cast<int8_t>(column);
            set_element(column, 0, c.value);
            show_value();
            EXPECT_EQ(std::string(value_text), std::string(36, ' ') + c.text) << "column " << column;
        }
}

TEST(ValueText, KeepsItsPointUnderALocaleWithADecimalComma)
{
    const char* comma_locales[] = {"ru_RU.UTF-8", "ru_RU.utf8", "de_DE.UTF-8", "de_DE.utf8"};
    const char* chosen = nullptr;
    for (const char* name : comma_locales)
        if (std::setlocale(LC_ALL, name) != nullptr) {
            chosen = name;
            break;
        }
    if (chosen == nullptr) GTEST_SKIP() << "no locale with a decimal comma installed";
    reset_cursor();
    parameter_set = {};
    parameter_set.initial_data[0] = 2.5;
    show_value();
    std::string fixed = value_text;
    parameter_set.initial_data[0] = 0;
    show_value();
    std::string exponent = value_text;
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(fixed, std::string(18, ' ') + "2.50000000000000000000");
    EXPECT_EQ(exponent, std::string(14, ' ') + "0.00000000000000000000e+00");
}

// ---- The clipboard --------------------------------------------------------------------------------

static double element(int column, int row)
{
    if (column == 2) return parameter_set.print_parameters[row];
    return column_doubles(column)[row];
}

// Ctrl+C in the lists copies the current value as the data file writes it.
// Pasted into an edit box it is the same text typed, so it gives back the
// same bits wherever the box's digit-by-digit arithmetic (rounded to double
// at each step, exponents to 127) reads that text exactly: the usual values;
// elsewhere the bits of the text typed.
TEST(Clipboard, CopyThenPasteBackGivesTheBitsOfTheTextTyped)
{
    struct Case {
        int column;
        double value;
        const char* copied;                   // as the file writes it
        bool same_bits;                       // the box reads that text back exactly
    } cases[] = {
        {0, 0.1, "0.10000000000000000555", true},        {3, 123.456, "123.45600000000000307", true},
        {0, 1e21, "1e+21", true},                         {0, -1234.5, "-1234.5", true},
        {1, 2.5e-3, "0.002500000000000000052", true},    {3, 7e6, "7000000", true},
        {2, -25536, "-25536", true},                      {2, 32767, "32767", true},
        {1, 0.0, "0", true},
        {1, 1.0 / 3, "0.33333333333333331483", false},   {0, 1e300, "1.0000000000000000525e+300", false},
        {1, -2.5e-7, "-2.4999999999999998869e-07", false},
        {3, 6.02214076e23, "6.0221407599999998702e+23", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copied);
        enter_loop_at({c.column, 3, 0});
        set_element(c.column, 3, c.value);
        headless_copy();
        headless_type({key_down});
        EXPECT_THROW(editor_loop(), headless_out_of_keys);
        EXPECT_EQ(headless_clipboard(), c.copied);
        headless_type({key_enter});
        headless_paste();
        headless_type({key_enter, key_down, key_enter});
        headless_type_text(c.copied);
        headless_type({key_enter});
        EXPECT_THROW(editor_loop(), headless_out_of_keys);
        EXPECT_EQ(column_state[c.column].row, 5);
        uint64_t original = std::bit_cast<uint64_t>(element(c.column, 3));
        uint64_t pasted = std::bit_cast<uint64_t>(element(c.column, 4));
        EXPECT_EQ(pasted, std::bit_cast<uint64_t>(element(c.column, 5))) << "the text typed";
        if (c.same_bits)
            EXPECT_EQ(pasted, original);
        else
            EXPECT_NE(pasted, original) << "read back exactly: a case of the first kind";
    }
}

// A value the file writes as no number copies so; pasted it changes nothing.
TEST(Clipboard, CopiesOfInfinitiesAndNansPasteNothing)
{
    enter_loop_at({0, 0, 0});
    set_element(0, 0, -std::numeric_limits<double>::infinity());
    set_element(0, 1, 8.0);
    headless_copy();
    headless_type({key_down});
    headless_type({key_enter});
    headless_paste();
    headless_type({key_esc});
    EXPECT_THROW(editor_loop(), headless_out_of_keys);
    EXPECT_EQ(headless_clipboard(), "-INF");
    EXPECT_EQ(element(0, 1), 8.0);
    EXPECT_STREQ(entry_text, "");
}
