// The number field of the edit box: the conversion's bits (known texts, the
// powers of ten, the software arithmetic against the coprocessor's), and the
// key filter, echo, pen positions and Esc driven by scripted keys.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "machine/cp866.h"
#include "machine/events.h"
#include "machine/extended_float.h"
#include "data/typed_number.h"
#include "editor/number_entry.h"
#include "machine/key_translation.h"
#include "machine/keys.h"
#include "machine/graphics.h"
#include "machine/headless/headless.h"
#include "support/headless_machine.h"
#include "screen/layout.h"
#include "support/bits.h"
#include "support/screen_check.h"

static std::string printed(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.20g", v);
    return text;
}

// Runs a check once on the software arithmetic and, where long double is the
// x87 format, once on the coprocessor's.
template <typename Check>
static void on_both_paths(Check check)
{
    bool saved = extended_in_software;
    for (int software = long_double_is_x87 ? 0 : 1; software <= 1; software++) {
        extended_in_software = software == 1;
        SCOPED_TRACE(software == 1 ? "software arithmetic" : "x87 arithmetic");
        check();
    }
    extended_in_software = saved;
}

// ---- Conversion ------------------------------------------------------------------------

struct printed_case {
    const char* text;
    const char* result; // "%.20g" of the converted double; "-0" is negative zero
};

const printed_case printed_cases[] = {
    // Texts the filter lets through that have no digits, or only zeros.
    {"-", "-0"},          {".", "0"},            {"-.", "-0"},       {"-0", "-0"},
    {"0.000", "0"},       {"-E5", "-0"},         {".E5", "0"},       {"-0E-5", "-0"},
    // An exponent that is empty, zero or only a sign leaves the mantissa alone.
    {"1E", "1"},          {"1E-", "1"},          {"1E0", "1"},       {"1E-000", "1"},
    // Exact ones.
    {"123", "123"},       {"-45.5", "-45.5"},    {"2.5E2", "250"},   {"-12.75E-1", "-1.2749999999999999112"},
    {"1E007", "10000000"}, {"007", "7"},         {"-.5", "-0.5"},    {"9007199254740993", "9007199254740992"},
    // Each fraction digit divided on its own: one unit above the nearest double.
    {"0.123", "0.1230000000000000121"},
    {"3.14159", "3.1415900000000003267"},
    // The quotient is added unrounded; rounding it to double first gives ...99803.
    {"0.49528", "0.49528000000000005354"},
    // Integer digits rounded at every store; in plain double arithmetic ...79642e+20,
    // and kept in the register between steps ...73907e+21.
    {"485948075592004871830", "4.8594807559200492749e+20"},
    {"1114893643900847453783", "1.1148936439008475218e+21"},
    // Powers of ten built by rounded multiplications.
    {"53213E72", "5.3213000000000004232e+76"},
    {"1E127", "1.0000000000000005562e+127"},
    {"1E-127", "9.9999999999999941335e-128"},
    // The largest and smallest magnitudes 37 characters can reach.
    {"-99999999999999999999999999999999E127", "-1.0000000000000005138e+159"},
    {".0000000000000000000000000000001E-127", "9.9999999999999945797e-159"},
};

TEST(NumberConversion, TextsGiveTheirDoubles)
{
    on_both_paths([] {
        for (const printed_case& c : printed_cases)
            EXPECT_EQ(printed(convert_number_text(c.text)), c.result) << "text " << c.text;
    });
}

TEST(NumberConversion, ResultsNamedByTheirArithmetic)
{
    on_both_paths([] {
        EXPECT_EQ(bits(convert_number_text("1.5E-3")), bits(1.5 / 1000));
        EXPECT_EQ(bits(convert_number_text("1E127")), bits(power_of_ten(127)));
        EXPECT_EQ(bits(convert_number_text("-4E-22")), bits(-(4 / 1e22)));
        // The nearest doubles differ: the conversion is not the library's.
        EXPECT_NE(bits(convert_number_text("0.123")), bits(std::strtod("0.123", nullptr)));
        EXPECT_EQ(printed(std::strtod("0.123", nullptr)), "0.12299999999999999822");
    });
}

