// Reading and writing the data file's numbers, by hand rather than with scanf
// and printf: the C library would take hex floats, "inf" and "nan(...)", and
// both follow the user's locale, which the simulation's files never did.
#include "data/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

// Digits kept of a long number: more than the 767 that can ever decide how a
// decimal text rounds to a double, so the rest only tells whether it is zero.
constexpr int kept_digits = 800;

// A decimal number being read: digits times ten to the power exponent.
struct decimal_number {
    char digits[kept_digits + 1]; // significant digits, no leading zeros
    int kept;                     // how many digits hold
    long long exponent;           // power of ten of the last kept digit
    bool dropped;                 // a non-zero digit beyond kept_digits was seen
};

static bool is_white_space(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

static bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

// The next byte as getc gives it, from the file or from memory.
static int raw_byte(number_source* source)
{
    if (source->file != nullptr) return getc(source->file);
    return source->at < source->length ? static_cast<unsigned char>(source->bytes[source->at++]) : EOF;
}

int next_text_byte(number_source* source)
{
    if (source->ahead_count > 0) return source->ahead[--source->ahead_count];
    while (!source->ended) {
        int c = raw_byte(source);
        if (c == '\r') continue;
        if (c == EOF || c == 0x1A) {
            source->ended = true;
            break;
        }
        return c;
    }
    return EOF;
}

// Puts a byte back, to be read again before anything else; nothing for EOF or
// for the missing sign (0). A conversion gives back at most four bytes.
static void give_back(number_source* source, int c)
{
    if (c != EOF && c != 0) source->ahead[source->ahead_count++] = c;
}

static void skip_white_space(number_source* source)
{
    int c;
    do c = next_text_byte(source);
    while (is_white_space(c));
    give_back(source, c);
}

// After a sign, INF or NAN in capitals; anything else gives all of it back.
static bool scan_word(number_source* source, int sign, int first, double* value)
{
    const char* word = first == 'I' ? "INF" : "NAN";
    int seen[3] = {first, 0, 0};
    for (int n = 1; n < 3; n++) {
        seen[n] = next_text_byte(source);
        if (seen[n] == word[n]) continue;
        for (int back = n; back >= 0; back--) give_back(source, seen[back]);
        give_back(source, sign);
        return false;
    }
    double magnitude = first == 'I' ? std::numeric_limits<double>::infinity()
                                    : std::numeric_limits<double>::quiet_NaN();
    *value = std::copysign(magnitude, sign == '-' ? -1.0 : 1.0);
    return true;
}

static void take_digit(decimal_number* number, int c, bool after_point)
{
    if (number->kept == 0 && c == '0') {
        if (after_point) number->exponent--;
        return;
    }
    if (number->kept < kept_digits) {
        number->digits[number->kept++] = static_cast<char>(c);
        if (after_point) number->exponent--;
        return;
    }
    if (c != '0') number->dropped = true;
    if (!after_point) number->exponent++;
}

// The double nearest to the number: from_chars on its digits and exponent. Far
// beyond the range it is an infinity, far below it zero, as from_chars rounds;
// either is out of range, since no double holds the number.
static double decimal_value(decimal_number* number, bool negative, bool* out_of_range)
{
    double sign = negative ? -1.0 : 1.0;
    double infinity = std::copysign(std::numeric_limits<double>::infinity(), sign);
    if (number->kept == 0) return std::copysign(0.0, sign);
    if (number->dropped) { // one more non-zero digit stands for the ones dropped
        number->digits[number->kept++] = '1';
        number->exponent--;
    }
    long long magnitude = number->exponent + number->kept; // below 10^magnitude
    if (magnitude > 400) {
        *out_of_range = true;
        return infinity;
    }
    if (magnitude < -400) {
        *out_of_range = true;
        return std::copysign(0.0, sign);
    }

    char text[kept_digits + 32];
    char* end = text;
    if (negative) *end++ = '-';
    std::memcpy(end, number->digits, number->kept);
    end += number->kept;
    *end++ = 'e';
    end = std::to_chars(end, text + sizeof text, number->exponent).ptr;
    double value = 0;
    if (std::from_chars(text, end, value).ec == std::errc::result_out_of_range) {
        *out_of_range = true;
        return magnitude <= 0 ? std::copysign(0.0, sign) : infinity;
    }
    return value;
}

bool scan_double(number_source* source, double* value, bool* out_of_range)
{
    *out_of_range = false;
    skip_white_space(source);
    int sign = next_text_byte(source);
    int c = sign;
    if (sign == '+' || sign == '-') c = next_text_byte(source);
    else sign = 0;
    if (sign != 0 && (c == 'I' || c == 'N')) return scan_word(source, sign, c, value);

    decimal_number number = {};
    bool any_digit = false;
    bool point = false;
    for (;; c = next_text_byte(source)) {
        if (is_digit(c)) {
            any_digit = true;
            take_digit(&number, c, point);
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any_digit) {
        give_back(source, c);
        if (point) give_back(source, '.');
        give_back(source, sign);
        return false;
    }

    // An exponent letter is taken with whatever sign and digits follow it,
    // none at all included, as the C runtime took "1e" and "1e+".
    if (c == 'e' || c == 'E') {
        int exponent_sign = next_text_byte(source);
        c = exponent_sign;
        if (c == '+' || c == '-') c = next_text_byte(source);
        long long written = 0;
        for (; is_digit(c); c = next_text_byte(source))
            if (written < 100000) written = written * 10 + (c - '0');
        number.exponent += exponent_sign == '-' ? -written : written;
    }
    give_back(source, c);
    *value = decimal_value(&number, sign == '-', out_of_range);
    return true;
}

bool scan_integer(number_source* source, int16_t* value, bool* out_of_range)
{
    *out_of_range = false;
    skip_white_space(source);
    int sign = next_text_byte(source);
    int c = sign;
    if (sign == '+' || sign == '-') c = next_text_byte(source);
    else sign = 0;
    if (!is_digit(c)) {
        give_back(source, c);
        give_back(source, sign);
        return false;
    }
    uint32_t number = 0; // wraps as the 32-bit conversion of the runtime did
    uint32_t written = 0; // the number as written, held at 32769 once beyond 16 bits
    for (; is_digit(c); c = next_text_byte(source)) {
        number = number * 10 + static_cast<uint32_t>(c - '0');
        written = std::min<uint32_t>(written * 10 + static_cast<uint32_t>(c - '0'), 32769);
    }
    give_back(source, c);
    if (sign == '-') number = 0 - number;
    *value = static_cast<int16_t>(number & 0xFFFF);
    *out_of_range = written > (sign == '-' ? 32768u : 32767u);
    return true;
}

bool rest_is_blank(number_source* source)
{
    skip_white_space(source);
    int c = next_text_byte(source);
    if (c != EOF) {
        give_back(source, c);
        return false;
    }
    for (c = raw_byte(source); c != EOF; c = raw_byte(source))
        if (!is_white_space(c) && c != 0x1A) return false;
    return source->file == nullptr || !ferror(source->file);
}

int write_double(double value, char* text)
{
    if (!std::isfinite(value)) {
        text[0] = std::signbit(value) ? '-' : '+';
        std::memcpy(text + 1, std::isinf(value) ? "INF" : "NAN", 4);
        return 4;
    }
    char* end = std::to_chars(text, text + number_text_size - 1, value, std::chars_format::general, 20).ptr;
    *end = 0;
    return static_cast<int>(end - text);
}

int write_integer(int16_t value, char* text)
{
    char* end = std::to_chars(text, text + number_text_size - 1, value).ptr;
    *end = 0;
    return static_cast<int>(end - text);
}
