// The journal of the values: where it goes and what it is named, taking its
// room, a stored value's lines written (flushed beside) with the places typed and
// the record of the file read, the journal a gone run left read back and
// settled by the question, and its end after the save; the guard that
// keeps a rescue from another thread off a value half stored.
#include "data/journal.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "data/data_file.h"
#include "data/number_text.h"
#include "data/parameter_set.h"
#include "host/journal_file.h"
#include "machine/console.h"
#include "machine/cp866.h"
#include "machine/messages.h"

constexpr int place_count = 4;         // the data file's folder, then the host's three
constexpr int name_size = journal_name_size;
// The record of the file read, in bytes: whether it was read (1), its
// volume, number, size, seconds and nanoseconds of its last write, the hash
// of its bytes (8 each), the low 32 bits of the FNV-1a of those.
constexpr int record_numbers = 6;
constexpr int record_size_at = 1 + 8 * 2, record_hash_at = 1 + 8 * 5, record_check_at = 1 + 8 * record_numbers;
constexpr int record_size = record_check_at + 4;
constexpr int record_bits_per_line = journal_line_size - 2;

static bool journal_open;                    // this run has a journal
static bool journal_written;                 // it holds the set (its lines, not the reserved zeros)
static bool saving;                          // the save writes the whole set: every line marked
static char journal_name[name_size];         // its name
static char journal_text[journal_size];      // what it holds, once written
static char new_text[journal_size];          // the set's lines on their way to it
static char loaded_lines[journal_lines_size]; // the set as loaded, unmarked: what a store changes
static bool stored[167];                     // the places a store changed since the load
static const char* shown_file_name;          // the data file's name as given, for the notices
static const char* journal_target;           // the file the journals are named after
static bool found;                           // a gone run's values wait for the question
static bool found_taken;                     // taken, but no journal of this run holds them: it goes with the save
static int found_place;                      // the place it was found in
static char found_name[name_size];           // where it is now
static char found_was[name_size];            // the name it was found under
static parameter_values found_values;        // the file's values with its typed ones in their places
static parameter_values journal_values;      // all of its values as read
static char found_text[journal_size + 1];    // its bytes as read (one more: a longer file is none of ours)
static int found_changes;                    // places whose value a yes changes
static int found_file_changed;               // 1, 0, -1: the file changed since, did not, not recorded
static char suffix[96];                      // a journal name's end being composed
static bool found_torn[167];                 // the found journal's lines that failed their check
static int found_torn_count;                 // how many did
static unsigned char read_record[record_size]; // the file as this run's load read it
static std::atomic<bool> storing;            // the editor is storing a value
static std::atomic<bool> frozen;             // a rescue reads the set: no store may start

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

// The set's 167 lines into text, each padded to the line size, unmarked and checked.
static void format_journal(const parameter_values* set, char* text)
{
    for (int index = 0; index < 167; index++) {
        char* line = text + index * journal_line_size;
        int length = written_text(set, place_at(index + 1), line);
        std::memset(line + length, ' ', journal_value_size - length);
        line_check(index, line, line + journal_value_size);
        line[journal_line_size - 2] = '\r';
        line[journal_line_size - 1] = '\n';
    }
}

// A value's last blank is its mark: a tab where the place is typed.
static bool line_marked(const char* line)
{
    return line[journal_value_size - 1] == '\t';
}

static void mark_line(int index, char* line)
{
    line[journal_value_size - 1] = '\t';
    line_check(index, line, line + journal_value_size);
}

static bool same_value(const char* line, const char* other)
{
    return std::memcmp(line, other, journal_value_size - 1) == 0;
}

// ---- The record of the file read ---------------------------------------------------

static_assert(record_size * 8 <= journal_record_lines * record_bits_per_line, "the record fits its lines");

