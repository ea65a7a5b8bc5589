// The one parameter set, its load from the data file before graphics and its
// save after it; also the rescue of the values when the run cannot save them,
// and the guard that keeps a rescue from another thread off a value half stored.
#include "data/parameter_set.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "data/data_file.h"
#include "data/journal.h"
#include "data/number_text.h"

parameter_values parameter_set;        // the values being edited, zero at start
load_report last_load;                 // what the load found
static bool keep_backup;               // the load left part of the file unread
static char data_text[data_text_size]; // the 167 lines on their way to a file
static char rescue_name[path_size];    // the rescue file, once there is one
static std::atomic<bool> storing;      // the editor is storing a value
static std::atomic<bool> frozen;       // a rescue reads the set: no store may start

double* column_doubles(int column)
{
    if (column == 0) return parameter_set.initial_data;
    if (column == 1) return parameter_set.boundary_conditions;
    return parameter_set.calculation_conditions;
}

// What one conversion into the editor's own set found, into last_load.
static void note_element(int column, int position, bool read, bool out_of_range)
{
    if (!read) last_load.lacking[position - 1] = true;
    else if (out_of_range && column == 2 && last_load.wrapped++ == 0) last_load.first_wrapped = position;
    else if (out_of_range && column != 2 && last_load.beyond_range++ == 0) last_load.first_beyond = position;
}

// One conversion into an element of set, column 2 with "%u", the others
// with "%lf". 1 when it read a number within range (an integer wrapped into
// 16 bits counts, as the runtime kept it); *read_any when it read one at all.
static int scan_element(number_source* source, parameter_values* set, int column, int item, int position,
                        bool* read_any)
{
    bool out_of_range = false;
    bool read;
    if (column == 2) {
        read = scan_integer(source, &set->print_parameters[item], &out_of_range);
    } else {
        double* doubles = column == 0 ? set->initial_data : column == 1 ? set->boundary_conditions
                                                                        : set->calculation_conditions;
        read = scan_double(source, &doubles[item], &out_of_range);
    }
    *read_any |= read;
    if (set == &parameter_set) note_element(column, position, read, out_of_range);
    return read && (column == 2 || !out_of_range) ? 1 : 0;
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
    int row = last_load.first_wrapped - item_counts[0] - item_counts[1]; // in the integers' column, from 1
    if (last_load.wrapped > 0)
        announce_wrapped_integers(file_name, last_load.wrapped, last_load.first_wrapped, row,
                                  parameter_set.print_parameters[row - 1]);
}

int format_value(const parameter_values* set, int index, char* text)
{
    if (index >= 120 && index < 150) return write_integer(set->print_parameters[index - 120], text);
    if (index < 60) return write_double(set->initial_data[index], text);
    if (index < 120) return write_double(set->boundary_conditions[index - 60], text);
    return write_double(set->calculation_conditions[index - 150], text);
}

void copy_value(const parameter_values* from, parameter_values* to, int index)
{
    if (index >= 120 && index < 150) to->print_parameters[index - 120] = from->print_parameters[index - 120];
    else if (index < 60) to->initial_data[index] = from->initial_data[index];
    else if (index < 120) to->boundary_conditions[index - 60] = from->boundary_conditions[index - 60];
    else to->calculation_conditions[index - 150] = from->calculation_conditions[index - 150];
}

// The 167 lines in file order into data_text; their length.
static int format_parameter_set()
{
    int length = 0;
    for (int index = 0; index < 167; index++) {
        length += format_value(&parameter_set, index, data_text + length);
        data_text[length++] = '\r'; // the simulation's files end lines in CR LF
        data_text[length++] = '\n';
    }
    data_text[length] = 0;
    return length;
}

// The journal holds the values before the file is written over, every place
// of it to be taken, so that a save cut short by a power cut (half a write in
// place) is repaired from it whole at the next start.
const char* try_save_parameter_set(const char* file_name)
{
    int length = format_parameter_set();
    journal_save_under_way(true);
    const char* reason = write_data_file(file_name, data_text, length, keep_backup);
    if (reason != nullptr) {
        journal_save_under_way(false); // the file kept its content: the typed places are again what a recovery takes
        return reason;
    }
    keep_backup = false; // the file is complete now
    remove_journal();
    return nullptr;
}

int save_parameter_set(const char* file_name)
{
    const char* reason = try_save_parameter_set(file_name);
    return reason != nullptr ? rescue_parameter_set(file_name, reason) : 0;
}

// The rescue's name is the journal's (async-signal-safe, for a crash's handler).
static void copy_name(const char* name)
{
    std::size_t length = std::strlen(name);
    if (length >= sizeof rescue_name) length = sizeof rescue_name - 1;
    std::memcpy(rescue_name, name, length);
    rescue_name[length] = 0;
}

// The journal is the rescue; where the run has none, a rescue file; where
// that fails too, the console gets the values themselves.
int rescue_parameter_set(const char* file_name, const char* reason)
{
    int length = format_parameter_set();
    const char* journal = journal_with_values();
    int error = 0;
    if (journal != nullptr) copy_name(journal);
    else error = write_rescue_file(data_text, length, rescue_name, sizeof rescue_name);
    announce_unsaved(file_name != nullptr ? file_name : "", reason, error, rescue_name);
    if (error != 0) announce_values(data_text);
    return -1;
}

void rescue_parameter_set_in_handler(const char* file_name, const char* reason)
{
    int length = format_parameter_set();
    const char* journal = journal_with_values();
    int error = 0;
    if (journal != nullptr) copy_name(journal);
    else error = write_prepared_rescue_file(data_text, length, rescue_name, sizeof rescue_name);
    announce_unsaved_in_handler(file_name != nullptr ? file_name : "", reason, error, rescue_name);
    if (error != 0) announce_values(data_text);
}

// ---- The guard ------------------------------------------------------------------
// Each side raises its own flag and then looks at the other's (all sequentially
// consistent), so either the store sees the freeze and never starts, or the
// freeze sees the store and waits for it to end.

void begin_parameter_store()
{
    storing = true;
    if (!frozen) return;
    storing = false;
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1)); // the rescuer ends the process
}

void end_parameter_store()
{
    journal_store();
    storing = false;
}

void freeze_parameter_set(bool in_handler)
{
    frozen = true;
    // A crash in the middle of a store leaves the flag up for good; the
    // handler then takes the set as it is.
    for (long turns = 0; storing && (!in_handler || turns < 1000000); turns++) std::this_thread::yield();
}
