// The data file's number grammar both ways: what one "%lf" or "%u" takes from
// the text and leaves for the next, and the "%.20g"/"%i" lines written, in any
// locale.
#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include "data/number_text.h"
#include "data/parameter_set.h"

namespace {

// The scanning, writing and round-trip tests share these two values. Negating nan_value flips its
// sign bit, and since a NaN never equals itself, these tests compare it through same_double or by
// its text.
const double inf = std::numeric_limits<double>::infinity();
const double nan_value = std::numeric_limits<double>::quiet_NaN();

// A file of its own for each text, named by this process and a count. Not
// tmpfile: under Wine, msvcrt's tmpfile picks its names from a sequence that
// two tests running side by side can both pick, and then share one file.
std::string temporary_name()
{
    // The count tells apart the files of one process and the process id those of programs running
    // side by side, so neither part of the name can be dropped.
    static int count = 0;
    std::string name = "vormix1-number-text-" + std::to_string(getpid()) + "-" + std::to_string(count++) + ".txt";
    return (std::filesystem::temp_directory_path() / name).string();
}

// A text as a data file, read through a number_source.
struct text_file {
    // Declared before file because members are initialised in declaration order and fopen needs
    // the finished name. It is kept for the destructor, which deletes the file by it.
    std::string name;
    FILE* file;
    number_source source;

    // The file is opened in binary mode so that CR and Ctrl-Z reach the scanner as written. Text
    // mode on Windows would translate or stop at them before the code under test saw them.
    explicit text_file(const std::string& text) : name(temporary_name()), file(std::fopen(name.c_str(), "w+b")), source{}
    {
        if (file == nullptr) {
            std::fprintf(stderr, "no temporary file %s could be made\n", name.c_str());
            std::abort();
        }
        std::fwrite(text.data(), 1, text.size(), file);
        // C requires a repositioning call between writing and reading on one stream. This one also
        // puts the first scan at the start of the text.
        std::rewind(file);
        source.file = file;
    }
    ~text_file()
    {
        // The file is closed before it is removed, as Windows does not delete a file that is still
        // open. The object owns both the stream and the file on disk, so tests use it in place and
        // do not copy it.
        std::fclose(file);
        std::remove(name.c_str());
    }

