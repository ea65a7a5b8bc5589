// The journal of the values: where it goes and what it is named, taking its
// room at the start, a stored value's lines written and flushed, the journal
// a gone run left moved aside and read back, and its end after the save.
#include "data/journal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "data/data_file.h"
#include "data/number_text.h"
#include "data/parameter_set.h"
#include "host/journal_file.h"
#include "machine/console.h"
#include "machine/cp866.h"

constexpr int place_count = 4;         // the data file's folder, then the host's three
constexpr int name_size = journal_name_size;

static bool journal_open;               // this run has a journal
static bool journal_written;            // it holds the set (its lines, not the reserved zeros)
static char journal_name[name_size];    // its name
static char journal_text[journal_size]; // what it holds, once written
static char new_text[journal_size];     // the set's lines on their way to it
static bool found;                      // a gone run's values wait for the question
static char found_name[name_size];      // where its journal was moved aside
static char found_was[name_size];       // and the name it had
static parameter_values found_values;   // its values
static char found_text[journal_size];   // its bytes as read
static char suffix[96];                 // a journal name's end being composed
static bool found_torn[167];            // the found journal's lines that failed their check
static int found_torn_count;            // how many did

constexpr unsigned long long fnv_basis = 14695981039346656037ull;

// A 64-bit FNV-1a over length bytes (-1: up to a NUL), on from hash.
static unsigned long long fnv1a(unsigned long long hash, const char* bytes, int length)
{
    for (int k = 0; length < 0 ? bytes[k] != 0 : k < length; k++)
        hash = (hash ^ static_cast<unsigned char>(bytes[k])) * 1099511628211ull;
    return hash;
}

// A line's check into check, as blanks and tabs: the low 32 bits of the
// FNV-1a of its number (0 to 166, one byte) and its value's bytes, so a line
// half old, half new fails it.
static void line_check(int index, const char* line, char* check)
{
    char number = static_cast<char>(index);
    unsigned long long hash = fnv1a(fnv1a(fnv_basis, &number, 1), line, journal_value_size);
    for (int bit = 0; bit < journal_check_size; bit++)
        check[bit] = (hash >> (journal_check_size - 1 - bit)) & 1 ? '\t' : ' ';
}

static bool line_intact(int index, const char* line)
{
    char wanted[journal_check_size];
    line_check(index, line, wanted);
    return std::memcmp(wanted, line + journal_value_size, journal_check_size) == 0 &&
           line[journal_line_size - 2] == '\r' && line[journal_line_size - 1] == '\n';
}

// The set's 167 lines into text, each padded to the line size and checked.
static void format_journal(const parameter_values* set, char* text)
{
    for (int index = 0; index < 167; index++) {
        char* line = text + index * journal_line_size;
        int length = format_value(set, index, line);
        std::memset(line + length, ' ', journal_value_size - length);
        line_check(index, line, line + journal_value_size);
        line[journal_line_size - 2] = '\r';
        line[journal_line_size - 1] = '\n';
    }
}

// ---- Names ------------------------------------------------------------------------

// A 64-bit FNV-1a of the data file's absolute name: journals of files of one
// name in different folders differ in a shared place.
static unsigned long long name_hash(const char* target)
{
    char absolute[path_size];
    const char* name = absolute_name(target, absolute, sizeof absolute) == 0 ? absolute : target;
    return fnv1a(fnv_basis, name, -1);
}

// A journal name's end into suffix: the hash of the target when hashed, what
// it is, its number (0: none), and an extension a double click opens.
static void compose_suffix(bool hashed, const char* target, const char* what, int number)
{
    char hash[24] = "";
    if (hashed) std::snprintf(hash, sizeof hash, "-%016llx", name_hash(target));
    char count[16] = "";
    if (number > 0) std::snprintf(count, sizeof count, "-%d", number);
    std::snprintf(suffix, sizeof suffix, "%s.vormix1-%s%s.txt", hash, what, count);
}

