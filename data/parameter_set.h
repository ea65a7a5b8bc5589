// The 167 numbers the editor edits, one array per screen column, and the data
// file of the simulation they are loaded from and saved to.
#pragma once

#include <cstdint>

constexpr int column_count = 4;
constexpr int item_counts[column_count] = {60, 60, 30, 17};

struct parameter_values {
    double initial_data[60];           // column 0, "ИСХОДНЫЕ ДАННЫЕ"
    double boundary_conditions[60];    // column 1, "ГРАНИЧНЫЕ УСЛОВИЯ"
    int16_t print_parameters[30];      // column 2, "ПАРАМЕТРЫ ПЕЧАТИ", signed
    double calculation_conditions[17]; // column 3, "УСЛОВИЯ РАСЧЕТА"
};

extern parameter_values parameter_set; // all zero until the load

// The double array of column 0, 1 or 3; column 2 holds 16-bit integers.
double* column_doubles(int column);

// Value index (0 to 166, in file order) of set as the data file writes it,
// NUL-terminated, no line end; the number of characters.
int format_value(const parameter_values* set, int index, char* text);
// Value index of from into to.
void copy_value(const parameter_values* from, parameter_values* to, int index);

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

// Writes the set to the file, its journal first holding them all; 0 when it
// is safely written (the journal then goes), -1 when it is not (the values
// then sit in the journal or a rescue file and the console says where).
int save_parameter_set(const char* file_name);
// The same write alone, nothing said: nullptr, or why the file was not
// written, the values then still in the journal (data_file_held tells
// whether another program holding a file stopped it).
const char* try_save_parameter_set(const char* file_name);

// Keeps the set in the journal (where the run has none, a rescue file; where
// that fails, on the console) and tells the console that the data file was
// not written, and why; -1. For a run that cannot save in the normal way.
int rescue_parameter_set(const char* file_name, const char* reason);

// The same with async-signal-safe calls only, for a crash: the rescue file goes
// to the directory prepare_rescue_directory read (data_file.h).
void rescue_parameter_set_in_handler(const char* file_name, const char* reason);

// A rescue may come from another thread (a signal, a lost display) while the
// editor runs. The editor brackets each store into parameter_set with these;
// the rescue freezes the set first, after which no store begins (a store
// that would begin waits for the end the rescue brings). The end of a store
// puts it into the journal.
void begin_parameter_store();
void end_parameter_store();
void freeze_parameter_set(bool in_handler); // in_handler: a crash's; bounded
