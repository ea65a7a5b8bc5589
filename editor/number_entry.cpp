// The edit box's typing field: which keys may form a number, their echo in the
// input field, and the digit-by-digit conversion with the coprocessor's 64-bit
// significand, rounded to double at every store: the last bits of a typed
// number depend on both.
#include "editor/number_entry.h"

#include "editor/edit_box.h"
#include "machine/extended_float.h"
#include "machine/cp866.h"
#include "machine/keys.h"
#include "machine/graphics.h"

char entry_text[40];          // the accepted characters, zero-terminated; always E for the exponent letter
static int8_t entry_count;    // characters in entry_text, 0 to 37
static uint8_t exponent_seen; // set while entry_text holds an E
static uint8_t point_seen;    // set while entry_text holds a decimal point
static int16_t pen_x;         // where the next character is drawn: edit_field_x + 8 x count
static int16_t pen_y;         // the input field's text line, fixed for one entry
static char key[2];           // the last byte read, as a one-character text

constexpr int entry_limit = 37;   // characters that fit the input field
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

// ---- Key entry ------------------------------------------------------------------

// The exponent the typed digits after E would make with one more digit; the
// digit is refused when that passes 127, so the result stays finite.
static bool exponent_would_overflow(char digit)
{
    int exponent = 0;
    int at = 0;
    while (entry_text[at] != 'E') at++;
    for (at++; at < entry_count; at++)
        if (is_digit(entry_text[at])) exponent = exponent * 10 + (entry_text[at] - '0');
    return exponent * 10 + (digit - '0') > exponent_limit;
}

static bool is_exponent_letter(unsigned char c)
{
    return c == 'E' || c == 'e' || c == static_cast<unsigned char>("Е"_cp866[0]) ||
           c == static_cast<unsigned char>("е"_cp866[0]);
}

static void accept(char stored)
{
    entry_text[entry_count] = stored;
    entry_count++;
    outtextxy(pen_x, pen_y, key);
    pen_x += 8;
}

static void take_back()
{
    entry_count--;
    pen_x -= 8;
    bar(pen_x, pen_y, pen_x + 8, pen_y + 8);
    if (entry_text[entry_count] == 'E') exponent_seen = 0;
    if (entry_text[entry_count] == '.') point_seen = 0;
    entry_text[entry_count] = 0;
}

// The five rules, in this order; a byte that meets none is ignored.
static void filter_key(unsigned char c)
{
    bool room = entry_count < entry_limit;
    if (is_digit(static_cast<char>(c))) {
        if (room && !(exponent_seen && exponent_would_overflow(static_cast<char>(c)))) accept(static_cast<char>(c));
    } else if (is_exponent_letter(c)) {
        if (entry_count >= 1 && room && !exponent_seen) {
            accept('E');
            exponent_seen = 1;
        }
    } else if (c == '-') {
        if (room && (entry_count == 0 || entry_text[entry_count - 1] == 'E')) accept('-');
    } else if (c == '.') {
        if (room && !point_seen && !exponent_seen) {
            accept('.');
            point_seen = 1;
        }
    } else if (c == char_backspace) {
        if (entry_count != 0) take_back();
    }
}

double read_number(double old)
{
    for (char& c : entry_text) c = 0;
    setcolor(62);
    setfillstyle(1, 56);
    entry_count = 0;
    exponent_seen = 0;
    point_seen = 0;
    pen_x = edit_field_x;
    pen_y = static_cast<int16_t>(edit_box_top() + edit_field_line);
    for (;;) {
        key[0] = static_cast<char>(getch());
        key[1] = 0;
        unsigned char c = static_cast<unsigned char>(key[0]);
        if (c == char_enter && entry_count != 0) return convert_number_text(entry_text);
        if (c == char_esc) return old;
        filter_key(c);
    }
}
