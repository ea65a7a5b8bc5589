// The typing field of the edit box: filters keys into a decimal number and
// converts it digit by digit with a 64-bit significand, rounded to double at each store.
#pragma once

#include <cstdint>

double read_number(double old);  // the typed value after Enter, old itself after Esc
// The window's close (key_close) while a number is typed keeps it: the entry
// ends as Enter ends it (with nothing typed, old stays), and this is set so
// that the exit question comes next.
extern bool closed_while_typing;
double power_of_ten(int16_t n);  // n multiplications by 10; 1.0 for n <= 0

// The conversion on its own, for a text of the form the key filter lets through.
double convert_number_text(const char* text);
extern char entry_text[40];      // what the last entry held, E for any exponent letter
