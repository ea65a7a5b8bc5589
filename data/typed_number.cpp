// The rules of a number typed into the edit box, the same for its keys and
// for a script's text: which bytes may form a number, the digit-by-digit
// conversion with the coprocessor's 64-bit significand, rounded to double at
// every store (the last bits of a typed number depend on both), a pasted
// number's text, and a text that types a given value back.
#include "data/typed_number.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "machine/cp866.h"
#include "machine/extended_float.h"

constexpr int8_t exponent_limit = 127; // the largest exponent an 8-bit counter holds
constexpr float ten = 10.0f;      // the coprocessor multiplied by a single-precision 10

// ---- The arithmetic steps, each rounded to double where value is stored ------

static double times_ten_plus(double value, int digit)
{
    if (extended_in_software)
        return extended_to_double(extended_add(
            extended_multiply(extended_from_double(value), extended_from_double(ten)),
            extended_from_int(digit)));
    return static_cast<double>(static_cast<long double>(value) * ten + digit);
}

// The quotient stays in the register: only the sum is rounded to double.
static double plus_digit_over(double value, int digit, double divisor)
{
    if (extended_in_software)
        return extended_to_double(extended_add(
            extended_from_double(value),
            extended_divide(extended_from_int(digit), extended_from_double(divisor))));
    return static_cast<double>(static_cast<long double>(value) +
                               static_cast<long double>(digit) / divisor);
}

static double product(double a, double b)
{
    if (extended_in_software)
        return extended_to_double(extended_multiply(extended_from_double(a), extended_from_double(b)));
    return static_cast<double>(static_cast<long double>(a) * b);
}

static double quotient(double a, double b)
{
    if (extended_in_software)
        return extended_to_double(extended_divide(extended_from_double(a), extended_from_double(b)));
    return static_cast<double>(static_cast<long double>(a) / b);
}

double power_of_ten(int16_t n)
{
    double power = 1.0;
    for (int16_t count = 1; count <= n; count++) power = product(power, ten);
    return power;
}

// ---- Conversion -------------------------------------------------------------------

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

double convert_number_text(const char* text)
{
    double value = 0.0;
    int i = 0;
    while (i < entry_limit && text[i] != '.' && text[i] != 'E' && text[i] != 0) i++;
    bool mantissa_negative = i > 0 && text[0] == '-';
    for (int at = mantissa_negative ? 1 : 0; at < i; at++) value = times_ten_plus(value, text[at] - '0');
    int at = i;
    if (text[at] == '.') {
        at++;
        for (int16_t k = 1; text[at] != 0 && text[at] != 'E'; k++, at++)
            value = plus_digit_over(value, text[at] - '0', power_of_ten(k));
    }
    int8_t exponent = 0;
    bool exponent_negative = false;
    for (; text[at] != 0; at++) {
        if (text[at] == '-') exponent_negative = true;
        if (is_digit(text[at])) exponent = static_cast<int8_t>(exponent * 10 + (text[at] - '0'));
    }
    if (exponent != 0) {
        if (exponent_negative)
            value = quotient(value, power_of_ten(exponent));
        else
            value = product(power_of_ten(exponent), value);
    }
    if (mantissa_negative) value = -value;
    return value;
}

// ---- Key judgement ---------------------------------------------------------------

// The exponent the digits after E in entry would make with one more digit; the
// digit is refused when that passes 127, so the result stays finite.
static bool exponent_would_overflow(const char* entry, int count, char digit)
{
    int exponent = 0;
    int at = 0;
    while (entry[at] != 'E') at++;
    for (at++; at < count; at++)
        if (is_digit(entry[at])) exponent = exponent * 10 + (entry[at] - '0');
    return exponent * 10 + (digit - '0') > exponent_limit;
}

static bool is_exponent_letter(unsigned char c)
{
    return c == 'E' || c == 'e' || c == static_cast<unsigned char>("Е"_cp866[0]) ||
           c == static_cast<unsigned char>("е"_cp866[0]);
}

static bool holds(const char* entry, int count, char c)
{
    for (int k = 0; k < count; k++)
        if (entry[k] == c) return true;
    return false;
}

// A comma is the decimal point as Russian writes it: a point on the Latin
// layout, Shift and the same key on the Russian one, and the keypad's key
// in some countries; the field holds and shows a point for it.
static bool is_decimal_point(unsigned char c)
{
    return c == '.' || c == ',';
}