TEST(PowerOfTen, CountsOfMultiplications)
{
    on_both_paths([] {
        for (int16_t n : {int16_t{0}, int16_t{-1}, int16_t{-127}, int16_t{-32768}})
            EXPECT_EQ(bits(power_of_ten(n)), bits(1.0)) << "n " << n;
        // A double times 10 is exact in the register, so one rounding to double
        // per step is what a double multiplication gives.
        double expected = 1.0;
        for (int16_t n = 1; n <= 127; n++) {
            expected *= 10.0;
            ASSERT_EQ(bits(power_of_ten(n)), bits(expected)) << "n " << n;
            if (n <= 22) {
                std::string exact = "1e" + std::to_string(n);
                EXPECT_EQ(power_of_ten(n), std::strtod(exact.c_str(), nullptr)) << "n " << n;
            }
        }
        EXPECT_NE(power_of_ten(127), 1e127); // rounded 105 times on the way
    });
}

// A text of the form the filter lets through: sign, digits with at most one
// point, then maybe E, a sign and an exponent up to 127; at most 37 characters.
static std::string generated_text(std::mt19937_64& random)
{
    auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    auto digit = [&] { return static_cast<char>('0' + random() % 10); };
    std::string text;
    if (chance(30)) text += '-';
    int integer_digits = static_cast<int>(random() % 24);
    for (int k = 0; k < integer_digits; k++) text += digit();
    if (chance(60)) {
        text += '.';
        int fraction_digits = static_cast<int>(random() % 30);
        for (int k = 0; k < fraction_digits && text.size() < 37; k++) text += digit();
    }
    if (text.size() > 30) text.resize(30);
    if (!text.empty() && chance(50)) {
        text += 'E';
        if (chance(50)) text += '-';
        text += std::to_string(random() % 128);
    }
    if (text.size() > 37) text.resize(37);
    return text;
}

TEST(NumberConversion, SoftwareArithmeticGivesTheCoprocessorsBits)
{
    if (!long_double_is_x87) GTEST_SKIP() << "long double is not the x87 format here";
    std::mt19937_64 random(1987);
    bool saved = extended_in_software;
    long differing = 0;
    for (int n = 0; n < 200000; n++) {
        std::string text = generated_text(random);
        extended_in_software = false;
        double hardware = convert_number_text(text.c_str());
        extended_in_software = true;
        double software = convert_number_text(text.c_str());
        if (bits(hardware) != bits(software) && differing++ < 10)
            ADD_FAILURE() << text << ": x87 " << printed(hardware) << ", software " << printed(software);
        ASSERT_TRUE(std::isfinite(hardware)) << text;
    }
    extended_in_software = saved;
    EXPECT_EQ(differing, 0);
}

// A value's typed form is a text the field takes and converts back bit for
// bit: the short text a person typed where that is what made the value, and
// none where no text of 37 characters reaches it.
TEST(TypedForm, ConvertsBackBitForBit)
{
    const struct {
        double value;
        const char* text; // the form expected, or nullptr: none
    } cases[] = {
        {convert_number_text("0.42"), "0.42"},
        {convert_number_text(".0292"), "0.0292"},
        {convert_number_text("3.14159"), "3.14159"},
        {0.41999999999999998446, "42E-2"}, // the nearest double, which typing 0.42 does not give
        {250, "250"},
        {-0.0, "-0"},
        {0.0, "0"},
        {convert_number_text("1E-100"), "1E-100"},
        {1e-100, "10000000000000006E-116"},   // far from 1: another power of ten's drift
        {-1.7976931348623157e100, "-1797693134862315E85"},
        {std::numeric_limits<double>::infinity(), nullptr},
        {std::nan(""), nullptr},
        {1e300, nullptr},                     // beyond an exponent of 127 and 37 characters
        {5e-324, nullptr},
    };
    on_both_paths([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(printed(c.value));
            char text[40];
            bool found = typed_form(c.value, text);
            ASSERT_EQ(c.text != nullptr, found);
            if (!found) continue;
            EXPECT_STREQ(c.text, text);
            EXPECT_EQ(bits(c.value), bits(convert_number_text(text)));
        }
    });
}

