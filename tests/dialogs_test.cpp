// The edit box and the exit box on the headless machine: where and how they are
// drawn, what each column stores, the yes keys, and the screen put back after.
// Golden images: tests/golden/dialog_*.png; rewrite them with
// VORMIX1_REGENERATE_GOLDEN=1 and look at them.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "machine/cp866.h"
#include "data/parameter_set.h"
#include "data/typed_number.h"
#include "editor/dialogs.h"
#include "editor/editor_loop.h"
#include "editor/number_entry.h"
#include "machine/keys.h"
#include "machine/graphics.h"
#include "machine/headless/headless.h"
#include "support/headless_machine.h"
#include "screen/layout.h"
#include "support/bits.h"
#include "support/screen_check.h"

// The parameter screen as the dialogs find it, with the cursor of one column
// placed; page 1 is filled with a colour the screen never uses, so that any of
// it showing through a box is seen.
static void screen_at(int column, int row, int top)
{
    start_screen_at(column, row, top);
    setactivepage(1);
    setfillstyle(1, 13);
    bar(0, 0, 639, 349);
    setactivepage(0);
    setfillstyle(1, 1);
    setcolor(62);
}

static const char* const edit_lines[7] = {
    "╔══════════════════════════════════════════════════╗"_cp866,
    "║ ВВЕДИТЕ НОВОЕ ЗНАЧЕНИЕ И НАЖМИТЕ КЛАВИШУ \"Enter\" ║"_cp866,
    "║                                                  ║"_cp866,
    "║      НАЖАТИЕ КЛАВИШИ \"Esc\" - ОТКАЗ ОТ ВВОДА      ║"_cp866,
    "║                                                  ║"_cp866,
    "║                                                  ║"_cp866,
    "╚══════════════════════════════════════════════════╝"_cp866,
};

static const char* const exit_lines[5] = {
    "╔══════════════════════════════════════════════════════════╗"_cp866,
    "║                                                          ║"_cp866,
    "║ З А К О Н Ч И Т Ь   Р Е Д А К Т И Р О В А Н И Е  ? (Д/Н) ║"_cp866,
    "║                                                          ║"_cp866,
    "╚══════════════════════════════════════════════════════════╝"_cp866,
};

// Whether page 0 outside x1..x2, y1..y2 is as in the snapshot.
static testing::AssertionResult unchanged_outside(const page_bytes& before, int x1, int y1, int x2, int y2)
{
    page_bytes now = snapshot(0);
    for (int y = 0; y < screen_height; y++)
        for (int x = 0; x < screen_width; x++) {
            if (x >= x1 && x <= x2 && y >= y1 && y <= y2) continue;
            if (!same_area(before, now, x, y, x, y))
                return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") changed";
        }
    return testing::AssertionSuccess();
}

// ---- The edit box ------------------------------------------------------------------------

struct placement_case {
    int column, row, top;
    int r; // the box's top line
};

const placement_case placement_cases[] = {
    {0, 0, 0, 170},  {0, 4, 0, 170},  {0, 5, 0, 50},   {1, 9, 0, 50},
    {1, 14, 10, 170}, {2, 25, 20, 50}, {3, 16, 7, 50},  {3, 11, 7, 170},
};