// The name in place 0 (the data file's folder) to 3 of what: "journal", or
// "kept" with a number for one moved aside (0: none). In the shared places,
// and beside a data file whose name had to be cut short to take the suffix,
// the hash tells apart files whose names are cut to the same. make: the
// place's folder is made where it is missing.
static bool journal_name_in(int place, const char* target, const char* what, int number, char* name, bool make)
{
    compose_suffix(place > 0, target, what, number);
    if (place > 0) return journal_place(place - 1, target, suffix, name, name_size, make);
    if (!name_beside(name, name_size, target, suffix)) return false;
    if (std::strlen(name) == std::strlen(target) + std::strlen(suffix)) return true; // the whole name
    compose_suffix(true, target, what, number);
    return name_beside(name, name_size, target, suffix);
}

// ---- A journal left behind -----------------------------------------------------------

static bool holds_values(const char* text, long length)
{
    for (long k = 0; k < length; k++)
        if (text[k] != 0) return true;
    return false;
}

// The found journal moved aside to the first free kept name; false when none would take it.
static bool move_found_aside(int place, const char* target, const char* name)
{
    for (int number = 0; number < 100; number++) {
        if (!journal_name_in(place, target, "kept", number, found_name, false)) return false;
        int error = move_aside(name, found_name);
        if (error == 0) return true;
        if (error != EEXIST) return false;
    }
    return false;
}

// A line of a journal of this format that fails its check (a power cut in
// the middle of its write left it half old, half new) is no typed value: the
// file's line (in new_text) stands in its place, and the start says so.
static void replace_torn_lines()
{
    for (int index = 0; index < 167; index++) {
        char* line = found_text + index * journal_line_size;
        found_torn[index] = !line_intact(index, line);
        if (!found_torn[index]) continue;
        std::memcpy(line, new_text + index * journal_line_size, journal_line_size);
        found_torn_count++;
    }
}

static void announce_torn_lines()
{
    char numbers[167 * 5 + 1];
    int length = 0;
    for (int index = 0; index < 167; index++)
        if (found_torn[index])
            length += std::snprintf(numbers + length, sizeof numbers - length, "%s%d", length > 0 ? ", " : "", index + 1);
    console_print(" Испорчены при сбое строки журнала: "_cp866);
    console_print(numbers);
    console_print("; вместо них взяты значения из файла\n"_cp866);
}

// differs: its values wait for the question; else it is kept for the user to see.
static void announce_found(const char* file_name, bool readable, bool differs)
{
    console_print(" Файл "_cp866);
    console_print_name(file_name);
    console_print(differs    ? ": прежний сеанс не записал значения; они в файле "_cp866
                  : readable ? ": журнал прежнего сеанса сохранён как "_cp866
                             : ": журнал прежнего сеанса не читается; он сохранён как "_cp866);
    console_print_name(found_name);
    console_print("\n\a");
    if (found_torn_count > 0) announce_torn_lines();
    console_wait(2000);
}

// The journal at name, not held by a run that lives: its values, when they
// are not what the file holds, are moved aside to wait for the question; one
// with a torn line is moved aside whatever it holds. A journal of the earlier
// format (lines without their check) is read as it was. True when it was
// dealt with (none, or found).
static bool look_at_journal(const char* file_name, int place, const char* target, const char* name)
{
    int error = open_journal(journal_left, name, false);
    if (error != 0) return false;
    long length = read_journal(journal_left, found_text, sizeof found_text);
    if (length <= 0 || !holds_values(found_text, length)) {
        close_journal(journal_left);
        remove_name(name); // reserved, never written: nothing was lost
        return false;
    }
    format_journal(&parameter_set, new_text);
    found_torn_count = 0;
    if (length == journal_size) replace_torn_lines();
    int numbers = read_values(found_text, length, &found_values);
    bool readable = numbers == 167, differs = false;
    if (readable) {
        format_journal(&found_values, found_text);
        differs = std::memcmp(new_text, found_text, journal_size) != 0;
        if (!differs && found_torn_count == 0) { // saved, then not removed
            close_journal(journal_left);
            remove_name(name);
            return false;
        }
    }
    std::memcpy(found_was, name, name_size);
    if (!move_found_aside(place, target, name)) {
        close_journal(journal_left); // it stays where it is, for the next start
        return false;
    }
    found = differs;
    if (found) arm_journal_undo(nullptr, found_name, found_was); // an ending in the wait below puts it back
    announce_found(file_name, readable, differs);
    return true;
}