static void put_number(unsigned char* record, int at, unsigned long long number, int bytes)
{
    for (int k = 0; k < bytes; k++) record[at + k] = static_cast<unsigned char>(number >> (8 * (bytes - 1 - k)));
}

static unsigned long long record_check(const unsigned char* record)
{
    return fnv1a(fnv_basis, reinterpret_cast<const char*>(record), record_check_at) & 0xFFFFFFFFull;
}

// What the load read into read_record.
static void record_the_load()
{
    std::memset(read_record, 0, sizeof read_record);
    const file_identity* identity;
    const char* bytes;
    long length;
    read_record[0] = data_file_as_read(&identity, &bytes, &length) ? 1 : 0;
    if (read_record[0] != 0) {
        const unsigned long long numbers[record_numbers] = {
            identity->volume,
            identity->number,
            static_cast<unsigned long long>(identity->size),
            static_cast<unsigned long long>(identity->modified_seconds),
            static_cast<unsigned long long>(identity->modified_nanoseconds),
            fnv1a(fnv_basis, bytes, static_cast<int>(length)),
        };
        for (int k = 0; k < record_numbers; k++) put_number(read_record, 1 + 8 * k, numbers[k], 8);
    }
    put_number(read_record, record_check_at, record_check(read_record), 4);
}

// read_record as the record's lines into text, a bit a blank or a tab.
static void write_record(char* text)
{
    for (int bit = 0; bit < journal_record_lines * record_bits_per_line; bit++) {
        bool one = bit < record_size * 8 && (read_record[bit / 8] >> (7 - bit % 8)) & 1;
        text[bit / record_bits_per_line * journal_line_size + bit % record_bits_per_line] = one ? '\t' : ' ';
    }
    for (int line = 1; line <= journal_record_lines; line++) {
        text[line * journal_line_size - 2] = '\r';
        text[line * journal_line_size - 1] = '\n';
    }
}

// A found record against this run's: 1 the file it was typed over is not
// the file now (a file read against none, another size or other bytes; the
// same bytes under another identity are the same values), 0 it is, -1 it is
// torn.
static int file_changed_since(const char* text)
{
    unsigned char record[record_size] = {};
    for (int bit = 0; bit < record_size * 8; bit++) {
        char c = text[bit / record_bits_per_line * journal_line_size + bit % record_bits_per_line];
        if (c != ' ' && c != '\t') return -1;
        if (c == '\t') record[bit / 8] |= static_cast<unsigned char>(0x80 >> (bit % 8));
    }
    unsigned char check[4];
    put_number(check, 0, record_check(record), 4);
    if (std::memcmp(check, record + record_check_at, 4) != 0) return -1;
    bool same = record[0] == read_record[0] && std::memcmp(record + record_size_at, read_record + record_size_at, 8) == 0 &&
                std::memcmp(record + record_hash_at, read_record + record_hash_at, 8) == 0;
    return same ? 0 : 1;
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

constexpr int kept_names_tried = 10000; // a shared folder's planted names are passed over

static bool holds_values(const char* text, long length)
{
    for (long k = 0; k < length; k++)
        if (text[k] != 0) return true;
    return false;
}

// The found journal to the first free kept name of its place; where none
// takes it (a folder that takes no names, every name taken), it stays
// where it is and found_name is that name.
static bool move_found_aside()
{
    for (int number = 0; number < kept_names_tried; number++) {
        if (!journal_name_in(found_place, journal_target, "kept", number, found_name, false)) break;
        int error = move_aside(found_was, found_name);
        if (error == 0) return true;
        if (error != EEXIST) break;
    }
    std::memcpy(found_name, found_was, name_size);
    return false;
}

// A line of a journal of a checked format that fails its check (a power cut
// in the middle of its write left it half old, half new) is no typed value:
// the file's line (in new_text) stands in its place, and the start says so.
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
    console_print(message_text(msg_journal_lines_spoiled));
    console_print(numbers);
    console_print(message_text(msg_journal_file_values_instead));
}