// Everything of the shown box: box, shadow, seven lines, input field, and
// page 0's own picture in the cells' pixels that box and shadow leave free.
static testing::AssertionResult edit_box_shown(const page_bytes& before, int r)
{
    testing::AssertionResult result = unchanged_outside(before, 112, r, 559, r + 76);
    page_bytes now = snapshot(0);
    if (result && !(same_area(before, now, 112, r, 118, r + 60) && same_area(before, now, 112, r + 61, 134, r + 76) &&
                    same_area(before, now, 541, r, 559, r + 15) && same_area(before, now, 557, r + 16, 559, r + 76)))
        result = testing::AssertionFailure() << "the edge cells do not show page 0";
    if (result && !(area_is(0, 135, r + 61, 556, r + 76, 0) && area_is(0, 541, r + 16, 556, r + 76, 0)))
        result = testing::AssertionFailure() << "the shadow is not 135..556, R + 16..R + 76 in colour 0";
    if (result && !(area_is(0, 119, r, 540, r + 1, 7) && area_is(0, 119, r, 120, r + 60, 7) &&
                    area_is(0, 537, r, 540, r + 60, 7) && area_is(0, 119, r + 58, 540, r + 60, 7)))
        result = testing::AssertionFailure() << "the box is not 119..540, R..R + 60 in colour 7";
    for (int i = 0; i < 4 && result; i++) result = text_at(0, 121, r + 2 + 8 * i, edit_lines[i], 0, 7, 536);
    for (int i = 4; i < 7 && result; i++) {
        result = text_at(0, 121, r + 2 + 8 * i, edit_lines[i], 0, 7, 164);
        if (result) result = text_at(0, 121, r + 2 + 8 * i, edit_lines[i], 0, 7, 536, 496);
    }
    if (result && !area_is(0, 165, r + 38, 495, r + 50, 56))
        result = testing::AssertionFailure() << "the input field is not 165..495, R + 38..R + 50 in colour 56";
    return result;
}

TEST(EditBox, ShowsAboveOrBelowTheCurrentRow)
{
    for (const placement_case& c : placement_cases) {
        SCOPED_TRACE("column " + std::to_string(c.column) + " row " + std::to_string(c.row) + " top " +
                     std::to_string(c.top));
        screen_at(c.column, c.row, c.top);
        page_bytes before = snapshot(0);
        EXPECT_THROW(edit_value_dialog(), headless_out_of_keys); // stops where read_number waits
        EXPECT_TRUE(edit_box_shown(before, c.r));
        EXPECT_EQ(headless_active_page(), 0);
        EXPECT_EQ(headless_visual_page(), 0);
    }
}

TEST(EditBox, TypedTextStandsInTheField)
{
    screen_at(0, 7, 0);
    headless_type_text("-1.5е3"_cp866);
    EXPECT_THROW(edit_value_dialog(), headless_out_of_keys);
    EXPECT_TRUE(text_at(0, 182, 91, "-1.5е3"_cp866, 62, 56, 495));
}

TEST(EditBox, ScreenComesBackWhenTheBoxCloses)
{
    for (uint16_t last : {key_enter, key_esc})
        for (const placement_case& c : placement_cases) {
            screen_at(c.column, c.row, c.top);
            page_bytes before = snapshot(0);
            headless_type_text("12.5");
            headless_type({last});
            edit_value_dialog();
            EXPECT_TRUE(snapshot(0) == before) << "column " << c.column << " row " << c.row;
            EXPECT_EQ(headless_active_page(), 0);
            EXPECT_EQ(headless_visual_page(), 0);
            EXPECT_EQ(headless_color(), 62);
            EXPECT_EQ(headless_keys_pending(), 0);
        }
}

// Golden images as the editor shows them: Enter in the loop, the box waiting
// for the first key.
TEST(EditBox, GoldenImages)
{
    screen_at(0, 0, 0);
    parameter_set.initial_data[0] = 2.5;
    headless_type({key_enter});
    EXPECT_THROW(editor_loop(), headless_out_of_keys);
    expect_golden("dialog_edit_at_170");

    screen_at(1, 5, 0);
    parameter_set.boundary_conditions[5] = -1.5e-3;
    headless_type({key_enter});
    headless_type_text("-7.25е1"_cp866);
    EXPECT_THROW(editor_loop(), headless_out_of_keys);
    expect_golden("dialog_edit_at_50");
}

// ---- What each column stores ---------------------------------------------------------------

struct integer_case {
    const char* typed;
    bool refused;     // Enter sounds the bell and the box stays open
    int16_t stored;
};

constexpr bool refused = true;