// Texts as people type them: up to 15 significant digits, exponents up to 30.
static bool as_people_type(const std::string& text)
{
    size_t e = text.find('E');
    std::string mantissa = text.substr(0, e);
    int digits = 0;
    bool leading = true;
    for (char c : mantissa) {
        if (c == '0' && leading) continue;
        if (c >= '0' && c <= '9') {
            leading = false;
            digits++;
        }
    }
    int exponent = e == std::string::npos ? 0 : std::atoi(text.c_str() + e + (text[e + 1] == '-' ? 2 : 1));
    return digits <= 15 && exponent <= 30;
}

TEST(TypedForm, EveryValueTypedAsPeopleTypeHasOne)
{
    std::mt19937_64 random(2026);
    int tried = 0;
    for (int n = 0; n < 100000; n++) {
        std::string typed = generated_text(random);
        if (!as_people_type(typed)) continue;
        tried++;
        double value = convert_number_text(typed.c_str());
        char text[40];
        ASSERT_TRUE(typed_form(value, text)) << typed;
        ASSERT_EQ(bits(value), bits(convert_number_text(text))) << typed << " gave " << text;
        ASSERT_LE(std::strlen(text), 37u);
    }
    EXPECT_GT(tried, 10000);
}

// ---- Key entry -------------------------------------------------------------------------

// The edit box's input field, drawn the same on both pages; read_number types
// into page 0, and page 1 gets what page 0 should look like afterwards.
class NumberEntry : public testing::Test {
protected:
    void SetUp() override { place_cursor(0, 0, 0); }

    void place_cursor(int column, int row, int top)
    {
        headless_reset();
        reset_cursor();
        current_column = static_cast<int8_t>(column);
        column_state[column].row = static_cast<int8_t>(row);
        column_state[column].top = static_cast<int8_t>(top);
        int16_t driver = 3, mode = 1;
        initgraph(&driver, &mode, " ");
        for (int page = 1; page >= 0; page--) {
            setactivepage(static_cast<int16_t>(page));
            setfillstyle(1, 7);
            bar(0, 0, 639, 349);
            setfillstyle(1, 56);
            bar(165, 88, 495, 100);
            bar(165, 208, 495, 220);
        }
        setcolor(15);
        setfillstyle(1, 3);
    }

    // Page 0 against page 1 with the text shown drawn at (182, y) in colour 62.
    testing::AssertionResult field_shows(const char* text, int y)
    {
        setactivepage(1);
        setcolor(62);
        outtextxy(182, static_cast<int16_t>(y), text);
        setactivepage(0);
        if (std::memcmp(video_page(0), video_page(1), sizeof(video_cell) * page_cells) == 0)
            return testing::AssertionSuccess();
        for (int ly = 0; ly < screen_height; ly++)
            for (int x = 0; x < screen_width; x++)
                if (pixel(0, x, ly) != pixel(1, x, ly))
                    return testing::AssertionFailure() << "pixel (" << x << ", " << ly << ") is "
                                                       << pixel(0, x, ly) << ", not " << pixel(1, x, ly);
        return testing::AssertionFailure() << "the spare cell differs";
    }
};

struct typing_case {
    const char* keys;   // CP866 characters, each its own key; \b is Backspace
    const char* shown;  // what the field shows afterwards
    const char* stored; // what the buffer holds
};

