// The editor loop driven by scripted keys on the headless machine: cursor moves,
// scrolls and list redraws, the value bar texts, the help area, Enter and Esc.
// Golden images: tests/golden/loop_*.png; rewrite them with
// scripts/regenerate-golden.sh (VORMIX1_REGENERATE_GOLDEN=1) and look at them.
#include <gtest/gtest.h>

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
#include "machine/keys.h"
#include "machine/graphics.h"
#include "machine/headless.h"
#include "screen/layout.h"
#include "screen_check.h"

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
static void press(const std::vector<uint16_t>& keys)
{
    for (uint16_t key : keys) headless_type(&key, 1);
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
        press({});
        page_bytes page0_before = snapshot(0), page1_before = snapshot(1);
        press(t.keys);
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
    press({key_down, key_down, key_tab, key_pgdn, key_down, key_tab, key_tab, key_end, key_tab, key_shift_tab});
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
    press({key_pgdn});
    // Page 1 holds the new list as draw_column_names left it, without highlight.
    for (int i = 0; i < 10; i++)
        EXPECT_TRUE(text_at(1, 164, 50 + 20 * i, item_names[1][10 + i], 62, 1, 164 + 141)) << "row " << i;
    EXPECT_TRUE(area_is(1, 164, 58, 164 + 142, 69, 1));
}

// ---- Golden images ------------------------------------------------------------------------

TEST(LoopGolden, StartScreen)
{
    enter_loop_at({0, 0, 0});
    press({});
    EXPECT_TRUE(column_shown(0));
    EXPECT_TRUE(value_and_help_shown());
    expect_golden("loop_start");
}

TEST(LoopGolden, ScrollUpByOneRow)
{
    enter_loop_at({0, 9, 0});
    press({key_down});
    expect_golden("loop_scroll_up");
}

TEST(LoopGolden, ScrollDownByOneRow)
{
    enter_loop_at({0, 10, 10});
    press({key_up});
    expect_golden("loop_scroll_down");
}

TEST(LoopGolden, PageDown)
{
    enter_loop_at({1, 3, 0});
    press({key_pgdn});
    expect_golden("loop_page_down");
}

TEST(LoopGolden, ValueOf43Characters)
{
    enter_loop_at({3, 0, 0});
    parameter_set.calculation_conditions[2] = -9e20;
    press({key_down, key_down});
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
    press({});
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
    press({});
    page_bytes before = snapshot(0);
    press({key_esc, key_n});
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
    press({key_down, key_down});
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