// Truncated toward zero; a whole part beyond -32768 to 32767 is refused, never
// wrapped into 16 bits (40000 would be -25536), and Esc then leaves the old
// value.
const integer_case integer_cases[] = {
    {"2.9", !refused, 2},          {"-2.9", !refused, -2},       {"-1", !refused, -1},
    {"1E4", !refused, 10000},      {"-0.5", !refused, 0},        {"32767.9", !refused, 32767},
    {"-32768.5", !refused, -32768}, {"1,5", !refused, 1},        {"32767", !refused, 32767},
    {"65535", refused, 112},       {"65536", refused, 112},      {"70000", refused, 112},
    {"40000", refused, 112},       {"-40000", refused, 112},     {"32768", refused, 112},
    {"-32769", refused, 112},      {"123456.789E3", refused, 112},
    {"9223372036854777856", refused, 112}, {"-9223372036854777856", refused, 112},
    {"12345678901234567890", refused, 112}, {"1E19", refused, 112}, {"-1E127", refused, 112},
};

TEST(EditBox, PrintParametersTakeOnlyWhatSixteenBitsHold)
{
    for (const integer_case& c : integer_cases) {
        SCOPED_TRACE(c.typed);
        screen_at(2, 12, 5);
        for (int i = 0; i < 30; i++) parameter_set.print_parameters[i] = static_cast<int16_t>(100 + i);
        headless_type_text(c.typed);
        headless_type({key_enter});
        if (c.refused) headless_type({key_esc});
        edit_value_dialog();
        EXPECT_EQ(headless_bells(), c.refused ? 1 : 0);
        EXPECT_EQ(headless_keys_pending(), 0);
        for (int i = 0; i < 30; i++)
            EXPECT_EQ(parameter_set.print_parameters[i], i == 12 ? c.stored : 100 + i) << "element " << i;
    }
}

// The box of a refused number stays up with the text, so it can be mended.
TEST(EditBox, RefusedIntegerStaysInTheBoxToBeMended)
{
    screen_at(2, 3, 0);
    parameter_set.print_parameters[3] = 9;
    headless_type_text("40000");
    headless_type({key_enter});
    EXPECT_THROW(edit_value_dialog(), headless_out_of_keys);
    EXPECT_EQ(parameter_set.print_parameters[3], 9);
    EXPECT_EQ(headless_bells(), 1);
    EXPECT_STREQ(entry_text, "40000");

    screen_at(2, 3, 0);
    headless_type_text("40000");
    headless_type({key_enter});
    headless_type_text("\b");
    headless_type({key_enter});
    edit_value_dialog();
    EXPECT_EQ(parameter_set.print_parameters[3], 4000);
}

static double* double_column(int column)
{
    if (column == 0) return parameter_set.initial_data;
    if (column == 1) return parameter_set.boundary_conditions;
    return parameter_set.calculation_conditions;
}

TEST(EditBox, DoubleColumnsStoreTheTypedValue)
{
    const struct { int column, row, top; const char* typed; } cases[] = {
        {0, 0, 0, "0.123"}, {0, 59, 50, "-1E-127"}, {1, 33, 30, "3.14159"}, {3, 16, 7, "-"}, {3, 0, 0, "1E127"},
    };
    for (const auto& c : cases) {
        screen_at(c.column, c.row, c.top);
        double* values = double_column(c.column);
        for (int i = 0; i < item_counts[c.column]; i++) values[i] = 1000.0 + i;
        headless_type_text(c.typed);
        headless_type({key_enter});
        edit_value_dialog();
        for (int i = 0; i < item_counts[c.column]; i++) {
            double expected = i == c.row ? convert_number_text(c.typed) : 1000.0 + i;
            EXPECT_EQ(bits(values[i]), bits(expected)) << "column " << c.column << ", typed " << c.typed
                                                       << ", element " << i;
        }
    }
}

