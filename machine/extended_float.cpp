// Software arithmetic in the x87 extended format: add, multiply and divide with
// a 64-bit significand and round-to-nearest-even, and the rounding to double
// that a store from a coprocessor register performs.
#include "machine/extended_float.h"

#include <bit>

bool extended_in_software = !long_double_is_x87; // where long double cannot stand in

// A 128-bit intermediate; with the leading bit at bit 127 of high:low, that bit
// weighs 2^exponent, as the leading significand bit does in extended_float.
struct wide_bits {
    uint64_t high; // bits 127 to 64
    uint64_t low;  // bits 63 to 0; below the round position of a result
};

static wide_bits multiply_64(uint64_t a, uint64_t b)
{
    uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32;
    uint64_t b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), middle << 32 | (p00 & 0xFFFFFFFFu)};
}

// Keeps the top 64 bits of a normalised intermediate, rounding on the rest.
static extended_float round_wide(wide_bits w, int32_t exponent, bool negative)
{
    uint64_t significand = w.high;
    bool round = w.low >> 63;
    bool sticky = (w.low << 1) != 0;
    if (round && (sticky || (significand & 1))) {
        significand++;
        if (significand == 0) { // 0xFFFF...F rounded up to the next power of two
            significand = uint64_t{1} << 63;
            exponent++;
        }
    }
    return {significand, exponent, negative};
}

// sig / 2^shift rounded to nearest even, for shift >= 1.
static uint64_t shift_right_rounded(uint64_t sig, int shift)
{
    if (shift > 64) return 0;
    if (shift == 64) return sig > uint64_t{1} << 63 ? 1 : 0;
    uint64_t kept = sig >> shift;
    uint64_t rest = sig & ((uint64_t{1} << shift) - 1);
    uint64_t half = uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (kept & 1))) kept++;
    return kept;
}

static extended_float normalised(uint64_t magnitude, int32_t lowest_bit_power, bool negative)
{
    if (magnitude == 0) return {0, 0, negative};
    int shift = std::countl_zero(magnitude);
    return {magnitude << shift, lowest_bit_power + 63 - shift, negative};
}

extended_float extended_from_double(double d)
{
    uint64_t bits = std::bit_cast<uint64_t>(d);
    bool negative = bits >> 63;
    int32_t biased = static_cast<int32_t>(bits >> 52 & 0x7FF);
    uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    if (biased == 0) return normalised(fraction, -1074, negative); // zero or subnormal
    return normalised(fraction | uint64_t{1} << 52, biased - 1075, negative);
}

extended_float extended_from_int(int32_t n)
{
    uint64_t magnitude = n < 0 ? uint64_t{0} - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    return normalised(magnitude, 0, n < 0);
}

static bool magnitude_below(extended_float a, extended_float b)
{
    if (a.exponent != b.exponent) return a.exponent < b.exponent;
    return a.significand < b.significand;
}

// b's significand moved right by distance bits under a's, as the low end of a
// 128-bit window; what falls out of the window survives as its lowest bit.
static wide_bits aligned(uint64_t sig, int32_t distance)
{
    if (distance == 0) return {sig, 0};
    if (distance < 64) return {sig >> distance, sig << (64 - distance)};
    if (distance == 64) return {0, sig};
    if (distance < 128) {
        uint64_t lost = sig << (128 - distance);
        return {0, sig >> (distance - 64) | (lost != 0 ? 1u : 0u)};
    }
    return {0, 1};
}

extended_float extended_add(extended_float a, extended_float b)
{
    if (a.significand == 0 && b.significand == 0) return {0, 0, a.negative && b.negative};
    if (a.significand == 0) return b;
    if (b.significand == 0) return a;
    if (magnitude_below(a, b)) {
        extended_float larger = b;
        b = a;
        a = larger;
    }
    wide_bits small = aligned(b.significand, a.exponent - b.exponent);
    if (a.negative == b.negative) {
        uint64_t low = small.low;
        uint64_t high = a.significand + small.high;
        if (high >= a.significand) return round_wide({high, low}, a.exponent, a.negative);
        // carried out of bit 127: one place right, the dropped bit kept as sticky
        return round_wide({high >> 1 | uint64_t{1} << 63, low >> 1 | high << 63 | (low & 1)},
                          a.exponent + 1, a.negative);
    }
    uint64_t low = uint64_t{0} - small.low;
    uint64_t high = a.significand - small.high - (small.low != 0 ? 1 : 0);
    if (high == 0 && low == 0) return {0, 0, false}; // exact cancellation gives +0
    int shift = high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(low);
    if (shift >= 64) {
        high = low << (shift - 64);
        low = 0;
    } else if (shift > 0) {
        high = high << shift | low >> (64 - shift);
        low <<= shift;
    }
    return round_wide({high, low}, a.exponent - shift, a.negative);
}

extended_float extended_multiply(extended_float a, extended_float b)
{
    bool negative = a.negative != b.negative;
    if (a.significand == 0 || b.significand == 0) return {0, 0, negative};
    wide_bits p = multiply_64(a.significand, b.significand);
    if (p.high >> 63) return round_wide(p, a.exponent + b.exponent + 1, negative);
    return round_wide({p.high << 1 | p.low >> 63, p.low << 1}, a.exponent + b.exponent, negative);
}

extended_float extended_divide(extended_float a, extended_float b)
{
    bool negative = a.negative != b.negative;
    if (a.significand == 0) return {0, 0, negative};
    // Long division, one quotient bit a step; the remainder stays below twice
    // the divisor, its 65th bit held in carry.
    int32_t exponent = a.exponent - b.exponent;
    uint64_t remainder = a.significand;
    bool carry = false;
    if (a.significand < b.significand) {
        exponent--;
        carry = true; // a.significand has its top bit set
        remainder <<= 1;
    }
    uint64_t quotient = 0;
    for (int i = 0; i < 64; i++) {
        bool bit = carry || remainder >= b.significand;
        if (bit) remainder -= b.significand;
        quotient = quotient << 1 | (bit ? 1u : 0u);
        carry = remainder >> 63;
        remainder <<= 1;
    }
    bool round = carry || remainder >= b.significand;
    if (round) remainder -= b.significand;
    wide_bits w = {quotient, (round ? uint64_t{1} << 63 : 0) | (remainder != 0 ? 1u : 0u)};
    return round_wide(w, exponent, negative);
}

double extended_to_double(extended_float a)
{
    uint64_t sign = a.negative ? uint64_t{1} << 63 : 0;
    if (a.significand == 0) return std::bit_cast<double>(sign);
    uint64_t bits;
    if (a.exponent > 1023)
        bits = uint64_t{0x7FF} << 52; // overflow rounds to infinity
    else if (a.exponent >= -1022)
        // the rounded significand carries its leading bit into the exponent field
        bits = (static_cast<uint64_t>(a.exponent + 1022) << 52) + shift_right_rounded(a.significand, 11);
    else
        bits = shift_right_rounded(a.significand, 11 + (-1022 - a.exponent)); // subnormal
    return std::bit_cast<double>(sign | bits);
}