// The five rules, in this order; a byte that meets none is refused.
entry_verdict judge_entry_key(const char* entry, int count, unsigned char c)
{
    bool room = count < entry_limit;
    bool exponent_seen = holds(entry, count, 'E');
    if (is_digit(static_cast<char>(c))) {
        if (!room) return entry_full;
        return exponent_seen && exponent_would_overflow(entry, count, static_cast<char>(c)) ? entry_exponent_too_large
                                                                                             : entry_taken;
    }
    if (is_exponent_letter(c)) {
        if (count == 0) return entry_exponent_first;
        if (exponent_seen) return entry_second_exponent;
        return room ? entry_taken : entry_full;
    }
    if (c == '-') {
        if (count != 0 && entry[count - 1] != 'E') return entry_misplaced_minus;
        return room ? entry_taken : entry_full;
    }
    if (is_decimal_point(c)) {
        if (exponent_seen) return entry_point_in_exponent;
        if (holds(entry, count, '.')) return entry_second_point;
        return room ? entry_taken : entry_full;
    }
    return entry_no_number_character;
}

char entry_character(unsigned char c)
{
    if (is_decimal_point(c)) return '.';
    return is_exponent_letter(c) ? 'E' : static_cast<char>(c);
}

// ---- Paste text -------------------------------------------------------------------

constexpr char32_t minus_sign = 0x2212;

// Spaces between digit groups: plain, no-break, thin and narrow no-break.
static bool is_group_space(char32_t c)
{
    return c == ' ' || c == 0xA0 || c == 0x2009 || c == 0x202F;
}

static bool is_space(char32_t c)
{
    return is_group_space(c) || c == '\t' || c == '\r' || c == '\n';
}

static bool is_decimal(char32_t c)
{
    return c >= '0' && c <= '9';
}

static bool is_exponent_char(char32_t c)
{
    return c == 'E' || c == 'e' || c == 0x415 || c == 0x435; // and Cyrillic Е, е
}

// Digits, with single spaces only between two of them when grouped: how many
// characters from at, the digits appended to out.
static int take_digits(const char32_t* c, int n, int at, bool grouped, char* out, int* length)
{
    int from = at;
    while (at < n && (is_decimal(c[at]) || (grouped && is_group_space(c[at]) && at > from && is_decimal(c[at - 1]) &&
                                            at + 1 < n && is_decimal(c[at + 1])))) {
        if (is_decimal(c[at])) out[(*length)++] = static_cast<char>(c[at]);
        at++;
    }
    return at - from;
}

bool pasted_number_text(const char* text, char* out, int size)
{
    char32_t c[paste_limit];
    int n = 0;
    std::size_t length = std::strlen(text), at = 0;
    while (at < length) {
        long next = utf8_next(text, length, &at);
        if (next < 0 || n == paste_limit) {
            out[0] = 0;
            return false;
        }
        c[n++] = static_cast<char32_t>(next);
    }
    int first = 0;
    while (first < n && is_space(c[first])) first++;
    while (n > first && is_space(c[n - 1])) n--;
    char number[2 * paste_limit + 4];
    int made = 0, k = first;
    if (k < n && (c[k] == '-' || c[k] == minus_sign)) number[made++] = '-';
    if (k < n && (c[k] == '-' || c[k] == minus_sign || c[k] == '+')) k++;
    int digits = take_digits(c, n, k, true, number, &made);
    k += digits;
    if (k < n && (c[k] == ',' || c[k] == '.')) {
        number[made++] = '.';
        int fraction = take_digits(c, n, k + 1, false, number, &made);
        k += 1 + fraction;
        digits += fraction;
    }
    bool ok = digits > 0;
    if (ok && k < n && is_exponent_char(c[k])) {
        number[made++] = 'E';
        k++;
        if (k < n && (c[k] == '-' || c[k] == minus_sign)) number[made++] = '-';
        if (k < n && (c[k] == '-' || c[k] == minus_sign || c[k] == '+')) k++;
        int exponent = take_digits(c, n, k, false, number, &made);
        k += exponent;
        ok = exponent > 0;
    }
    ok = ok && k == n && made < size;
    if (!ok) made = 0;
    std::memcpy(out, number, made);
    out[made] = 0;
    return ok;
}

bool whole_part_within(double value, double low, double high)
{
    double whole = std::trunc(value);
    return whole >= low && whole <= high;
}

// ---- A text for a value -----------------------------------------------------------

static bool field_takes(const char* text)
{
    for (int count = 0; text[count] != 0; count++)
        if (judge_entry_key(text, count, static_cast<unsigned char>(text[count])) != entry_taken) return false;
    return text[0] != 0;
}