TEST(EditBox, EscLeavesEveryColumnsElementAsItWas)
{
    const double doubles[] = {
        std::bit_cast<double>(uint64_t{0x7FF80000DEADBEEF}), -0.0, std::numeric_limits<double>::denorm_min(),
        -std::numeric_limits<double>::infinity(), 0.1230000000000000121, -1e300,
    };
    const int16_t integers[] = {-1, -32768, 32767, 0, 12345, -5};
    for (int column = 0; column < 4; column++)
        for (int k = 0; k < 6; k++) {
            screen_at(column, 3, 0);
            if (column == 2)
                parameter_set.print_parameters[3] = integers[k];
            else
                double_column(column)[3] = doubles[k];
            headless_type_text("99.5E1");
            headless_type({key_esc});
            edit_value_dialog();
            if (column == 2)
                EXPECT_EQ(parameter_set.print_parameters[3], integers[k]);
            else
                EXPECT_EQ(bits(double_column(column)[3]), bits(doubles[k])) << "column " << column;
        }
}

// ---- The exit box --------------------------------------------------------------------------

static testing::AssertionResult question_box_shown(const page_bytes& before, const char* const lines[5])
{
    testing::AssertionResult result = unchanged_outside(before, 88, 105, 607, 166);
    page_bytes now = snapshot(0);
    if (result && !(same_area(before, now, 88, 105, 89, 150) && same_area(before, now, 88, 151, 105, 166) &&
                    same_area(before, now, 585, 105, 607, 120) && same_area(before, now, 601, 121, 607, 166)))
        result = testing::AssertionFailure() << "the edge cells do not show page 0";
    if (result && !(area_is(0, 106, 151, 600, 166, 0) && area_is(0, 585, 121, 600, 166, 0)))
        result = testing::AssertionFailure() << "the shadow is not 106..600, 121..166 in colour 0";
    if (result && !(area_is(0, 90, 105, 584, 107, 7) && area_is(0, 90, 105, 95, 150, 7) &&
                    area_is(0, 576, 105, 584, 150, 7) && area_is(0, 90, 148, 584, 150, 7)))
        result = testing::AssertionFailure() << "the box is not 90..584, 105..150 in colour 7";
    for (int i = 0; i < 5 && result; i++) result = text_at(0, 96, 108 + 8 * i, lines[i], 0, 7, 575);
    return result;
}

static testing::AssertionResult exit_box_shown(const page_bytes& before)
{
    return question_box_shown(before, exit_lines);
}

TEST(ExitBox, ShowsWhileItWaitsForTheAnswer)
{
    screen_at(1, 6, 2);
    setvisualpage(1);
    page_bytes before = snapshot(0);
    EXPECT_THROW(confirm_exit_dialog(), headless_out_of_keys);
    EXPECT_TRUE(exit_box_shown(before));
    EXPECT_EQ(headless_visual_page(), 0);
}

TEST(ExitBox, GoldenImage)
{
    screen_at(0, 0, 0);
    headless_type({key_esc});
    EXPECT_THROW(editor_loop(), headless_out_of_keys);
    expect_golden("dialog_confirm");
}

struct answer_case {
    uint16_t key; // BIOS code: scan code x 256 + character
    bool yes;
};

const answer_case answer_cases[] = {
    // The seven yes characters, with their scan codes in a Latin and a Russian
    // layout, and with none: only the character byte counts.
    {0x2044, true},  {0x2064, true},  {0x1559, true},  {0x1579, true},
    {0x2600 | static_cast<uint8_t>("Д"_cp866[0]), true},
    {0x2600 | static_cast<uint8_t>("д"_cp866[0]), true},
    {0x1F00 | static_cast<uint8_t>("ы"_cp866[0]), true},
    {0x0044, true},  {0xFF79, true},
    // Everything else is no: Ы, Н, н, N, n, Enter, Esc, a key without a
    // character whose scan code is that of D, and scan codes that look like yes.
    {0x1F00 | static_cast<uint8_t>("Ы"_cp866[0]), false},
    {0x1500 | static_cast<uint8_t>("Н"_cp866[0]), false},
    {0x1500 | static_cast<uint8_t>("н"_cp866[0]), false},
    {0x314E, false}, {0x316E, false}, {key_enter, false}, {key_esc, false},
    {0x2000, false}, {0x4400, false}, {0x4461, false}, {0x5900, false}, {0x0000, false},
};