// differs: its values wait for the question; else it is kept for the user to see.
static void announce_found(bool readable, bool differs)
{
    console_print(message_text(msg_file));
    console_print_name(shown_file_name);
    console_print(differs    ? message_text(msg_journal_unsaved_in)
                  : readable ? message_text(msg_journal_kept_as)
                             : message_text(msg_journal_unreadable_kept_as));
    console_print_name(found_name);
    console_print("\n\a");
    if (differs && found_file_changed == 1) {
        char text[200];
        std::snprintf(text, sizeof text, message_text(msg_journal_file_changed), found_changes);
        console_print(text);
    }
    if (found_torn_count > 0) announce_torn_lines();
    console_wait(2000);
}

// The found journal's values of length bytes read: the places it marks as
// typed (every place in a journal of an earlier format, which marks none)
// put over the file's values into found_values; how many of them differ
// from the file's, and whether the file changed since. False when it does
// not read as 167 numbers.
static bool read_found_values(long length)
{
    format_journal(&parameter_set, new_text); // the file's lines
    write_record(new_text + journal_lines_size);
    found_torn_count = 0;
    bool marked = length == journal_size; // of this format
    if (marked || length == journal_lines_size) replace_torn_lines();
    if (read_values(found_text, length, &journal_values) != 167) return false;
    found_values = parameter_set;
    for (int index = 0; index < 167; index++)
        if (!marked || line_marked(found_text + index * journal_line_size))
            copy_value(&journal_values, &found_values, place_at(index + 1));
    format_journal(&found_values, found_text); // the lines a yes gives
    found_changes = 0;
    for (int index = 0; index < 167; index++)
        if (!same_value(found_text + index * journal_line_size, new_text + index * journal_line_size)) found_changes++;
    found_file_changed = marked ? file_changed_since(found_text + journal_lines_size) : -1;
    return true;
}

// The journal at name, not held by a run that lives: its values, when they
// are not what the file holds, wait for the question where they are; one
// with a torn line or that does not read is moved aside, what it holds to be
// seen. True when it was dealt with (none, or found).
static bool look_at_journal(int place, const char* name)
{
    int error = open_journal(journal_left, name, false);
    if (error != 0) return false;
    long length = read_journal(journal_left, found_text, sizeof found_text);
    if (length <= 0 || !holds_values(found_text, length)) {
        close_journal(journal_left);
        remove_name(name); // reserved, never written: nothing was lost
        return false;
    }
    found_place = place;
    std::memcpy(found_was, name, name_size);
    std::memcpy(found_name, name, name_size);
    bool readable = read_found_values(length);
    bool differs = readable && found_changes > 0;
    if (readable && !differs && found_torn_count == 0) { // saved, then not removed
        close_journal(journal_left);
        remove_name(name);
        return false;
    }
    found = differs; // held open and locked until the answer: a second run leaves it alone
    if (!found) {
        move_found_aside();
        close_journal(journal_left);
    }
    announce_found(readable, differs);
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

static void announce_no_journal()
{
    console_print(message_text(msg_file));
    console_print_name(shown_file_name);
    console_print(message_text(msg_journal_nowhere));
    console_wait(2000);
}

// In the first place that takes it, under a name nothing holds.
static void make_own_journal()
{
    for (int place = 0; place < place_count && !journal_open; place++)
        if (journal_name_in(place, journal_target, "journal", 0, journal_name, true)) journal_open = make_journal(journal_name);
    if (!journal_open) announce_no_journal();
}

void start_journal(const char* file_name, const char* target)
{
    shown_file_name = file_name;
    journal_target = target;
    found = found_taken = saving = false;
    journal_open = journal_written = false;
    std::memset(stored, 0, sizeof stored);
    format_journal(&parameter_set, loaded_lines);
    record_the_load();
    char name[name_size];
    for (int place = 0; place < place_count && !found; place++)
        if (journal_name_in(place, target, "journal", 0, name, false)) look_at_journal(place, name);
    if (!found) make_own_journal(); // else once the question is answered
    // Until a value is written, an ending (Ctrl+C in the wait for a display)
    // takes the start back, as abandon_journal does.
    arm_journal_undo(journal_open ? journal_name : nullptr);
}

bool journal_found()
{
    return found;
}

int found_journal_changes()
{
    return found_changes;
}

int found_journal_file_changed()
{
    return found_file_changed;
}

// The answer yes: this run's journal is made (in the next place, as the
// found one holds its name) and takes the values, under the store's guard
// so that a rescue meanwhile finds them in one of the two; only then does
// the found journal go. Never are they in a file no start looks at.
void take_found_journal()
{
    begin_parameter_store();
    found = false;
    make_own_journal();
    parameter_set = found_values;
    end_parameter_store(); // into this run's journal
    found_taken = !journal_open || !journal_written;
    if (found_taken) return; // in memory only: the found journal holds them until the save
    if (found_torn_count > 0) move_found_aside(); // what a torn line held stays to be seen
    else remove_name(found_name);
    close_journal(journal_left);
}

void keep_found_journal()
{
    begin_parameter_store();
    found = false;
    move_found_aside();
    close_journal(journal_left);
    make_own_journal();
    end_parameter_store();
    console_print(message_text(msg_journal_left_in));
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
        journal_open = false;        // the rescue goes to a rescue file instead
        settle_journal(journal_own); // and no flush of it goes on beside
        return;
    }
    std::memcpy(journal_text + first, new_text + first, last - first);
    journal_written = true;
}

