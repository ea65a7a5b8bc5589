// The software extended arithmetic: known roundings by hand, and every
// operation against the x87 coprocessor's own over many generated operands.
#include "machine/extended_float.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

#include "support/bits.h"

// Checks software extended arithmetic in two ways: tables of operands whose correct rounding can
// be worked out by hand, and random operands whose results are set against long double arithmetic.
// Table results are compared field by field, ignoring the exponent of a zero but still telling -0
// from +0. Random results are first turned into long double, which must have a 64-bit significand
// to hold them exactly, so those tests skip themselves elsewhere. The generators have fixed seeds,
// so a failing operand comes up again on the next run.
static testing::AssertionResult same(extended_float actual, extended_float expected)
{
    if (actual.significand == expected.significand && actual.negative == expected.negative &&
        (actual.significand == 0 || actual.exponent == expected.exponent))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << std::hex << "got " << (actual.negative ? "-" : "+") << actual.significand
                                       << " x 2^" << std::dec << actual.exponent << ", want "
                                       << (expected.negative ? "-" : "+") << std::hex << expected.significand
                                       << " x 2^" << std::dec << expected.exponent;
}

// The leading bit of the significand weighs 2^exponent, so a value is significand x 2^(exponent -
// 63). At exponent 0 this bit alone makes 1 and the last bit is worth 2^-63.
constexpr uint64_t top = uint64_t{1} << 63;
const extended_float one = {top, 0, false};

struct rounding_case {
    const char* what;
    extended_float result;
    extended_float expected;
};

TEST(ExtendedFloat, RoundsToNearestEven)
{
    // Representable values lie 2^-63 apart just above 1 but 2^-64 apart just below, so adding
    // 2^-64 is a tie while subtracting it is exact. In the case past the window, 2^-65 alone would
    // tie and go to 1; the extra 2^-128 tips the result down, so an adder that forgets far bits
    // fails there. Ten times the double 0.1 is 1 + 2^-54, and 2^-54 is 0x200 last places.
    const rounding_case cases[] = {
        {"1 + 2^-64 is a tie, kept even",          extended_add(one, {top, -64, false}),              {top, 0, false}},
        {"(1 + 2^-63) + 2^-64 ties upward",        extended_add({top | 1, 0, false}, {top, -64, false}), {top | 2, 0, false}},
        {"1 + 3 x 2^-66 rounds down",              extended_add(one, {top | top >> 1, -65, false}),   {top, 0, false}},
        {"1 + 3 x 2^-65 rounds up",                extended_add(one, {top | top >> 1, -64, false}),   {top | 1, 0, false}},
        {"1 - 2^-64 is exact below 1",             extended_add(one, {top, -64, true}),               {~uint64_t{0}, -1, false}},
        {"1 - 2^-200 rounds back to 1",            extended_add(one, {top, -200, true}),              {top, 0, false}},
        {"1 - (2^-65 + 2^-128): the bit past the window",
                                                   extended_add(one, {top | 1, -65, true}),           {~uint64_t{0}, -1, false}},
        {"x - x is +0",                            extended_add({top | 5, 7, true}, {top | 5, 7, false}), {0, 0, false}},
        {"all ones + 2^-64 carries into 2",        extended_add({~uint64_t{0}, 0, false}, {top, -64, false}), {top, 1, false}},
        {"1 / 3 rounds up its last bit",           extended_divide(one, extended_from_int(3)),        {0xAAAAAAAAAAAAAAABu, -2, false}},
        {"2 / 3",                                  extended_divide(extended_from_int(2), extended_from_int(3)), {0xAAAAAAAAAAAAAAABu, -1, false}},
        {"-7 / 7 is exact",                        extended_divide(extended_from_int(-7), extended_from_int(7)), {top, 0, true}},
        {"(2^64 - 1)^2 drops a last 1",            extended_multiply({~uint64_t{0}, 0, false}, {~uint64_t{0}, 0, false}), {~uint64_t{1}, 1, false}},
        {"10 x 0.1 in double",                     extended_multiply(extended_from_int(10), extended_from_double(0.1)), {0x8000000000000200u, 0, false}},
        {"0 x -5 is -0",                           extended_multiply(extended_from_int(0), extended_from_int(-5)), {0, 0, true}},
    };
    for (const rounding_case& c : cases) EXPECT_TRUE(same(c.result, c.expected)) << c.what;
}

TEST(ExtendedFloat, StoresToDoubleRoundToNearestEven)
{
    // A double keeps 53 of the 64 bits, so in the normal range eleven are dropped and 0x400 is
    // exactly half the last kept place. 0xC00 is that half under an odd kept bit, so it goes up to
    // 1 + 2 x 2^-52. Subnormals keep fewer bits: 2^-1075 is half the smallest one and ties to
    // zero, while one more significand bit lifts it to 2^-1074.
    const struct {
        const char* what;
        extended_float value;
        double expected;
    } cases[] = {
        {"exact",                     {top | top >> 1, 0, true},                    -1.5},
        {"below half an ulp",         {top | 0x3FF, 0, false},                      1.0},
        {"a tie kept even",           {top | 0x400, 0, false},                      1.0},
        {"a tie rounded to even",     {top | 0xC00, 0, false},                      1.0 + 0x1p-51},
        {"over half an ulp",          {top | 0x401, 0, false},                      1.0 + 0x1p-52},
        {"all ones carry",            {~uint64_t{0}, 0, false},                     2.0},
        {"largest finite",            {~uint64_t{0} << 11, 1023, false},            1.7976931348623157e308},
        {"past it: infinity",         {~uint64_t{0}, 1023, false},                  INFINITY},
        {"far past it",               {top, 5000, true},                            -INFINITY},
        {"smallest normal",           {top, -1022, false},                          0x1p-1022},
        {"subnormal",                 {top, -1073, false},                          0x1p-1073},
        {"half the smallest: tie to 0", {top, -1075, false},                        0.0},
        {"a hair over half",          {top | 1, -1075, false},                      0x1p-1074},
        {"far below",                 {top, -3000, true},                           -0.0},
        {"negative zero",             {0, 0, true},                                 -0.0},
    };
    // Bit patterns are compared because == would accept 0.0 for -0.0.
    for (const auto& c : cases) EXPECT_EQ(bits(extended_to_double(c.value)), bits(c.expected)) << c.what;
}

