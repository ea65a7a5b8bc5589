// The rules of a number typed into the edit box, for its keys and for a
// script's text alike: which bytes the field takes, the conversion digit by
// digit with a 64-bit significand, rounded to double at each store.
#pragma once

#include <cstdint>

constexpr int entry_limit = 37;  // characters that fit the input field
constexpr int paste_limit = 256; // characters of a pasted text looked at; a longer one is no number

// The conversion on its own, for a text of the form the key filter lets through.
double convert_number_text(const char* text);
// Whether value truncated toward zero lies in low..high: Enter on a text
// beyond them sounds the bell, as the 16-bit column cannot hold it.
bool whole_part_within(double value, double low, double high);
// A text the field takes that converts to value bit for bit (the fewest
// digits found near it, in a plain or an exponent form) into text (40
// bytes); false when none is found: infinities, NaN, values beyond what 37
// characters and an exponent of 127 reach. Typing the data file's 20 digits
// need not give the value back, as each digit is rounded on its own.
bool typed_form(double value, char* text);

// Whether the field takes byte c after the count characters of entry, and if
// not, why: the key filter's rules, for the keys and for a text from a script.
// A comma is taken as the decimal point.
enum entry_verdict {
    entry_taken,
    entry_full,                 // 37 characters already
    entry_no_number_character,  // not a digit, minus, point or exponent letter
    entry_exponent_first,       // an exponent letter as the first character
    entry_second_exponent,
    entry_misplaced_minus,      // a minus neither first nor right after E
    entry_second_point,
    entry_point_in_exponent,
    entry_exponent_too_large,   // the exponent would pass 127
};
entry_verdict judge_entry_key(const char* entry, int count, unsigned char c);
char entry_character(unsigned char c); // what the field stores for a byte it takes: E for any exponent letter

// A number as a spreadsheet copies it (UTF-8), in the form the key filter
// takes, into out (size bytes): white space around it dropped, spaces between
// digit groups dropped, a decimal comma as a point, U+2212 as '-', a '+'
// dropped, any exponent letter as E. False, out empty, for any other text.
bool pasted_number_text(const char* text, char* out, int size);

// ---- For tests ----------------------------------------------------------------
double power_of_ten(int16_t n);  // n multiplications by 10; 1.0 for n <= 0