const typing_case typing_cases[] = {
    {"123",                "123",                "123"},
    {"-1.5E-3",            "-1.5E-3",            "-1.5E-3"},
    // The exponent letters: never first, stored as E, shown as typed.
    {"E5",                 "5",                  "5"},
    {"e5",                 "5",                  "5"},
    {"Е5"_cp866,           "5",                  "5"},
    {"е5"_cp866,           "5",                  "5"},
    {"1e5",                "1e5",                "1E5"},
    {"1Е-5"_cp866,         "1Е-5"_cp866,         "1E-5"},
    {"1е5"_cp866,          "1е5"_cp866,          "1E5"},
    {"-е5"_cp866,          "-е5"_cp866,          "-E5"},
    // A second point, a second E, a point after E, a minus out of place.
    {"1.2.3",              "1.23",               "1.23"},
    {"1E2E3",              "1E23",               "1E23"},
    {"1E2e3",              "1E23",               "1E23"},
    {"1E2.5",              "1E25",               "1E25"},
    {"1-2",                "12",                 "12"},
    {"--1",                "-1",                 "-1"},
    {"1E--2",              "1E-2",               "1E-2"},
    {"1E2-",               "1E2",                "1E2"},
    {".-",                 ".",                  "."},
    // Anything else is ignored without a mark.
    {"+1 /x5Ы9"_cp866,     "159",                "159"},
    // A comma is the decimal point, shown and kept as one.
    {"1,5",                "1.5",                "1.5"},
    {",5",                 ".5",                 ".5"},
    {"-1,5e-3",            "-1.5e-3",            "-1.5E-3"},
    {"1,2,3",              "1.23",               "1.23"},
    {"1.2,3",              "1.23",               "1.23"},
    {"1,2.3",              "1.23",               "1.23"},
    {"1E2,5",              "1E25",               "1E25"},
    {"1,\b,5",             "1.5",                "1.5"},
    {"1\x1A\t\n2",         "12",                 "12"},
    // Backspace: nothing on an empty field; over E or the point frees it again.
    {"\b\b5",              "5",                  "5"},
    {"12\b3",              "13",                 "13"},
    {"1E\b.5",             "1.5",                "1.5"},
    {"1e5\b\b.5",          "1.5",                "1.5"},
    {"1.\b.5",             "1.5",                "1.5"},
    {"1.5\b\bE2",          "1E2",                "1E2"},
    {"1E-\b\b2",           "12",                 "12"},
    {"-\b-5",              "-5",                 "-5"},
    // Exponent digits that would pass 127 are refused.
    {"1E127",              "1E127",              "1E127"},
    {"1E128",              "1E12",               "1E12"},
    {"1E1279",             "1E127",              "1E127"},
    {"1E-0130",            "1E-013",             "1E-013"},
    {"1E99",               "1E99",               "1E99"},
    {"1E12\b8",            "1E18",               "1E18"},
    {"1E200",              "1E20",               "1E20"},
    // Enter on an empty field does nothing.
    {"\r\r7",              "7",                  "7"},
};

TEST_F(NumberEntry, KeysBecomeTheFieldAndTheText)
{
    for (const typing_case& c : typing_cases) {
        SetUp();
        headless_type_text(c.keys);
        headless_type({key_enter});
        double result = read_number(-2.0);
        EXPECT_STREQ(entry_text, c.stored) << "keys " << c.keys;
        EXPECT_EQ(bits(result), bits(convert_number_text(c.stored))) << "keys " << c.keys;
        EXPECT_TRUE(field_shows(c.shown, 211)) << "keys " << c.keys;
        EXPECT_EQ(headless_keys_pending(), 0) << "keys " << c.keys;
    }
}

TEST_F(NumberEntry, EnterWithNothingTypedKeepsWaiting)
{
    headless_type_text("\r\b\rE\r");
    EXPECT_THROW(read_number(1.0), headless_out_of_keys);
    EXPECT_STREQ(entry_text, "");
    EXPECT_TRUE(field_shows("", 211));
}