// ---- This run's journal ---------------------------------------------------------------

static bool make_journal(const char* name)
{
    if (open_journal(journal_own, name, true) != 0) return false;
    std::memset(journal_text, 0, sizeof journal_text);
    int error = write_journal(journal_own, 0, journal_text, journal_size);
    if (error == 0) error = cut_journal(journal_own, journal_size);
    if (error == 0) return true;
    close_journal(journal_own);
    remove_name(name);
    return false;
}

static void announce_no_journal(const char* file_name)
{
    console_print(" Файл "_cp866);
    console_print_name(file_name);
    console_print(": журнал значений негде создать; при сбое набранное может пропасть\n\a"_cp866);
    console_wait(2000);
}

void start_journal(const char* file_name, const char* target)
{
    found = false;
    journal_open = journal_written = false;
    char name[name_size];
    for (int place = 0; place < place_count && !found; place++)
        if (journal_name_in(place, target, "journal", 0, name, false)) look_at_journal(file_name, place, target, name);
    for (int place = 0; place < place_count && !journal_open; place++)
        if (journal_name_in(place, target, "journal", 0, journal_name, true)) journal_open = make_journal(journal_name);
    if (!journal_open) announce_no_journal(file_name);
    // Until a value is written, an ending (Ctrl+C in the wait for a display)
    // takes the start back, as abandon_journal does.
    arm_journal_undo(journal_open ? journal_name : nullptr, found ? found_name : nullptr, found_was);
}

bool journal_found()
{
    return found;
}

void take_found_journal()
{
    disarm_journal_undo();
    found = false;
    begin_parameter_store();
    parameter_set = found_values;
    end_parameter_store();
    close_journal(journal_left);
    if (found_torn_count == 0) remove_name(found_name); // else what a torn line held stays to be seen
}

void keep_found_journal()
{
    disarm_journal_undo();
    found = false;
    close_journal(journal_left);
    console_print(" Значения прежнего сеанса оставлены в файле "_cp866);
    console_print_name(found_name);
    console_print("\n");
}

// ---- Writing ----------------------------------------------------------------------------

// The lines of new_text that differ from what the journal holds, as one write.
static void write_changed_lines()
{
    int first = 0, last = journal_size;
    if (journal_written) {
        while (first < journal_size && new_text[first] == journal_text[first]) first++;
        while (last > first && new_text[last - 1] == journal_text[last - 1]) last--;
        if (first == last) return;
        first -= first % journal_line_size;
        last += (journal_line_size - last % journal_line_size) % journal_line_size;
    }
    disarm_journal_undo(); // it holds values from here: an ending never takes it away
    if (write_journal(journal_own, first, new_text + first, last - first) != 0) {
        journal_open = false; // the rescue goes to a rescue file instead
        return;
    }
    std::memcpy(journal_text + first, new_text + first, last - first);
    journal_written = true;
}

void journal_store()
{
    if (!journal_open) return;
    format_journal(&parameter_set, new_text);
    write_changed_lines();
}

const char* journal_with_values()
{
    journal_store();
    return journal_open ? journal_name : nullptr;
}

void remove_journal()
{
    disarm_journal_undo();
    if (!journal_open) return;
    close_journal(journal_own);
    remove_name(journal_name);
    journal_open = journal_written = false;
}

void abandon_journal()
{
    remove_journal();
    if (!found) return;
    found = false;
    close_journal(journal_left);
    move_aside(found_name, found_was);
}