TEST(ExitBox, AnswersByTheCharacterByte)
{
    for (const answer_case& c : answer_cases) {
        screen_at(3, 2, 0);
        page_bytes before = snapshot(0);
        headless_type({c.key});
        EXPECT_EQ(confirm_exit_dialog(), c.yes) << std::hex << "key 0x" << c.key;
        EXPECT_TRUE(snapshot(0) == before) << std::hex << "key 0x" << c.key << ": the screen is not back";
        EXPECT_EQ(headless_keys_pending(), 0) << "the answer is taken";
        EXPECT_EQ(headless_active_page(), 0);
        EXPECT_EQ(headless_visual_page(), 0);
        EXPECT_EQ(headless_color(), 62);
    }
}

// ---- The box for a file another program holds -------------------------------------------

// A UTF-8 text of the tests as CP866.
static std::string cp866_of(const std::string& text)
{
    std::string out;
    for (std::size_t at = 0; at < text.size();)
        out += static_cast<char>(cp866_from_unicode(static_cast<char32_t>(utf8_next(text.data(), text.size(), &at))));
    return out;
}

// The held box's lines with the name line given.
static void held_lines(const char* name_line, const char* lines[5])
{
    lines[0] = "╔══════════════════════════════════════════════════════════╗"_cp866;
    lines[1] = "║        ФАЙЛ ЗАНЯТ ДРУГОЙ ПРОГРАММОЙ; ЗАКРОЙТЕ ЕЁ         ║"_cp866;
    lines[2] = name_line;
    lines[3] = "║         П О В Т О Р И Т Ь   З А П И С Ь  ? (Д/Н)         ║"_cp866;
    lines[4] = "╚══════════════════════════════════════════════════════════╝"_cp866;
}

// The name centred between the frame's blanks, or its last 53 characters
// behind "..." where all 56 places would not hold it.
TEST(HeldBox, NamesTheFileCentredOrItsEnd)
{
    const std::string n56(56, 'b'), n57 = "A" + std::string(55, 'b') + "Z";
    const struct {
        std::string name; // CP866
        std::string line; // what the box's third line shows
    } cases[] = {
        {"data.dat", "║" + std::string(25, ' ') + "data.dat" + std::string(25, ' ') + "║"},
        {"сталь.dat", "║" + std::string(24, ' ') + "сталь.dat" + std::string(25, ' ') + "║"},
        {n56, "║ " + n56 + " ║"},
        {n57, "║ ..." + n57.substr(4) + " ║"},
        {std::string(5000, 'c') + "END", "║ ..." + std::string(50, 'c') + "END ║"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.size());
        std::string name_866 = cp866_of(c.name), line_866 = cp866_of(c.line);
        ASSERT_EQ(line_866.size(), 60u);
        screen_at(2, 4, 0);
        page_bytes before = snapshot(0);
        EXPECT_THROW(retry_save_dialog(name_866.c_str()), headless_out_of_keys);
        const char* lines[5];
        held_lines(line_866.c_str(), lines);
        EXPECT_TRUE(question_box_shown(before, lines));
    }
}

TEST(HeldBox, GoldenImage)
{
    screen_at(0, 0, 0);
    EXPECT_THROW(retry_save_dialog("data.dat"), headless_out_of_keys);
    expect_golden("dialog_held");
}

// Answered as the exit box, and the screen put back after either answer.
TEST(HeldBox, AnswersAsTheExitBox)
{
    for (const answer_case& c : answer_cases) {
        screen_at(1, 2, 0);
        page_bytes before = snapshot(0);
        headless_type({c.key});
        EXPECT_EQ(retry_save_dialog("data.dat"), c.yes) << std::hex << "key 0x" << c.key;
        EXPECT_TRUE(snapshot(0) == before) << std::hex << "key 0x" << c.key << ": the screen is not back";
        EXPECT_EQ(headless_keys_pending(), 0);
        EXPECT_EQ(headless_color(), 62);
    }
}

