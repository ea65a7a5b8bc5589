// A double's bits, for the tests that hold values to the last bit: two
// doubles that print alike, or -0 and 0, are told apart.
#pragma once

#include <bit>
#include <cstdint>

inline uint64_t bits(double v)
{
    return std::bit_cast<uint64_t>(v);
}
