// What the C++ library of Debian's emscripten (3.1.6, libc++ of LLVM 13) lacks
// of C++20 and the program uses: std::bit_cast, and the floating-point
// to_chars and from_chars. Given to every file of the page's build (-include),
// so the program's sources read as on the desktop.
#pragma once

#include <bit>
#include <charconv>

namespace std {

template <class To, class From>
constexpr To bit_cast(const From& from) noexcept
{
    return __builtin_bit_cast(To, from);
}

// As printf's %.*e, %.*f and %.*g of the C locale, which the standard defines them by.
to_chars_result to_chars(char* first, char* last, double value, chars_format form, int precision);
// As strtod of the C locale on a text the program made (digits, a point, an
// exponent): result_out_of_range where it overflows or underflows to zero,
// value then untouched.
from_chars_result from_chars(const char* first, const char* last, double& value,
                             chars_format form = chars_format::general);

} // namespace std
