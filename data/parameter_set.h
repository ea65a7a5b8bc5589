// The 167 numbers the editor edits, one array per screen column; a
// parameter's address (its place on the screen, its position in the file)
// and its value's texts; the load from the data file.
#pragma once

#include <cstdint>

constexpr int column_count = 4;
constexpr int item_counts[column_count] = {60, 60, 30, 17};
constexpr int parameter_count = 167;

struct parameter_values {
    double initial_data[60];           // column 0, "ИСХОДНЫЕ ДАННЫЕ"
    double boundary_conditions[60];    // column 1, "ГРАНИЧНЫЕ УСЛОВИЯ"
    int16_t print_parameters[30];      // column 2, "ПАРАМЕТРЫ ПЕЧАТИ", signed
    double calculation_conditions[17]; // column 3, "УСЛОВИЯ РАСЧЕТА"
};

extern parameter_values parameter_set; // all zero until the load

// ---- A parameter's address --------------------------------------------------
// A parameter stands at a place on the screen, its column and its row there,
// and at a position 1-167 in the data file, the columns one after another.

struct place {
    int column; // 0-3
    int row;    // within the column, from 0
};

place place_at(int position); // position 1-167
int position_of(place at);    // 1-167

// The print parameters' column holds 16-bit integers, the others doubles.
bool is_integer_column(int column);

// The double array of column 0, 1 or 3.
double* column_doubles(int column);

// The value at a place of set as the data file writes it ("%.20g", "%i"),
// NUL-terminated, no line end, into text (number_text_size bytes); the
// number of characters.
int written_text(const parameter_values* set, place at, char* text);
// The value at a place of the editor's set as the value bar shows it:
// "%20i", or "%40.20f" from 9e-20 to 9e20 and "%40.20e" beyond (zero
// included), infinities and NaNs as the file writes them; into text
// (shown_text_size bytes).
constexpr int shown_text_size = 44; // the longest fixed form is 43 characters
void shown_text(place at, char* text);
// The value at a place of from into to.
void copy_value(const parameter_values* from, parameter_values* to, place at);

// ---- The load ---------------------------------------------------------------

// The 167 numbers of a data file's text into set: 167 when all were read
// within range, fewer when not, -1 when more than white space follows them.
int read_values(const char* text, long length, parameter_values* set);

// Fills the set from the file, or announces a new file and leaves it zero.
void load_parameter_set(const char* file_name);

// What the last load found, for a check of a file without the window.
struct load_report {
    bool read;          // a regular file was there and read (missing, unreadable, refused: false)
    int numbers;        // numbers read within a double's range, of 167
    int beyond_range;   // numbers read that no double can take (stored as +INF or -INF)
    int first_beyond;   // the position 1-167 of the first of those; 0: none
    bool extra_text;    // all 167 read, and more text after them
    int wrapped;        // integers written outside -32768..32767, kept modulo 65536
    int first_wrapped;  // the position 1-167 of the first of those; 0: none
    bool lacking[167];  // by position 0-166: no number there (the value stays as it was)
    bool missing;       // nothing under the name (the editor's new file)
};
extern load_report last_load;

// Whether the save is to keep the file on disk as a .bak first: the last
// load left part of it unread, and no save has written the set over it.
bool backup_before_save();
void whole_set_saved(); // a save wrote the set over the file: it is complete
