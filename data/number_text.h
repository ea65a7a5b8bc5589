// The numbers of the data file as text: reading them the way the simulation's
// DOS runtime read "%lf" and "%u", and writing them as "%.20g" and "%i",
// always with a decimal point whatever the user's locale.
#pragma once

#include <cstdint>
#include <cstdio>

// A data file being read: CR bytes are dropped and Ctrl-Z (0x1A) ends the text,
// as DOS text mode did. A conversion that fails gives back what it looked at.
struct number_source {
    FILE* file;     // opened for reading in binary mode; nullptr: bytes instead
    int ahead[4];   // bytes read and given back, the last one to come next
    int ahead_count; // how many of ahead are waiting
    bool ended;     // Ctrl-Z or the end of the file has been reached
    const char* bytes; // the text in memory, where there is no file
    long length;    // how many bytes it has
    long at;        // the next one to read
};

// One "%lf": true and the value when a number is there; false when not, having
// taken only the white space before it. *out_of_range tells a number beyond a
// double's range (read as +INF or -INF) or a non-zero one too small for any
// double (read as zero).
bool scan_double(number_source* source, double* value, bool* out_of_range);

// One "%u" into a 16-bit slot: sign and digits, wrapped to 32 bits, low 16
// kept. *out_of_range tells a number as written outside -32768..32767.
bool scan_integer(number_source* source, int16_t* value, bool* out_of_range);

// Skips white space; true when nothing else is left in the file, the bytes
// after a Ctrl-Z included (white space and further Ctrl-Z only).
bool rest_is_blank(number_source* source);

constexpr int number_text_size = 32; // longest written number with its NUL

// "%.20g" of value ("+INF", "-INF", "+NAN", "-NAN" when not finite) into text,
// NUL-terminated, no line end; the number of characters.
int write_double(double value, char* text);

// "%i" of value into text, NUL-terminated; the number of characters.
int write_integer(int16_t value, char* text);

// ---- For tests ----------------------------------------------------------------
// The next byte of the text, or EOF at its end.
int next_text_byte(number_source* source);