TEST_F(NumberEntry, ThirtySevenCharactersFillTheField)
{
    std::string forty = "1234567890123456789012345678901234567890";
    headless_type_text((forty + "E-.").c_str());
    EXPECT_THROW(read_number(0.0), headless_out_of_keys);
    EXPECT_EQ(std::string(entry_text), forty.substr(0, 37));
    EXPECT_TRUE(field_shows(forty.substr(0, 37).c_str(), 211));
    for (int k = 37; k < 40; k++) EXPECT_EQ(entry_text[k], 0);

    // One Backspace makes room for one character, drawn in the 37th cell.
    SetUp();
    headless_type_text((forty + "\b9").c_str());
    headless_type({key_enter});
    double result = read_number(0.0);
    std::string typed = forty.substr(0, 36) + "9";
    EXPECT_EQ(std::string(entry_text), typed);
    EXPECT_EQ(bits(result), bits(convert_number_text(typed.c_str())));
    EXPECT_TRUE(field_shows(typed.c_str(), 211));
    EXPECT_TRUE(text_at(0, 470, 211, "9", 62, 56, 477));
}

TEST_F(NumberEntry, BackspaceClearsOneCellAndAPixelAround)
{
    // The bar is 9 by 9 pixels in the field's colour, whatever was under it.
    setfillstyle(1, 7);
    bar(160, 200, 500, 230);
    setfillstyle(1, 3);
    headless_type_text("8\b");
    EXPECT_THROW(read_number(0.0), headless_out_of_keys);
    EXPECT_TRUE(area_is(0, 182, 211, 190, 219, 56));
    EXPECT_TRUE(area_is(0, 191, 211, 191, 219, 7));
    EXPECT_TRUE(area_is(0, 182, 220, 190, 220, 7));
    EXPECT_TRUE(area_is(0, 181, 211, 181, 219, 7));
    EXPECT_TRUE(area_is(0, 182, 210, 190, 210, 7));
}

struct pen_case {
    int column, row, top;
    int y; // the field's text line
};

const pen_case pen_cases[] = {
    {0, 0, 0, 211},   {0, 4, 0, 211},   {0, 5, 0, 91},   {0, 9, 0, 91},
    {1, 14, 10, 211}, {1, 15, 10, 91},  {2, 29, 20, 91}, {3, 7, 7, 211},
};

TEST_F(NumberEntry, TextLineFollowsTheCurrentRow)
{
    for (const pen_case& c : pen_cases) {
        place_cursor(c.column, c.row, c.top);
        headless_type_text("-8.");
        headless_type({key_enter});
        EXPECT_EQ(bits(read_number(5.0)), bits(-8.0));
        EXPECT_TRUE(field_shows("-8.", c.y)) << "column " << c.column << " row " << c.row << " top " << c.top;
    }
}

TEST_F(NumberEntry, KeysOfTwoBytesArriveAsTwoCharacters)
{
    // Up gives 0 and 'H', both ignored; Alt-X gives 0 and 0x2D, a minus sign;
    // Alt-B gives 0 and 0x30, a zero digit.
    headless_type({key_up});
    headless_type({0x2D00});
    headless_type({0x3000});
    headless_type_text("5");
    headless_type({0x5300});
    headless_type({key_enter});
    EXPECT_EQ(printed(read_number(1.0)), "-5");
    EXPECT_STREQ(entry_text, "-05");
    EXPECT_TRUE(field_shows("-05", 211));
}