TEST(ExtendedFloat, DoublesComeInExactly)
{
    std::mt19937_64 random(866);
    for (int n = 0; n < 100000; n++) {
        // Random bits read as a double reach the whole exponent range, subnormals included; a
        // uniform distribution over an interval would hardly touch the small ones.
        double d = std::bit_cast<double>(random());
        if (!std::isfinite(d)) continue;
        extended_float e = extended_from_double(d);
        ASSERT_EQ(bits(extended_to_double(e)), bits(d));
        if (d != 0) {
            // A subnormal double has no implicit leading one, yet it must come in normalised with
            // bit 63 set. Zero is exempt, having no bit to move up.
            ASSERT_TRUE(e.significand >> 63) << d;
        }
    }
    EXPECT_TRUE(same(extended_from_double(0x1p-1074), {top, -1074, false}));
    // 10 is binary 1010, or 1.25 x 2^3: shifted to the top it gives 0xA in the highest four bits
    // and exponent 3.
    EXPECT_TRUE(same(extended_from_int(-10), {0xA000000000000000u, 3, true}));
}

// ---- Against the coprocessor -------------------------------------------------------------

static long double as_long_double(extended_float a)
{
    long double v = std::ldexp(static_cast<long double>(a.significand), a.exponent - 63);
    return a.negative ? -v : v;
}

static testing::AssertionResult same_value(extended_float actual, long double expected)
{
    long double got = as_long_double(actual);
    // Zeros of opposite sign compare equal, so the sign needs its own check.
    if (got == expected && std::signbit(got) == std::signbit(expected)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "got " << got << ", the coprocessor " << expected;
}

// Operands that meet every alignment: b lies 0 to 140 binary places under a,
// now and then with nearly the same significand, so that subtraction cancels.
static void operands(std::mt19937_64& random, extended_float* a, extended_float* b)
{
    *a = {random() | top, static_cast<int32_t>(random() % 400) - 200, (random() & 1) != 0};
    int distance = static_cast<int>(random() % 141);
    // At most two away from a's significand. The sum can wrap past 2^64 or lose the leading bit;
    // testing bit 63 below then rejects it, because operands must stay normalised.
    uint64_t near = a->significand + (random() % 5) - 2;
    uint64_t significand = (random() % 4 == 0 && (near >> 63)) ? near : random() | top;
    *b = {significand, a->exponent - distance, (random() & 1) != 0};
    // About half the pairs are swapped, so the larger exponent is met on either side of the
    // operator.
    if (random() & 1) {
        extended_float swap = *a;
        *a = *b;
        *b = swap;
    }
}

TEST(ExtendedFloat, OperationsGiveTheCoprocessorsBits)
{
    if (!long_double_is_x87) GTEST_SKIP() << "long double is not the x87 format here";
    std::mt19937_64 random(1964);
    for (int n = 0; n < 300000; n++) {
        extended_float a, b;
        operands(random, &a, &b);
        // Bit 63 is set in both operands, so the division has no zero divisor, and exponents from
        // -340 to 199 keep the results far inside the x87 range.
        long double x = as_long_double(a), y = as_long_double(b);
        ASSERT_TRUE(same_value(extended_add(a, b), x + y)) << x << " + " << y;
        ASSERT_TRUE(same_value(extended_multiply(a, b), x * y)) << x << " * " << y;
        ASSERT_TRUE(same_value(extended_divide(a, b), x / y)) << x << " / " << y;
    }
}

TEST(ExtendedFloat, StoresGiveTheCoprocessorsDoubles)
{
    if (!long_double_is_x87) GTEST_SKIP() << "long double is not the x87 format here";
    std::mt19937_64 random(2024);
    for (int n = 0; n < 300000; n++) {
        uint64_t significand = random() | top;
        // Clearing the low eleven bits and setting 0x400 makes an exact half for normal doubles,
        // which random bits would hit about once in 2048.
        if (n % 3 == 0) significand = (significand & ~uint64_t{0x7FF}) | 0x400; // ties
        // Exponents run from -1110 to 1089, so the stores also overflow to infinity, land among
        // the subnormals and underflow to zero.
        extended_float a = {significand, static_cast<int32_t>(random() % 2200) - 1110, (random() & 1) != 0};
        long double x = as_long_double(a);
        ASSERT_EQ(bits(extended_to_double(a)), bits(static_cast<double>(x))) << x;
    }
}
