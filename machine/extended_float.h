// The machine's coprocessor: arithmetic with a 64-bit significand, the format
// of the x87's registers, done in software where long double is another format.
// Every operation rounds to nearest, ties to even, as the coprocessor did.
#pragma once

#include <cstdint>
#include <limits>

// A finite number: (-1)^negative x significand x 2^(exponent - 63). The
// significand has its top bit set, or is 0 for a zero of either sign.
struct extended_float {
    uint64_t significand; // 64 bits, leading bit explicit as in the x87 format
    int32_t exponent;     // power of two of the leading bit, unbounded in practice
    bool negative;        // sign, kept for zeros too
};

// True where long double is the x87 extended format and can do the work itself.
constexpr bool long_double_is_x87 = std::numeric_limits<long double>::radix == 2 &&
                                    std::numeric_limits<long double>::digits == 64 &&
                                    std::numeric_limits<long double>::max_exponent == 16384;


extended_float extended_from_double(double d);  // exact; d finite
extended_float extended_from_int(int32_t n);    // exact
extended_float extended_add(extended_float a, extended_float b);
extended_float extended_multiply(extended_float a, extended_float b);
extended_float extended_divide(extended_float a, extended_float b); // b not zero
double extended_to_double(extended_float a);    // rounded to nearest even; may give infinity

// ---- For tests and benchmarks ------------------------------------------------
// The number entry takes the software path when set; a test may set it on x86
// to hold the two paths against each other. The program reads it, so it stays.
extern bool extended_in_software;