// The filter looks at the key's character, not its key: the point and the
// comma of either layout and of the keypad are the decimal point, the
// Russian letters on the Latin layout's comma and point keys are letters.
TEST_F(NumberEntry, DecimalKeysOfBothLayouts)
{
    constexpr int comma = 0x36, point = 0x37, slash = 0x38, keypad_point = 0x63; // USB HID usages
    const struct {
        const char* what;
        int usage, modifiers;
        const char* text; // the layout's
        const char* stored;
    } cases[] = {
        {"Latin point", point, 0, ".", "1.5"},
        {"Latin comma", comma, 0, ",", "1.5"},
        {"Russian point, the / key", slash, 0, ".", "1.5"},
        {"Russian comma, Shift and the / key", slash, key_shift, ",", "1.5"},
        {"keypad point", keypad_point, 0, ".", "1.5"},
        {"keypad point of a comma country", keypad_point, 0, ",", "1.5"},
        {"Russian б on the Latin comma's key", comma, 0, "б", "15"},
        {"Russian ю on the Latin point's key", point, 0, "ю", "15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        uint16_t code = bios_key_code(c.usage, c.modifiers, c.text);
        ASSERT_NE(code, 0);
        headless_type({0x0231, code, 0x0635, key_enter});
        EXPECT_EQ(bits(read_number(0.0)), bits(convert_number_text(c.stored)));
        EXPECT_STREQ(entry_text, c.stored);
        EXPECT_TRUE(field_shows(c.stored, 211));
    }
}

// The 16-bit column's field: a value whose whole part it cannot hold is
// refused on Enter with the bell, the text left to be mended; the whole part
// is what is stored, so 32767.9 and -32768.9 fit.
TEST_F(NumberEntry, WholePartBeyondTheRangeIsRefusedWithTheBell)
{
    const struct {
        const char* keys;   // then Enter
        int bells;
        const char* mended; // keys after the bells, then Enter; nullptr: none
        const char* stored;
    } cases[] = {
        {"40000", 1, "\b", "4000"},
        {"-40000", 1, "\b", "-4000"},
        {"32768", 1, "\b\b7", "3277"},
        {"-32769", 1, "\b8", "-32768"},
        {"1E5", 1, "\b4", "1E4"},
        {"99999999999999999999", 1, "\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b", "9999"},
        {"32767", 0, nullptr, "32767"},
        {"-32768", 0, nullptr, "-32768"},
        {"32767,9", 0, nullptr, "32767.9"},
        {"-32768.9", 0, nullptr, "-32768.9"},
        {"-", 0, nullptr, "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        SetUp();
        headless_type_text(c.keys);
        headless_type({key_enter});
        if (c.mended != nullptr) {
            headless_type({key_enter}); // again: still refused
            headless_type_text(c.mended);
            headless_type({key_enter});
        }
        double result = read_number_within(65535.0, INT16_MIN, INT16_MAX);
        EXPECT_EQ(headless_bells(), 2 * c.bells);
        EXPECT_STREQ(entry_text, c.stored);
        EXPECT_EQ(bits(result), bits(convert_number_text(c.stored)));
        EXPECT_TRUE(field_shows(c.stored, 211));
        EXPECT_EQ(headless_keys_pending(), 0);
    }
}

// While the text is beyond the range the field stays open: Esc still gives
// the old value back, and the window's close keeps the old value too.
TEST_F(NumberEntry, RefusedWholePartLeavesTheOldValue)
{
    headless_type_text("40000");
    headless_type({key_enter, key_esc});
    EXPECT_EQ(bits(read_number_within(65535.0, INT16_MIN, INT16_MAX)), bits(65535.0));
    EXPECT_EQ(headless_bells(), 1);

    SetUp();
    headless_type_text("-40000");
    headless_type({key_close});
    EXPECT_EQ(bits(read_number_within(7.0, INT16_MIN, INT16_MAX)), bits(7.0));
    EXPECT_TRUE(closed_while_typing);
    EXPECT_EQ(headless_bells(), 1);

    // Any double fits the other columns' field.
    SetUp();
    headless_type_text("40000");
    headless_type({key_enter});
    EXPECT_EQ(read_number(0.0), 40000.0);
    EXPECT_EQ(headless_bells(), 0);
}

TEST_F(NumberEntry, TypedValueComesBackWithItsBits)
{
    headless_type_text("0.123");
    headless_type({key_enter});
    EXPECT_EQ(printed(read_number(9.0)), "0.1230000000000000121");
    EXPECT_EQ(headless_color(), 62);
    EXPECT_EQ(headless_fill_color(), 56);
    EXPECT_EQ(headless_active_page(), 0);
}

TEST_F(NumberEntry, EscGivesBackTheOldValueBitForBit)
{
    const double olds[] = {
        0.0, -0.0, 1.5, -1e300, std::numeric_limits<double>::denorm_min(),
        std::bit_cast<double>(uint64_t{0x7FF4000000000123}), -std::numeric_limits<double>::infinity(),
    };
    const char* typed[] = {"", "123", "-1.5E-3", "\b\b", "1E\b"};
    for (double old : olds)
        for (const char* keys : typed) {
            SetUp();
            headless_type_text(keys);
            headless_type({key_esc});
            headless_type_text("7");
            EXPECT_EQ(bits(read_number(old)), bits(old)) << "old " << printed(old) << ", keys " << keys;
            EXPECT_EQ(headless_keys_pending(), 1) << "Esc ends the entry at once";
            EXPECT_EQ(headless_color(), 62);
            EXPECT_EQ(headless_fill_color(), 56);
        }
}

TEST_F(NumberEntry, EachEntryStartsEmpty)
{
    headless_type_text("1.E5");
    headless_type({key_esc});
    read_number(0.0);
    SetUp();
    headless_type_text(".5E-1");
    headless_type({key_enter});
    EXPECT_EQ(bits(read_number(0.0)), bits(convert_number_text(".5E-1")));
    EXPECT_STREQ(entry_text, ".5E-1");
}

// ---- Paste ----------------------------------------------------------------------------------

struct paste_case {
    const char* clipboard;                    // UTF-8, as a spreadsheet or a program copied it
    const char* typed_before;                 // CP866 keys typed before the paste
    const char* stored;                       // the entry afterwards; "" when nothing was pasted
};

const std::string fifty_digits(50, '7');

const paste_case paste_cases[] = {
    // A Russian locale's numbers: spaces between groups, a decimal comma, U+2212.
    {"1 234,5",                          "",     "1234.5"},
    {"1\u00A0234,5",                     "",     "1234.5"},
    {"1\u202F234\u202F567,25",           "",     "1234567.25"},
    {"12\u2009345",                      "",     "12345"},
    {"\u22122,5",                        "",     "-2.5"},
    {"  -0,001\r\n",                     "",     "-0.001"},
    {"1,5E+03",                          "",     "1.5E03"},
    {"1,5е-3",                           "",     "1.5E-3"},
    {"2,5e\u22122",                      "",     "2.5E-2"},
    {"+7",                               "",     "7"},
    {"3.25",                             "",     "3.25"},
    {",5",                               "",     ".5"},
    {"0,1000000000000000055511151231257827", "", "0.1000000000000000055511151231257827"},
    // Through the filter, after what was typed, as keys would go.
    {"2,5",                              "-",    "-2.5"},
    {"\u22125",                          "1",    "15"},
    {"2,5",                              "1.5",  "1.525"},
    {"1E300",                            "",     "1E30"},
    {fifty_digits.c_str(),               "",     "7777777777777777777777777777777777777"},
    // No number: nothing pasted.
    {"abc",                              "",     ""},
    {"12 кг",                            "",     ""},
    {"1,2,3",                            "",     ""},
    {"1.234,5",                          "",     ""},
    {"1  234",                           "",     ""},
    {"12\t34",                           "",     ""},
    {"12\n34",                           "",     ""},
    {"- 5",                              "",     ""},
    {"\u2212",                           "",     ""},
    {"1e",                               "",     ""},
    {"",                                 "",     ""},
    {"   ",                              "",     ""},
    {"+INF",                             "",     ""},
    {"\xFF""12",                         "",     ""},
    {"12",                               "3",    "312"},
};

// A paste is the number's keys typed: the entry's text and the value's bits
// are those of typing it, and a text that is no number leaves the field as it was.
TEST_F(NumberEntry, PasteTypesANumberThroughTheFilter)
{
    for (bool primary : {false, true})
        for (const paste_case& c : paste_cases) {
            SCOPED_TRACE(std::string(primary ? "primary " : "clipboard ") + c.clipboard);
            SetUp();
            headless_set_clipboard(c.clipboard, primary);
            headless_set_clipboard("99", !primary); // the other one is not taken
            headless_type_text(c.typed_before);
            headless_paste(primary);
            headless_type({key_esc});
            double old = -2.0;
            double cancelled = read_number(old);
            EXPECT_EQ(bits(cancelled), bits(old));
            std::string expected = std::string(c.stored).empty() ? c.typed_before : c.stored;
            EXPECT_EQ(std::string(entry_text), expected);

            SetUp();
            headless_set_clipboard(c.clipboard, primary);
            headless_type_text(c.typed_before);
            headless_paste(primary);
            headless_type({key_enter});
            if (expected.empty()) {
                EXPECT_THROW(read_number(old), headless_out_of_keys) << "Enter on an empty field waits";
                continue;
            }
            double pasted = read_number(old);
            EXPECT_TRUE(field_shows(expected.c_str(), 211));
            SetUp();
            headless_type_text(expected.c_str());
            headless_type({key_enter});
            EXPECT_EQ(bits(pasted), bits(read_number(old))) << "the bits of the keys typed";
        }
}

TEST_F(NumberEntry, PastedNumbersHaveTheirValues)
{
    struct Case {
        const char* clipboard;
        double value;
    } cases[] = {{"1 234,5", 1234.5}, {"\u22120,25", -0.25}, {"1,5E+03", 1500.0}, {"7 000 000", 7e6}};
    for (const Case& c : cases) {
        SetUp();
        headless_set_clipboard(c.clipboard);
        headless_paste();
        headless_type({key_enter});
        EXPECT_EQ(bits(read_number(0.0)), bits(c.value)) << c.clipboard;
    }
}

// ---- The clipboard's text ---------------------------------------------------------------------

// Every back end hands its clipboard's UTF-8 through one copy into the
// paste's buffer: cut short only at a character's end, never past size.
TEST(ClipboardText, CutAtACharactersEndAndNeverPastTheBuffer)
{
    const struct {
        const char* from;
        int size;
        const char* copied;
    } cases[] = {
        {"abc", 4, "abc"},          {"abcd", 4, "abc"},          {"", 4, ""},
        {"ab\u0416", 5, "ab\u0416"}, {"ab\u0416", 4, "ab"},       {"a\u0416b", 4, "a\u0416"},
        {"\u20AC", 4, "\u20AC"},     {"\u20AC", 3, ""},           {"a\u20AC", 4, "a"},
        {"\U0001F600", 5, "\U0001F600"}, {"\U0001F600", 4, ""},   {"x\U0001F600y", 5, "x"},
        {"abc", 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " into " + std::to_string(c.size));
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        int length = copy_utf8(c.from, buffer, c.size);
        EXPECT_EQ(length, static_cast<int>(std::strlen(c.copied)));
        EXPECT_EQ(std::string(buffer, std::strlen(c.copied) + 1), std::string(c.copied, std::strlen(c.copied) + 1));
        for (int k = c.size; k < static_cast<int>(sizeof buffer); k++) EXPECT_EQ(buffer[k], '#') << "byte " << k;
    }
    char untouched = '#';
    EXPECT_EQ(copy_utf8("abc", &untouched, 0), 0);
    EXPECT_EQ(untouched, '#');
}

// Through the back end: a clipboard longer than the buffer comes cut at a
// character's end, and each character that came is whole.
TEST(ClipboardText, ABackEndsLongTextComesInWholeCharacters)
{
    headless_reset();
    std::string text;
    for (int k = 0; k < 100; k++) text += "\u0416";
    for (int size : {8, 9, 10, 11}) {
        SCOPED_TRACE(size);
        headless_set_clipboard(text);
        char buffer[32];
        std::memset(buffer, '#', sizeof buffer);
        int length = clipboard_text(false, buffer, size);
        EXPECT_EQ(length, (size - 1) / 2 * 2);
        EXPECT_EQ(buffer[length], 0);
        EXPECT_EQ(std::string(buffer, length), text.substr(0, length));
        for (int k = size; k < static_cast<int>(sizeof buffer); k++) EXPECT_EQ(buffer[k], '#') << "byte " << k;
    }
}
