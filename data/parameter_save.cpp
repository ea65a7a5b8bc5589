// A typed value stored as the edit box stores it; the set's save, its 167
// lines over the data file, the journal holding them first; and their rescue
// into the journal, a rescue file or the console when the run cannot save them.
#include "data/parameter_save.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "data/data_file.h"
#include "data/file_notices.h"
#include "data/journal.h"
#include "data/parameter_set.h"
#include "data/typed_number.h"

static char data_text[data_text_size]; // the 167 lines on their way to a file
static char rescue_name[path_size];    // the rescue file, once there is one

// The low 16 bits of the typed number truncated toward zero. Beyond the range
// of a 64-bit integer the double is itself an integer, and its remainder
// modulo 65536 gives the same low bits.
static int16_t low_16_bits(double v)
{
    constexpr double two_to_63 = 9223372036854775808.0;
    int64_t whole = std::fabs(v) < two_to_63 ? static_cast<int64_t>(v)
                                              : static_cast<int64_t>(std::fmod(v, 65536.0));
    return static_cast<int16_t>(static_cast<uint16_t>(whole));
}

void store_typed_value(place at, double typed)
{
    begin_parameter_store();
    if (is_integer_column(at.column)) parameter_set.print_parameters[at.row] = low_16_bits(typed);
    else column_doubles(at.column)[at.row] = typed;
    end_parameter_store();
}

bool typed_value_fits(int column, double typed)
{
    return !is_integer_column(column) || whole_part_within(typed, INT16_MIN, INT16_MAX);
}

// The 167 lines in file order into data_text; their length.
static int format_parameter_set()
{
    int length = 0;
    for (int position = 1; position <= parameter_count; position++) {
        length += written_text(&parameter_set, place_at(position), data_text + length);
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
    const char* reason = write_data_file(file_name, data_text, length, backup_before_save());
    if (reason != nullptr) {
        journal_save_under_way(false); // the file kept its content: the typed places are again what a recovery takes
        return reason;
    }
    whole_set_saved();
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
