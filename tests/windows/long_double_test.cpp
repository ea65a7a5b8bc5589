// Which arithmetic the edit box's conversion takes on this platform, and that
// the coprocessor rounds to a 64-bit significand in every thread, not to the 53
// bits a 32-bit Windows program starts with: the bits then equal Linux's.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <thread>

#include "machine/extended_float.h"
#include "data/typed_number.h"

constexpr uint16_t precision_bits = 0x300; // the x87 control word's precision field
constexpr uint16_t precision_64 = 0x300;   // 64-bit significand
constexpr uint16_t precision_53 = 0x200;   // 53-bit significand, as in double
constexpr uint16_t rounding_bits = 0xC00;  // 0: to nearest, ties to even

static uint16_t control_word()
{
    uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

static void set_control_word(uint16_t word)
{
    __asm__ volatile("fldcw %0" : : "m"(word));
}

// 1 + 2^-60 - 1 in the coprocessor: 2^-60 with a 64-bit significand, 0 with 53.
static long double lost_below_double()
{
    volatile long double one = 1.0L, tiny = 0x1p-60L;
    volatile long double sum = one + tiny;
    return sum - one;
}

// A text whose last bit differs when the quotient of a digit is rounded to 53
// bits before the sum; its result on Linux.
constexpr const char* telling_text = "0.49528";
constexpr uint64_t telling_bits_linux = 0x3FDFB2AAE297396Eu; // 0.49528000000000005354

TEST(LongDouble, TheX87FormatSoTheConversionUsesTheCoprocessor)
{
    EXPECT_EQ(LDBL_MANT_DIG, 64);
    EXPECT_EQ(LDBL_MAX_EXP, 16384);
    EXPECT_TRUE(long_double_is_x87);
    EXPECT_FALSE(extended_in_software);
}

struct coprocessor_state {
    uint16_t word;        // the control word as the thread found it
    long double lost;     // lost_below_double() there
    uint64_t telling;     // bits of telling_text converted there
};

static coprocessor_state state_here()
{
    return {control_word(), lost_below_double(), std::bit_cast<uint64_t>(convert_number_text(telling_text))};
}

static void expect_sixty_four_bits(const coprocessor_state& s, const char* where)
{
    EXPECT_EQ(s.word & precision_bits, precision_64) << where << ": control word " << std::hex << s.word;
    EXPECT_EQ(s.word & rounding_bits, 0) << where << ": control word " << std::hex << s.word;
    EXPECT_EQ(s.lost, 0x1p-60L) << where;
    EXPECT_EQ(s.telling, telling_bits_linux) << where << std::hex << ": bits " << s.telling;
}

TEST(LongDouble, SixtyFourBitSignificandInTheMainThreadAndNewOnes)
{
    expect_sixty_four_bits(state_here(), "main thread");
    coprocessor_state in_thread{};
    std::thread([&] { in_thread = state_here(); }).join();
    expect_sixty_four_bits(in_thread, "new thread");
}

// The checks above can tell: at 53 bits the same code gives other results.
TEST(LongDouble, FiftyThreeBitPrecisionWouldBeSeen)
{
    uint16_t saved = control_word();
    set_control_word(static_cast<uint16_t>((saved & ~precision_bits) | precision_53));
    coprocessor_state lowered = state_here();
    set_control_word(saved);
    EXPECT_EQ(lowered.lost, 0.0L);
    EXPECT_NE(lowered.telling, telling_bits_linux);
    extended_in_software = true;
    EXPECT_EQ(std::bit_cast<uint64_t>(convert_number_text(telling_text)), telling_bits_linux);
    extended_in_software = !long_double_is_x87;
}