// The set's lines, each place a store changed marked (every place while the
// save writes), then the record of the file read.
void journal_store()
{
    if (!journal_open) return;
    format_journal(&parameter_set, new_text);
    for (int index = 0; index < 167; index++) {
        char* line = new_text + index * journal_line_size;
        if (!same_value(line, loaded_lines + index * journal_line_size)) stored[index] = true;
        if (stored[index] || saving) mark_line(index, line);
    }
    write_record(new_text + journal_lines_size);
    write_changed_lines();
}

// A store's lines reach the device beside the editing; a save about to write
// the file over, and a rescue about to name the journal, wait for them here.
static void settle_own_journal()
{
    if (journal_open && settle_journal(journal_own) != 0) journal_open = false;
}

void journal_save_under_way(bool under_way)
{
    saving = under_way;
    journal_store();
    if (under_way) settle_own_journal();
}

const char* journal_with_values()
{
    if (found) return found_name; // the question is up: nothing was typed in this run yet
    journal_store();
    settle_own_journal();
    return journal_open ? journal_name : nullptr;
}

void remove_journal()
{
    disarm_journal_undo();
    if (found_taken) { // the values it held are in the file now
        close_journal(journal_left);
        remove_name(found_name);
        found_taken = false;
    }
    if (!journal_open) return;
    close_journal(journal_own);
    remove_name(journal_name);
    journal_open = journal_written = false;
}

void abandon_journal()
{
    remove_journal();
    found = false;
    close_journal(journal_left);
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

// ---- For a run without the editor -------------------------------------------------------

void announce_journal_left_behind(const char* file_name, const char* target)
{
    char name[name_size];
    for (int place = 0; place < place_count; place++) {
        if (!journal_name_in(place, target, "journal", 0, name, false)) continue;
        if (open_journal(journal_left, name, false) != 0) continue; // none, or a run that lives holds it
        long length = read_journal(journal_left, found_text, sizeof found_text);
        close_journal(journal_left);
        if (length <= 0 || !holds_values(found_text, length)) continue;
        console_print(message_text(msg_file));
        console_print_name(file_name);
        console_print(message_text(msg_journal_stays_in));
        console_print_name(name);
        console_print(message_text(msg_journal_offered_next));
    }
}
