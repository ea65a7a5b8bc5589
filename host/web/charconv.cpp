// The floating-point conversions of host/web/charconv.h over the C library's
// printf and strtod (musl's: exact, correctly rounded).
#include "host/web/charconv.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace std {

to_chars_result to_chars(char* first, char* last, double value, chars_format form, int precision)
{
    const char* format = form == chars_format::scientific ? "%.*e" : form == chars_format::fixed ? "%.*f" : "%.*g";
    char text[400]; // the longest %.*f of a double with the program's precisions
    int length = std::snprintf(text, sizeof text, format, precision, value);
    if (length < 0 || length >= static_cast<int>(sizeof text) || length > last - first)
        return {last, errc::value_too_large};
    std::memcpy(first, text, length);
    return {first + length, errc{}};
}

from_chars_result from_chars(const char* first, const char* last, double& value, chars_format)
{
    char text[400];
    long length = last - first;
    if (length <= 0 || length >= static_cast<long>(sizeof text)) return {first, errc::invalid_argument};
    std::memcpy(text, first, length);
    text[length] = 0;
    char* end;
    errno = 0;
    double read = std::strtod(text, &end);
    if (end == text) return {first, errc::invalid_argument};
    const char* stop = first + (end - text);
    if (errno == ERANGE && (read == 0 || std::isinf(read))) return {stop, errc::result_out_of_range};
    value = read;
    return {stop, errc{}};
}

} // namespace std