static bool converts_to(const char* text, double value)
{
    if (!field_takes(text)) return false;
    double typed = convert_number_text(text);
    return std::memcmp(&typed, &value, sizeof value) == 0;
}

// digits times 10^scale in one of three forms: plain (0.042), a whole
// mantissa with an exponent (42E-3), one digit before the point with an
// exponent (4.2E-2); empty when longer than the field.
static void compose(bool negative, uint64_t digits, int scale, int form, char* text)
{
    std::string d = std::to_string(digits);
    int p = static_cast<int>(d.size());
    int point = p + scale; // digits before the decimal point
    std::string out = negative ? "-" : "";
    if (form == 0 && (point > entry_limit || -point > entry_limit)) {
        out.clear();
    } else if (form == 0 && point <= 0) {
        out += "0." + std::string(-point, '0') + d;
    } else if (form == 0) {
        out += point >= p ? d + std::string(point - p, '0') : d.substr(0, point) + "." + d.substr(point);
    } else {
        out += form == 1 || p == 1 ? d : d.substr(0, 1) + "." + d.substr(1);
        int exponent = form == 1 ? scale : point - 1;
        if (exponent != 0) out += "E" + std::to_string(exponent);
    }
    if (static_cast<int>(out.size()) > entry_limit) out.clear();
    std::memcpy(text, out.c_str(), out.size() + 1);
}

// The p significant digits nearest to |value| as a number, and the power of
// ten of the last of them.
static uint64_t nearest_digits(double value, int p, int* scale)
{
    char scientific[48];
    std::to_chars_result r = std::to_chars(scientific, scientific + sizeof scientific - 1, std::fabs(value),
                                           std::chars_format::scientific, p - 1);
    *r.ptr = 0;
    uint64_t digits = 0;
    const char* c = scientific;
    for (; *c != 'e'; c++)
        if (is_digit(*c)) digits = digits * 10 + static_cast<uint64_t>(*c - '0');
    *scale = std::atoi(c + 1) + 1 - p;
    return digits;
}

bool typed_form(double value, char* text)
{
    if (!std::isfinite(value)) return false;
    bool negative = std::signbit(value);
    if (value == 0) {
        std::strcpy(text, negative ? "-0" : "0");
        return true;
    }
    constexpr int tries[5] = {0, 1, -1, 2, -2}; // neighbours of the nearest digits
    for (int p = 1; p <= 19; p++) {
        int scale;
        uint64_t digits = nearest_digits(value, p, &scale);
        for (int step : tries) {
            if (step < 0 && digits <= static_cast<uint64_t>(-step)) continue;
            uint64_t near = digits + static_cast<uint64_t>(static_cast<int64_t>(step));
            for (int form = 0; form < 3; form++) {
                compose(negative, near, scale, form, text);
                if (converts_to(text, value)) return true;
            }
        }
    }
    // Far from 1 the powers of ten the field builds drift; another exponent
    // with zeros after the digits meets another drift.
    for (int p = 15; p <= 17; p++) {
        int scale;
        uint64_t digits = nearest_digits(value, p, &scale);
        for (int zeros = 1; zeros + p <= 19; zeros++) {
            digits *= 10;
            scale--;
            for (int step = -9; step <= 9; step++) {
                compose(negative, digits + static_cast<uint64_t>(static_cast<int64_t>(step)), scale, 1, text);
                if (converts_to(text, value)) return true;
            }
        }
    }
    // A mantissa M.d near the value over the very power of ten the field
    // builds: M + d/10 rounded gives every double near M, so the mantissas'
    // steps are no coarser than the value's.
    int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    for (int exponent = magnitude - 16; exponent <= magnitude - 14; exponent++) {
        if (exponent < -exponent_limit || exponent > exponent_limit || exponent == 0) continue;
        long double power = power_of_ten(static_cast<int16_t>(exponent < 0 ? -exponent : exponent));
        long double mantissa = exponent < 0 ? std::fabs(value) * power : std::fabs(value) / power;
        if (mantissa < 1 || mantissa > 1e17L) continue;
        long long whole = std::llround(mantissa);
        for (long long m = whole - 2; m <= whole + 2; m++)
            for (int tenth = 0; tenth <= 9; tenth++) {
                std::string typed = (negative ? "-" : "") + std::to_string(m) + "." + std::to_string(tenth) + "E" +
                                    std::to_string(exponent);
                std::memcpy(text, typed.c_str(), typed.size() + 1); // at most 26 characters
                if (converts_to(text, value)) return true;
            }
    }
    return false;
}
