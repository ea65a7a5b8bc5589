// The typing field of the edit box: filters keys into a decimal number and
// converts it digit by digit with a 64-bit significand, rounded to double at each store.
#pragma once

#include <cstdint>

double read_number(double old);  // the typed value after Enter, old itself after Esc
double power_of_ten(int16_t n);  // n multiplications by 10; 1.0 for n <= 0

// The conversion on its own, for a text of the form the key filter lets through.
double convert_number_text(const char* text);
extern char entry_text[40];
// A number as a spreadsheet copies it (UTF-8), in the form the key filter
// takes, into out (size bytes): white space around it dropped, spaces between
// digit groups dropped, a decimal comma as a point, U+2212 as '-', a '+'
// dropped, any exponent letter as E. False, out empty, for any other text.
bool pasted_number_text(const char* text, char* out, int size);      // what the last entry held, E for any exponent letter