    // What the next conversion would see, CR dropped and cut at Ctrl-Z.
    std::string rest()
    {
        std::string text;
        // Reads through the source and not straight from the FILE, so it starts exactly where the
        // next scan would. It uses the text up, so a test calls it after its last scan.
        for (int c = next_text_byte(&source); c != EOF; c = next_text_byte(&source)) text += static_cast<char>(c);
        return text;
    }
};

uint64_t bits_of(double value)
{
    uint64_t bits;
    // memcpy is the defined way to see a double's bits. Comparing them tells -0.0 from 0.0, which
    // == would call equal.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Same value bit for bit; a NaN matches any NaN of the same sign.
::testing::AssertionResult same_double(double expected, double actual)
{
    // If only the actual value is a NaN, the second branch refuses it, since no number shares a
    // NaN's bits. For two NaNs the payload is ignored and only the sign counts.
    bool same = std::isnan(expected) ? std::isnan(actual) && std::signbit(expected) == std::signbit(actual)
                                     : bits_of(expected) == bits_of(actual);
    if (same) return ::testing::AssertionSuccess();
    char text[160];
    // 17 significant digits tell any two different doubles apart, and the hex shows what they
    // cannot, such as a NaN's payload. The longest message is about 100 characters, so the buffer
    // holds it.
    std::snprintf(text, sizeof text, "expected %.17g (%016llx), got %.17g (%016llx)", expected,
                  static_cast<unsigned long long>(bits_of(expected)), actual,
                  static_cast<unsigned long long>(bits_of(actual)));
    return ::testing::AssertionFailure() << text;
}

// When read is false, the test does not look at value or out_of_range, so their entries in such
// rows are only fillers. The rest is checked either way.
struct double_case {
    std::string text;
    bool read;         // the conversion succeeds
    double value;      // what it reads
    std::string rest;  // what it leaves for the next conversion
    bool out_of_range; // beyond a double's range
};

std::string zeros(int count)
{
    // The parentheses matter: with braces the count would be taken as a character, giving a string
    // of two characters.
    return std::string(count, '0');
}

// 9007199254740993 is 2^53 + 1, halfway between two doubles, and goes to the even one ending in
// 992. A single 1 after 900 more zeros breaks the tie upwards to 994, so the scan may not ignore
// late digits. Near zero, 3e-324 is over half the smallest subnormal and rounds up to it, while
// 2e-324 is under half and becomes an out-of-range zero. Literals such as "\x1A" "5" are split
// because a hex escape would otherwise swallow the following digit.
std::vector<double_case> double_cases()
{
    return {
        // Plain decimal text
        {"2.5", true, 2.5, "", false},
        {"  \t\n-17\n", true, -17, "\n", false},
        {"\v\f100", true, 100, "", false},
        {"1e21", true, 1e21, "", false},
        {"1E-3x", true, 0.001, "x", false},
        {".5", true, 0.5, "", false},
        {"5.", true, 5, "", false},
        {"-.25e+1", true, -2.5, "", false},
        {"+007", true, 7, "", false},
        {"-0", true, -0.0, "", false},
        {"0.1", true, 0.1, "", false},
        {"1.5.5", true, 1.5, ".5", false},
        {"1,5", true, 1, ",5", false},
        {"2.2250738585072011e-308", true, 2.2250738585072011e-308, "", false},
        {"4.9406564584124654e-324", true, 4.9406564584124654e-324, "", false},
        {"1.7976931348623157e308", true, DBL_MAX, "", false},
        // An exponent letter without digits is taken with its number
        {"1e", true, 1, "", false},
        {"1e+", true, 1, "", false},
        {"1E-;", true, 1, ";", false},
        {"1e+x", true, 1, "x", false},
        // Only signed capital INF and NAN
        {"+INF", true, inf, "", false},
        {"-INF", true, -inf, "", false},
        {"+INFINITY", true, inf, "INITY", false},
        {"+NAN", true, nan_value, "", false},
        {"-NAN", true, -nan_value, "", false},
        {"+NAN(1)", true, nan_value, "(1)", false},
        {"INF", false, 0, "INF", false},
        {"inf", false, 0, "inf", false},
        {"+inf", false, 0, "+inf", false},
        {"+IN5", false, 0, "+IN5", false},
        {"-NAX", false, 0, "-NAX", false},
        {"nan(7)", false, 0, "nan(7)", false},
        {"infinity", false, 0, "infinity", false},
        // Hex is not read as hex
        {"0x1p3", true, 0, "x1p3", false},
        {"0X10", true, 0, "X10", false},
        // Failures take only the white space before them
        {"-", false, 0, "-", false},
        {" +", false, 0, "+", false},
        {"\n-x", false, 0, "-x", false},
        {".", false, 0, ".", false},
        {"-.x", false, 0, "-.x", false},
        {"  abc", false, 0, "abc", false},
        {"e5", false, 0, "e5", false},
        {"", false, 0, "", false},
        {"   ", false, 0, "", false},
        // Beyond the range: infinity above, zero below; the nearest double
        // within it
        {"1e400", true, inf, "", true},
        {"-1e400", true, -inf, "", true},
        {"1.8e308", true, inf, "", true},
        {"1e99999999999999999999", true, inf, "", true},
        {"1e-400", true, 0.0, "", true},
        {"-1e-400", true, -0.0, "", true},
        {"2e-324", true, 0.0, "", true},
        {"1e-99999999999999999999", true, 0.0, "", true},
        {"3e-324", true, 4.9406564584124654e-324, "", false},
        {"0e999999", true, 0.0, "", false},
        // CR is dropped wherever it stands; Ctrl-Z ends the text
        {"1\r2", true, 12, "", false},
        {"1\r\n2", true, 1, "\n2", false},
        {"-\r3", true, -3, "", false},
        {"1\x1A" "2", true, 1, "", false},
        {"\x1A" "5", false, 0, "", false},
        // Long texts still give the nearest double
        {"0." + zeros(1000) + "1e1001", true, 1.0, "", false},
        {"1" + zeros(900) + "e-900", true, 1.0, "", false},
        {"9007199254740993", true, 9007199254740992.0, "", false},               // a tie goes to even
        {"9007199254740993" + zeros(900) + "e-900", true, 9007199254740992.0, "", false},
        {"9007199254740993." + zeros(900) + "1", true, 9007199254740994.0, "", false},
        {"9007199254740993" + zeros(900) + "1e-901", true, 9007199254740994.0, "", false},
        {"-" + zeros(2000) + "2.5", true, -2.5, "", false},
    };
}

TEST(ScanDouble, TakesWhatTheGrammarAllowsAndLeavesTheRest)
{
    for (const double_case& c : double_cases()) {
        // Some texts run to thousands of digits, so the trace shows only the first 60 characters.
        SCOPED_TRACE("text \"" + c.text.substr(0, 60) + "\"");
        text_file file(c.text);
        double value = 0;
        // Starts as the opposite of the expected answer, so a successful scan that forgets to set
        // the flag fails in both directions.
        bool out_of_range = !c.out_of_range;
        EXPECT_EQ(c.read, scan_double(&file.source, &value, &out_of_range));
        if (c.read) {
            EXPECT_TRUE(same_double(c.value, value));
            EXPECT_EQ(c.out_of_range, out_of_range);
        } else {
            EXPECT_TRUE(same_double(0.0, value)) << "a failed conversion stores nothing";
        }
        // Checked last, because rest() consumes what remains. It also covers failed scans, which
        // must leave everything after the leading white space in place.
        EXPECT_EQ(c.rest, file.rest());
    }
}

// Unlike in double_case, every field is checked even when read is false, so failing rows must give
// value 0 and out_of_range false.
struct integer_case {
    std::string text;
    bool read;
    int16_t value;
    bool out_of_range; // written outside -32768..32767
    std::string rest;
};

TEST(ScanInteger, SignedDigitsWrappedTo32BitsKeepingTheLow16)
{
    // The values follow from the low 16 bits read as signed: 65531 is 0xFFFB, so -5; 70000 - 65536
    // is 4464; -32769 ends in 0x7FFF, so 32767; 4294967297 is 2^32 + 1, so 1. The long row of
    // nines is a power of ten less one, and that power is a multiple of 2^16, so its low 16 bits
    // are all ones: -1.
    const integer_case cases[] = {
        {"0", true, 0, false, ""},
        {"-5", true, -5, false, ""},
        {"65531", true, -5, true, ""},
        {"70000", true, 4464, true, ""},
        {"65535", true, -1, true, ""},
        {"+7", true, 7, false, ""},
        {"-32768", true, -32768, false, ""},
        {"32767", true, 32767, false, ""},
        {"+32767", true, 32767, false, ""},
        {"-0", true, 0, false, ""},
        {"0000000000000000032767", true, 32767, false, ""},
        {"32768", true, -32768, true, ""},
        {"-32769", true, 32767, true, ""},
        {"4294967297", true, 1, true, ""},
        {"4294967296", true, 0, true, ""},
        {"-65536", true, 0, true, ""},
        {"-4294967295", true, 1, true, ""},
        {"99999999999999999999999", true, -1, true, ""},
        {"  12  ", true, 12, false, "  "},
        {"-\r3", true, -3, false, ""},
        {"1.5", true, 1, false, ".5"},
        {"1e3", true, 1, false, "e3"},
        {"7\x1A" "8", true, 7, false, ""},
        {".5", false, 0, false, ".5"},
        {"-x", false, 0, false, "-x"},
        {" +", false, 0, false, "+"},
        {"+INF", false, 0, false, "+INF"},
        {"", false, 0, false, ""},
        {" \r\n ", false, 0, false, ""},
    };
    for (const integer_case& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        text_file file(c.text);
        int16_t value = 0;
        // Starts as the opposite of the expected flag. Since the check below is unconditional,
        // scan_integer must clear the flag even when it reads nothing, as with ".5".
        bool out_of_range = !c.out_of_range;
        EXPECT_EQ(c.read, scan_integer(&file.source, &value, &out_of_range));
        EXPECT_EQ(c.value, value);
        EXPECT_EQ(c.out_of_range, out_of_range);
        EXPECT_EQ(c.rest, file.rest());
    }
}

// A real number where integers are expected: the integer takes its whole part,
// the integers after it fail on the fraction, and the next double reads it.
TEST(ScanSequence, RealNumberInAnIntegerSlot)
{
    // The scans go through one source in turn: 7, then 1 from "1.5", then two failures at ".5",
    // then 0.5 and 8 as doubles. Only the last CR LF is left, so the final scan fails.
    text_file file("7\r\n1.5\r\n8\r\n");
    int16_t integers[3] = {};
    bool out_of_range = false;
    EXPECT_TRUE(scan_integer(&file.source, &integers[0], &out_of_range));
    EXPECT_TRUE(scan_integer(&file.source, &integers[1], &out_of_range));
    EXPECT_FALSE(scan_integer(&file.source, &integers[2], &out_of_range));
    // The same call again shows that a failed scan uses up nothing: it meets the same point and
    // fails the same way, and the fraction is still there for scan_double.
    EXPECT_FALSE(scan_integer(&file.source, &integers[2], &out_of_range));
    EXPECT_EQ(7, integers[0]);
    EXPECT_EQ(1, integers[1]);
    EXPECT_EQ(0, integers[2]);
    double fraction = 0, next = 0;
    EXPECT_TRUE(scan_double(&file.source, &fraction, &out_of_range));
    EXPECT_TRUE(scan_double(&file.source, &next, &out_of_range));
    EXPECT_EQ(0.5, fraction);
    EXPECT_EQ(8.0, next);
    EXPECT_FALSE(scan_double(&file.source, &next, &out_of_range));
}

TEST(RestIsBlank, WhiteSpaceAndCtrlZOnlyToTheEndOfTheFile)
{
    // Here Ctrl-Z counts as blank but does not end the search, unlike in next_text_byte: "junk"
    // after it makes the rest not blank, though no scan would ever reach it.
    const struct {
        std::string text;
        bool blank;
    } cases[] = {
        {"", true},
        {" \t\r\n\v\f", true},
        {"\x1A", true},
        {"\r\n\x1A \r\n\x1A", true},
        {"x", false},
        {"  5", false},
        {"\x1A" "junk", false},
        {" \x1A \r\n 12", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        text_file file(c.text);
        EXPECT_EQ(c.blank, rest_is_blank(&file.source));
    }
}

std::string double_text(double value)
{
    char text[number_text_size];
    int length = write_double(value, text);
    // The returned length leaves out the terminating zero. EXPECT is used because ASSERT returns
    // without a value and so cannot stand in a function that returns a string.
    EXPECT_EQ(std::strlen(text), static_cast<size_t>(length));
    return text;
}

std::string integer_text(int16_t value)
{
    char text[number_text_size];
    int length = write_integer(value, text);
    EXPECT_EQ(std::strlen(text), static_cast<size_t>(length));
    return text;
}

TEST(WriteDouble, TwentySignificantDigitsAndSignedInfNan)
{
    // With 20 significant digits, %g turns to an exponent once the decimal exponent reaches 20 or
    // drops below -4. So 1e19 is written out and 1e20 is not, and 0.0001 stays fixed while 0.00001
    // does not.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {2.5, "2.5"},
        {100, "100"},
        {1e21, "1e+21"},
        {1e20, "1e+20"},
        {1e19, "10000000000000000000"},
        {0.5, "0.5"},
        {-1.5, "-1.5"},
        {0.0, "0"},
        {-0.0, "-0"},
        {0.0001, "0.00010000000000000000479"},
        {0.00001, "1.0000000000000000818e-05"},
        {4.9406564584124654e-324, "4.9406564584124654418e-324"},
        {-DBL_MAX, "-1.7976931348623157081e+308"},
        {inf, "+INF"},
        {-inf, "-INF"},
        {nan_value, "+NAN"},
        {-nan_value, "-NAN"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, double_text(c.value));
}

// splitmix64: the same spread of bit patterns on every run.
uint64_t next_random(uint64_t* state)
{
    // The caller holds the state, so the sequence depends only on its starting value. The
    // additions and multiplications are meant to wrap, which unsigned arithmetic defines.
    uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::vector<double> sample_doubles()
{
    // Picked edge cases come first: the normal limits, the smallest and largest subnormals, and
    // 1e23, which lies almost exactly between two doubles. The random values then fill the list up
    // to 50000.
    std::vector<double> values = {0.1, 1.0 / 3, DBL_MIN, DBL_MAX, DBL_EPSILON, 4.9406564584124654e-324,
                                  2.2250738585072009e-308, 9007199254740993.0, 1e23, 5e-324 * 3};
    uint64_t state = 1991;
    while (values.size() < 50000) {
        uint64_t bits = next_random(&state);
        // Every second value is shifted right by its own low six bits, 0 to 63. A shift of 1 or
        // more clears the sign, and one of 12 or more also empties the exponent field, leaving a
        // subnormal or zero.
        if (values.size() % 2) bits >>= (bits & 63); // small magnitudes and subnormals too
        double value;
        std::memcpy(&value, &bits, sizeof value);
        // Infinities and NaNs are dropped, because write_double's "+INF" and "+NAN" differ from
        // what printf gives. The list does not grow then, so the loop draws again.
        if (std::isfinite(value)) values.push_back(value);
    }
    return values;
}

TEST(WriteDouble, AgreesWithPrintfInTheCLocale)
{
    for (double value : sample_doubles()) {
        char expected[64];
        // snprintf follows the current locale, so this comparison needs the C locale, in which a
        // program starts and to which the locale test returns.
        std::snprintf(expected, sizeof expected, "%.20g", value);
        // ASSERT stops at the first difference instead of reporting up to 50000 of them.
        ASSERT_EQ(expected, double_text(value));
    }
}

TEST(WriteInteger, SignedDecimal)
{
    EXPECT_EQ("0", integer_text(0));
    EXPECT_EQ("-1", integer_text(-1));
    EXPECT_EQ("32767", integer_text(32767));
    // The magnitude 32768 does not fit in an int16_t, so this value fails if the writer negates it
    // in 16 bits.
    EXPECT_EQ("-32768", integer_text(-32768));
}

// Every text written reads back as the same value, one per CR LF line.
TEST(RoundTrip, EveryIntegerAndFiniteDoubleBitForBit)
{
    std::string text;
    // The counter is an int because an int16_t can never exceed 32767, and the loop would not end.
    for (int value = -32768; value <= 32767; value++) text += integer_text(static_cast<int16_t>(value)) + "\r\n";
    // All 65536 lines are read through one source, so a scan that took a byte too many or too few
    // would upset the values after it.
    text_file integers(text);
    for (int value = -32768; value <= 32767; value++) {
        int16_t read = 0;
        bool out_of_range = true;
        ASSERT_TRUE(scan_integer(&integers.source, &read, &out_of_range));
        ASSERT_EQ(value, read);
        ASSERT_FALSE(out_of_range);
    }
    // Only the last CR LF may be left, which shows that the scans used up exactly the lines
    // written.
    EXPECT_TRUE(rest_is_blank(&integers.source));

    // Kept in one vector, used for writing and then for comparing in the same order.
    std::vector<double> values = sample_doubles();
    text.clear();
    for (double value : values) text += double_text(value) + "\r\n";
    text_file doubles(text);
    for (double value : values) {
        double read = 0;
        bool out_of_range = true;
        ASSERT_TRUE(scan_double(&doubles.source, &read, &out_of_range));
        ASSERT_TRUE(same_double(value, read));
        ASSERT_FALSE(out_of_range);
    }
    EXPECT_TRUE(rest_is_blank(&doubles.source));
}

TEST(RoundTrip, InfinitiesAndNansKeepTheirSign)
{
    for (double value : {inf, -inf, nan_value, -nan_value}) {
        // The text has no line end here, so the scan must also finish a value correctly at the end
        // of the file.
        text_file file(double_text(value));
        double read = 0;
        bool out_of_range = true;
        ASSERT_TRUE(scan_double(&file.source, &read, &out_of_range));
        EXPECT_TRUE(same_double(value, read));
        EXPECT_FALSE(out_of_range);
    }
}

// A Russian locale writes "2,5" with printf; the data file keeps its point.
TEST(Locale, RussianLocaleStillUsesAPoint)
{
    // When the locale is missing, setlocale returns null and changes nothing, so the test can
    // leave here without restoring anything.
    if (std::setlocale(LC_ALL, "ru_RU.UTF-8") == nullptr)
        GTEST_SKIP() << "the locale ru_RU.UTF-8 is not installed (scripts/setup.sh generates it)";
    char printed[32];
    std::snprintf(printed, sizeof printed, "%.20g", 2.5);
    // Without this check the test could pass while printf still wrote a point, and so prove
    // nothing about the locale.
    EXPECT_STREQ("2,5", printed) << "the locale is not in effect";

    EXPECT_EQ("2.5", double_text(2.5));
    EXPECT_EQ("-1.0000000000000000818e-05", double_text(-0.00001));
    text_file file("2.5 1e-3 2,5");
    double values[3] = {};
    bool out_of_range = false;
    // The third number stops at its comma and gives 2, leaving ",5", as it would in the C locale.
    for (double& value : values) EXPECT_TRUE(scan_double(&file.source, &value, &out_of_range));
    EXPECT_EQ(2.5, values[0]);
    EXPECT_EQ(0.001, values[1]);
    EXPECT_EQ(2.0, values[2]);
    EXPECT_EQ(",5", file.rest());
    // The locale belongs to the whole process, so later tests would inherit it. The checks above
    // are EXPECTs, which do not return early, so a failure still reaches this line.
    std::setlocale(LC_ALL, "C");
}

// ---- A parameter's address and its texts ---------------------------------------

// Each element of a set holds a number that names its array and index, so a
// place that reaches the wrong element shows it.
parameter_values numbered_set()
{
    // The numbers ending in .5 are exact in binary and give short texts such as "1000.5". The
    // integer column is negative, so its sign also tells it from the others. No element is 0,
    // which the copy test relies on.
    parameter_values set = {};
    for (int k = 0; k < 60; k++) set.initial_data[k] = 1000 + k + 0.5;
    for (int k = 0; k < 60; k++) set.boundary_conditions[k] = 2000 + k + 0.5;
    for (int k = 0; k < 30; k++) set.print_parameters[k] = static_cast<int16_t>(-(3000 + k));
    for (int k = 0; k < 17; k++) set.calculation_conditions[k] = 4000 + k + 0.5;
    return set;
}

TEST(ParameterAddress, PositionsRunThroughTheColumnsInFileOrder)
{
    // The first and last place of each column. Positions count from 1, places from 0: the two
    // columns of 60 come before column 2, so position 121 is {2, 0}.
    const struct {
        int position;
        place at;
    } cases[] = {{1, {0, 0}}, {60, {0, 59}}, {61, {1, 0}}, {120, {1, 59}}, {121, {2, 0}},
                 {150, {2, 29}}, {151, {3, 0}}, {167, {3, 16}}};
    for (const auto& c : cases) {
        place at = place_at(c.position);
        EXPECT_EQ(at.column, c.at.column) << "position " << c.position;
        EXPECT_EQ(at.row, c.at.row) << "position " << c.position;
        EXPECT_EQ(position_of(c.at), c.position);
    }
    // place_at and position_of must undo each other at every position. The row is checked first,
    // so a place past its column's end is caught even if it maps back correctly.
    for (int position = 1; position <= parameter_count; position++) {
        place at = place_at(position);
        ASSERT_LT(at.row, item_counts[at.column]) << "position " << position;
        EXPECT_EQ(position_of(at), position);
    }
    for (int column = 0; column < column_count; column++) EXPECT_EQ(is_integer_column(column), column == 2);
}

TEST(ParameterAddress, WrittenTextIsTheElementAtThePlaceAsTheFileWritesIt)
{
    parameter_values set = numbered_set();
    const struct {
        place at;
        const char* written;
    } cases[] = {{{0, 0}, "1000.5"},  {{0, 59}, "1059.5"}, {{1, 0}, "2000.5"}, {{1, 59}, "2059.5"},
                 {{2, 0}, "-3000"},   {{2, 29}, "-3029"},  {{3, 0}, "4000.5"}, {{3, 16}, "4016.5"}};
    for (const auto& c : cases) {
        char text[number_text_size];
        int length = written_text(&set, c.at, text);
        // The message counts column and row from 1, while the place itself counts from 0.
        EXPECT_STREQ(text, c.written) << "place " << c.at.column + 1 << "." << c.at.row + 1;
        EXPECT_EQ(length, static_cast<int>(std::strlen(c.written)));
    }
}

// A copy takes the one element at the place, in its own array.
TEST(ParameterAddress, CopyValueTakesOnlyThePlace)
{
    parameter_values from = numbered_set();
    for (int position = 1; position <= parameter_count; position++) {
        // A fresh zeroed set for each position, so an earlier copy cannot hide a missing one or
        // look like a stray one.
        parameter_values to = {};
        copy_value(&from, &to, place_at(position));
        char expected[number_text_size], copied[number_text_size];
        for (int other = 1; other <= parameter_count; other++) {
            written_text(&from, place_at(other), expected);
            written_text(&to, place_at(other), copied);
            // The source has no zero element, so "0" in the target can only mean an element left
            // untouched. Looking at all the others catches a copy that spills into a neighbour or
            // into another array.
            if (other == position) ASSERT_STREQ(copied, expected) << "position " << position;
            else ASSERT_STREQ(copied, "0") << "position " << position << ", other " << other;
        }
    }
}

// The value bar's forms: integers right-aligned in 20, doubles in 40, fixed
// from 9e-20 to 9e20, else with an exponent.
TEST(ParameterAddress, ShownTextIsTheValueBarsForm)
{
    // shown_text is given only a place and takes its value from the global parameter_set, so the
    // test replaces that set and puts it back at the end.
    parameter_values kept = parameter_set;
    parameter_set = numbered_set();
    // 1e21 is above the 9e20 limit for the fixed form, so this element must be shown with an
    // exponent.
    parameter_set.initial_data[1] = 1e21;
    parameter_set.initial_data[2] = -INFINITY;
    const struct {
        place at;
        const char* shown;
        int width;
    } cases[] = {
        {{0, 0}, "1000.50000000000000000000", 40},
        {{0, 1}, "1.00000000000000000000e+21", 40},
        {{0, 2}, "-INF", 40},
        {{2, 5}, "-3005", 20},
        {{3, 16}, "4016.50000000000000000000", 40},
    };
    for (const auto& c : cases) {
        char text[shown_text_size];
        shown_text(c.at, text);
        // The padding is worked out from the text: "-3005" in a width of 20 gets 15 spaces. The
        // subtraction is unsigned, so a text in the table must not be longer than its width.
        std::string expected = std::string(c.width - std::strlen(c.shown), ' ') + c.shown;
        EXPECT_EQ(std::string(text), expected) << "place " << c.at.column + 1 << "." << c.at.row + 1;
    }
    parameter_set = kept;
}

} // namespace
