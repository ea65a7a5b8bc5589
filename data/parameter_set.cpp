// The one parameter set: a parameter's place and position, its value as the
// data file writes it and as the value bar shows it, and the set's load from
// the data file before graphics.
#include "data/parameter_set.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "data/data_file.h"
#include "data/file_notices.h"
#include "data/number_text.h"

parameter_values parameter_set;  // the values being edited, zero at start
load_report last_load;           // what the load found
static bool keep_backup;         // the load left part of the file unread, and no save wrote over it

// ---- A parameter's address ------------------------------------------------------

place place_at(int position)
{
    place at = {0, position - 1};
    while (at.row >= item_counts[at.column]) at.row -= item_counts[at.column++];
    return at;
}

int position_of(place at)
{
    int position = at.row + 1;
    for (int column = 0; column < at.column; column++) position += item_counts[column];
    return position;
}

bool is_integer_column(int column)
{
    return column == 2;
}

static double* doubles_of(parameter_values* set, int column)
{
    if (column == 0) return set->initial_data;
    if (column == 1) return set->boundary_conditions;
    return set->calculation_conditions;
}

static const double* doubles_of(const parameter_values* set, int column)
{
    return doubles_of(const_cast<parameter_values*>(set), column);
}

double* column_doubles(int column)
{
    return doubles_of(&parameter_set, column);
}

// ---- The value's texts ------------------------------------------------------------

int written_text(const parameter_values* set, place at, char* text)
{
    if (is_integer_column(at.column)) return write_integer(set->print_parameters[at.row], text);
    return write_double(doubles_of(set, at.column)[at.row], text);
}

// text := the n characters at digits, padded on the left to width.
static void pad_shown_text(const char* digits, int n, int width, char* text)
{
    int pad = n < width ? width - n : 0;
    std::memset(text, ' ', pad);
    std::memcpy(text + pad, digits, n);
    text[pad + n] = '\0';
}

void shown_text(place at, char* text)
{
    char digits[shown_text_size];
    if (is_integer_column(at.column)) {
        // "%20i": the 16-bit element as a signed number in 20 characters.
        std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, parameter_set.print_parameters[at.row]);
        pad_shown_text(digits, static_cast<int>(r.ptr - digits), 20, text);
        return;
    }
    double v = column_doubles(at.column)[at.row];
    if (!std::isfinite(v)) { // only from a data file; shown as the file writes it
        const char* word = std::isnan(v) ? (std::signbit(v) ? "-NAN" : "+NAN") : (v < 0 ? "-INF" : "+INF");
        pad_shown_text(word, 4, 40, text);
        return;
    }
    double magnitude = std::fabs(v);
    std::chars_format form = std::chars_format::scientific;
    if (!(magnitude > 9e20) && magnitude >= 9e-20) form = std::chars_format::fixed;
    std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, v, form, 20);
    pad_shown_text(digits, static_cast<int>(r.ptr - digits), 40, text);
}

void copy_value(const parameter_values* from, parameter_values* to, place at)
{
    if (is_integer_column(at.column)) to->print_parameters[at.row] = from->print_parameters[at.row];
    else doubles_of(to, at.column)[at.row] = doubles_of(from, at.column)[at.row];
}

// ---- The load ----------------------------------------------------------------------

// What one conversion into the editor's own set found, into last_load.
static void note_element(int column, int position, bool read, bool out_of_range)
{
    if (!read) last_load.lacking[position - 1] = true;
    else if (out_of_range && is_integer_column(column) && last_load.wrapped++ == 0) last_load.first_wrapped = position;
    else if (out_of_range && !is_integer_column(column) && last_load.beyond_range++ == 0)
        last_load.first_beyond = position;
}

// One conversion into an element of set, column 2 with "%u", the others
// with "%lf". 1 when it read a number within range (an integer wrapped into
// 16 bits counts, as the runtime kept it); *read_any when it read one at all.
static int scan_element(number_source* source, parameter_values* set, int column, int item, int position,
                        bool* read_any)
{
    bool out_of_range = false;
    bool read;
    if (is_integer_column(column)) read = scan_integer(source, &set->print_parameters[item], &out_of_range);
    else read = scan_double(source, &doubles_of(set, column)[item], &out_of_range);
    *read_any |= read;
    if (set == &parameter_set) note_element(column, position, read, out_of_range);
    return read && (is_integer_column(column) || !out_of_range) ? 1 : 0;
}

// The 167 conversions in file order; the numbers read within range.
static int scan_values(number_source* source, parameter_values* set, bool* read_any)
{
    int numbers = 0;
    int position = 0;
    for (int column = 0; column < column_count; column++)
        for (int item = 0; item < item_counts[column]; item++)
            numbers += scan_element(source, set, column, item, ++position, read_any);
    return numbers;
}

int read_values(const char* text, long length, parameter_values* set)
{
    number_source source = {nullptr, {}, 0, false, text, length, 0};
    bool read_any = false;
    int numbers = scan_values(&source, set, &read_any);
    return rest_is_blank(&source) ? numbers : -1;
}

void load_parameter_set(const char* file_name)
{
    keep_backup = false;
    last_load = {};
    FILE* file = open_data_file(file_name);
    last_load.missing = data_file_missing();
    if (file == nullptr) return;
    number_source source = {file, {}, 0, false, nullptr, 0, 0};
    bool read_any = false; // any number at all, out of range too
    int numbers = scan_values(&source, &parameter_set, &read_any); // read and within a double's range
    bool rest_blank = rest_is_blank(&source);
    std::fclose(file);
    last_load.read = true;
    last_load.numbers = numbers;
    last_load.extra_text = numbers == 167 && !rest_blank;
    // A blank file has nothing to lose; anything short of 167 clean numbers does.
    bool blank = !read_any && rest_blank;
    keep_backup = !blank && !(numbers == 167 && rest_blank);
    if (keep_backup && numbers == 167) announce_extra_text(file_name);
    else if (keep_backup) announce_incomplete_file(file_name, numbers);
    if (last_load.wrapped == 0) return;
    place at = place_at(last_load.first_wrapped);
    announce_wrapped_integers(file_name, last_load.wrapped, last_load.first_wrapped, at.row + 1,
                              parameter_set.print_parameters[at.row]);
}

bool backup_before_save()
{
    return keep_backup;
}

void whole_set_saved()
{
    keep_backup = false;
}
