// The options for scripts: a parameter found by its place or its name, the
// lines of list, get and diff for a person, as TSV and as JSON, the texts of
// set read and stored as the edit box does, the check's verdict, help, version.
#include "app/script.h"

#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "data/data_file.h"
#include "data/file_notices.h"
#include "data/item_catalogue.h"
#include "data/item_names.h"
#include "data/journal.h"
#include "data/number_text.h"
#include "data/parameter_save.h"
#include "data/parameter_set.h"
#include "data/typed_number.h"
#include "host/signals.h"
#include "host/terminal.h"
#include "machine/charsets.h"
#include "machine/console.h"
#include "machine/cp866.h"
#include "machine/messages.h"

static std::string out;            // standard output's text (CP866), written at the end
static terminal_charset charset;   // of the terminal and of the arguments

// A text's length without its trailing blanks: names and help lines are
// padded to their widths on the screen, the padding is not shown.
static int shown_length(const char* text)
{
    int length = static_cast<int>(std::strlen(text));
    while (length > 0 && text[length - 1] == ' ') length--;
    return length;
}

// ---- Messages (standard error) ---------------------------------------------------

// " text "argument" more\n", the argument as typed with its control bytes escaped.
static void complain(const char* text, const char* argument, const char* more)
{
    console_print(text);
    console_print(" \"");
    console_print_name(argument);
    console_print("\" ");
    console_print(more);
    console_print("\n");
}

// A message with its printf conversions filled in.
static std::string formatted(const char* format, ...)
{
    char text[512];
    va_list parts;
    va_start(parts, format);
    std::vsnprintf(text, sizeof text, format, parts);
    va_end(parts);
    return text;
}

// ---- Finding a parameter ---------------------------------------------------------

// "3.5, 3.6": the places of items.
static std::string places_text(const place* items, int count)
{
    std::string text;
    for (int k = 0; k < count; k++)
        text += (k > 0 ? ", " : "") + std::to_string(items[k].column + 1) + "." + std::to_string(items[k].row + 1);
    return text;
}

// "; похожие: ПЛОТНОСТЬ (1.7)": the names nearest to name (CP866) with
// their places, or nothing when none is near.
static std::string nearest_names(const char* name)
{
    place near[3], places[parameter_count];
    int count = items_nearly_named(name, near, 3);
    std::string text = count > 0 ? message_text(msg_similar) : "";
    for (int k = 0; k < count; k++) {
        const char* shown = item_names[near[k].column][near[k].row];
        text += (k > 0 ? ", " : "") + std::string(shown, shown_length(shown)) + " (" +
                places_text(places, items_named(shown, places)) + ")";
    }
    return text;
}

// "C.R" (column 1-4, row from 1), "#N" (1-167), or a name; false, told why,
// when it names no parameter or two.
static bool find_place(const char* asked, int length, place* found)
{
    std::string text(asked, length);
    place_words words = read_place_words(text.c_str(), length, found);
    if (words == words_at_place) return true;
    if (words != words_a_name) {
        complain(message_text(msg_place), text.c_str(),
                 message_text(words == words_no_such_number ? msg_no_such_number : msg_no_such_place));
        return false;
    }
    char name[256];
    place items[parameter_count];
    bool readable = length < static_cast<int>(sizeof name) && cp866_from_text(asked, length, charset, name) >= 0;
    int matches = readable ? items_named(name, items) : 0;
    if (matches == 1) {
        *found = items[0];
        return true;
    }
    if (matches == 0)
        complain(message_text(msg_parameter), text.c_str(),
                 (message_text(msg_not_found) + (readable ? nearest_names(name) : "")).c_str());
    else
        complain(message_text(msg_name), text.c_str(),
                 formatted(message_text(msg_name_shared), places_text(items, matches).c_str()).c_str());
    return false;
}

// ---- Values and their lines ------------------------------------------------------

static std::string written_value(place at)
{
    char text[number_text_size];
    written_text(&parameter_set, at, text);
    return text;
}

static std::string shown_value(place at) // without the value bar's padding
{
    char text[shown_text_size];
    shown_text(at, text);
    return text + std::strspn(text, " ");
}

static std::string place_text(place at)
{
    return std::to_string(at.column + 1) + "." + std::to_string(at.row + 1);
}

// A text as a JSON string: ASCII only, everything else as \u escapes, so that
// it reads the same in every character set.
static void put_json(const char* text, int length)
{
    out += '"';
    for (int k = 0; k < length; k++) {
        unsigned char c = static_cast<unsigned char>(text[k]);
        char32_t u = cp866_unicode[c];
        if (u == '"' || u == '\\') {
            out += '\\';
            out += static_cast<char>(u);
        } else if (u >= 0x20 && u < 0x7F) {
            out += static_cast<char>(u);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(u));
            out += escape;
        }
    }
    out += '"';
}

static void put_json(const std::string& text)
{
    put_json(text.data(), static_cast<int>(text.size()));
}

// A parameter's value in the forms a line may give.
struct value_forms {
    std::string written;  // as the data file writes it
    std::string shown;    // as the value bar shows it
    std::string typed;    // a text --set takes back bit for bit; empty when none is found
    bool missing = false; // the file has no number there (--diff): none of the three
};

static value_forms forms_of(const command_line& line, place at)
{
    value_forms forms = {written_value(at), line.shown ? shown_value(at) : "", ""};
    char text[40];
    if (line.typed && is_integer_column(at.column)) forms.typed = forms.written; // an integer is typed as it is written
    else if (line.typed && typed_form(column_doubles(at.column)[at.row], text)) forms.typed = text;
    return forms;
}

// The forms the command line asks for, in their order, with their TSV and JSON names.
static int asked_forms(const command_line& line, const std::string* (&forms)[3], const value_forms& values,
                       const char* (&names)[3])
{
    const std::string* all[3] = {&values.written, &values.shown, &values.typed};
    const char* const all_names[3] = {"value", "shown", "typed"};
    bool asked[3] = {true, line.shown, line.typed};
    int n = 0;
    for (int k = 0; k < 3; k++) {
        if (!asked[k]) continue;
        forms[n] = all[k];
        names[n++] = all_names[k];
    }
    return n;
}

// The header line of a TSV table: the columns of one parameter's line.
static void put_tsv_header(const command_line& line, int files)
{
    if (line.form != form_tsv) return;
    out += "place\tposition\tname";
    value_forms none;
    const std::string* forms[3];
    const char* names[3];
    int n = asked_forms(line, forms, none, names);
    for (int k = 0; k < n; k++)
        for (int file = 1; file <= files; file++)
            out += std::string("\t") + names[k] + (files > 1 ? std::to_string(file) : "");
    if (line.help_lines) out += "\thelp1\thelp2\thelp3\thelp4";
    out += '\n';
}

static void put_padded(const std::string& text, size_t width)
{
    out += text;
    if (text.size() < width) out.append(width - text.size(), ' ');
}

// One parameter's line: values holds its value in each file (one or two).
static void put_parameter(const command_line& line, place at, const value_forms* values, int files, bool first)
{
    const char* name = item_names[at.column][at.row];
    const help_lines& help = item_help[at.column][at.row];
    std::string position = std::to_string(position_of(at));
    const std::string* forms[2][3];
    const char* names[3];
    int n = 0;
    for (int file = 0; file < files; file++) n = asked_forms(line, forms[file], values[file], names);
    if (line.form == form_json) {
        out += first ? "[\n  {" : ",\n  {";
        out += "\"place\": \"" + place_text(at) + "\", \"column\": " + std::to_string(at.column + 1) +
               ", \"row\": " + std::to_string(at.row + 1) + ", \"position\": " + position + ", \"name\": ";
        put_json(name, shown_length(name));
        for (int k = 0; k < n; k++) {
            out += std::string(", \"") + names[k] + (files > 1 ? (k == 0 ? "s\": [" : "\": [") : "\": ");
            for (int file = 0; file < files; file++) {
                if (file > 0) out += ", ";
                if (values[file].missing) out += "null";
                else put_json(*forms[file][k]);
            }
            if (files > 1) out += "]";
        }
        for (int k = 0; line.help_lines && k < 4; k++) {
            out += k == 0 ? ", \"help\": [" : ", ";
            put_json(help[k], shown_length(help[k]));
        }
        out += line.help_lines ? "]}" : "}";
        return;
    }
    bool tsv = line.form == form_tsv;
    if (tsv) {
        out += place_text(at) + "\t" + position + "\t" + std::string(name, shown_length(name));
    } else {
        put_padded(place_text(at), 6);
        put_padded("#" + position, 6);
        put_padded(name, 18);
    }
    for (int k = 0; k < n; k++)
        for (int file = 0; file < files; file++)
            out += (tsv ? "\t" : "  ") +
                   (!values[file].missing ? *forms[file][k] : tsv ? "" : message_text(msg_missing_value));
    for (int k = 0; line.help_lines && k < 4; k++) {
        out += tsv ? "\t" : "\n      ";
        out.append(help[k], shown_length(help[k]));
    }
    out += '\n';
}

static void end_parameters(const command_line& line, bool any)
{
    if (line.form == form_json) out += any ? "\n]\n" : "[]\n";
}

static void put_one(const command_line& line, place at, bool first)
{
    value_forms values = forms_of(line, at);
    put_parameter(line, at, &values, 1, first);
}

// ---- Loading -------------------------------------------------------------------

// A name that leads to no file: told, with after (CP866) saying how a file
// may be made where there is a way; status 2.
static int refuse_missing(const char* file_name, const char* after)
{
    console_print(message_text(msg_no_such_file));
    console_print_name(file_name);
    console_print(after);
    console_print("\n");
    return 2;
}

// The file loaded as the editor loads it, its notices on standard error,
// into a set of zeros, so that a value it lacks is no earlier file's; false
// (status 2) when there was no regular file to read.
static bool load_for_reading(const char* file_name)
{
    parameter_set = {};
    load_parameter_set(file_name);
    if (last_load.missing) refuse_missing(file_name, "");
    return last_load.read;
}

// ---- The commands ----------------------------------------------------------------

static int list_parameters(const command_line& line)
{
    if (!load_for_reading(line.files[0])) return 2;
    put_tsv_header(line, 1);
    for (int position = 1; position <= parameter_count; position++) put_one(line, place_at(position), position == 1);
    end_parameters(line, true);
    return 0;
}

// A request's place, read before the file is.
static bool find_requested(const char* request, place* found)
{
    if (request[0] != 0) return find_place(request, static_cast<int>(std::strlen(request)), found);
    complain(message_text(msg_place), request, message_text(msg_place_empty));
    return false;
}

static int get_parameters(const command_line& line)
{
    std::vector<place> places;
    for (const char* request : line.requests) {
        place at;
        if (!find_requested(request, &at)) return 2;
        places.push_back(at);
    }
    if (!load_for_reading(line.files[0])) return 2;
    if (line.form == form_text && !line.help_lines) { // one form: only the value, as a script takes it
        for (place at : places) {
            value_forms values = forms_of(line, at);
            out += (line.typed ? values.typed : line.shown ? values.shown : values.written) + "\n";
        }
        return 0;
    }
    put_tsv_header(line, 1);
    for (size_t k = 0; k < places.size(); k++) put_one(line, places[k], k == 0);
    end_parameters(line, !places.empty());
    return 0;
}

// Why the edit box would not take text (CP866) as typed; nullptr when it
// would, with what its field then holds in entry.
static const char* entry_refusal(const char* text, char* entry)
{
    int count = 0;
    for (; text[count] != 0; count++) {
        unsigned char c = static_cast<unsigned char>(text[count]);
        switch (judge_entry_key(entry, count, c)) {
        case entry_taken: entry[count] = entry_character(c); entry[count + 1] = 0; continue;
        case entry_full: return message_text(msg_too_long);
        case entry_no_number_character: return message_text(msg_not_a_number_character);
        case entry_exponent_first: return message_text(msg_exponent_first);
        case entry_second_exponent: return message_text(msg_second_exponent);
        case entry_misplaced_minus: return message_text(msg_misplaced_minus);
        case entry_second_point: return message_text(msg_second_point);
        case entry_point_in_exponent: return message_text(msg_point_in_exponent);
        case entry_exponent_too_large: return message_text(msg_exponent_too_large);
        }
    }
    return count == 0 ? message_text(msg_empty_text) : nullptr;
}

// One PLACE=TEXT, read as the edit box reads the text; false, told why, when
// the edit box would not take it or the 16-bit column cannot hold it.
static bool read_assignment(const char* request, place* at, double* value)
{
    const char* equals = std::strrchr(request, '=');
    if (equals == nullptr || equals == request) {
        complain(message_text(msg_need_place_text), request, "");
        return false;
    }
    if (!find_place(request, static_cast<int>(equals - request), at)) return false;
    const char* typed = equals + 1;
    int length = static_cast<int>(std::strlen(typed));
    std::string text(length + 1, '\0');
    char entry[40] = {};
    const char* why = cp866_from_text(typed, length, charset, text.data()) < 0
                          ? message_text(msg_not_a_number_character)
                          : entry_refusal(text.c_str(), entry);
    if (why == nullptr) {
        *value = convert_number_text(entry);
        if (typed_value_fits(at->column, *value)) return true;
        why = message_text(msg_integer_range);
    }
    complain(formatted(message_text(msg_text_for), place_text(*at).c_str()).c_str(), typed, (std::string("- ") + why).c_str());
    return false;
}

constexpr int status_in_editor = 3;   // an editor has the file open: its save would undo the set
constexpr int status_sets_behind = 4; // other sets kept the file longer than a set waits

// The editor the load found, named by its process where the system tells it.
static int refuse_in_editor(const char* file_name)
{
    char program[64];
    long process = data_file_editor(program, sizeof program);
    console_print(message_text(msg_file));
    console_print_name(file_name);
    console_print(message_text(msg_in_editor));
    if (process != 0) {
        console_print(formatted(message_text(msg_editor_process), process).c_str());
        console_print(program[0] != 0 ? ", " : "");
        console_print_name(program);
        console_print(")");
    }
    console_print(message_text(msg_set_not_written_editor));
    return status_in_editor;
}

// The file loaded for the set, held from here to the end of its save, with
// no editor holding it (--wait: once none does); 0, or the refusal's status.
static int take_file_for_set(const command_line& line)
{
    const char* file_name = line.files[0];
    for (;;) {
        while (line.wait && data_file_edited_now(file_name)) terminal_sleep(200);
        if (lock_data_file_for_set(file_name) == EWOULDBLOCK) {
            console_print(message_text(msg_file));
            console_print_name(file_name);
            console_print(formatted(message_text(msg_sets_hold_file), set_patience_ms / 1000).c_str());
            return status_sets_behind;
        }
        load_parameter_set(file_name);
        if (!data_file_in_editor()) return 0;
        if (!line.wait) {
            int status = refuse_in_editor(file_name);
            unlock_data_file_for_set();
            return status;
        }
        unlock_data_file_for_set(); // an editor came between the look and the load
    }
}

// Every text is read before the file is touched; one refused, none is stored.
static int set_parameters(const command_line& line)
{
    std::vector<place> places;
    std::vector<double> values;
    bool all_taken = true;
    for (const char* request : line.requests) {
        place at;
        double value;
        if (!read_assignment(request, &at, &value)) {
            all_taken = false;
            continue;
        }
        places.push_back(at);
        values.push_back(value);
    }
    if (!all_taken) return 2;
    int refused = take_file_for_set(line);
    if (refused != 0) return refused;
    const char* target = data_file_target();
    announce_journal_left_behind(line.files[0], target[0] != 0 ? target : line.files[0]);
    if (last_load.missing && !line.new_file)
        return refuse_missing(line.files[0], message_text(msg_new_with_option));
    for (size_t k = 0; k < places.size(); k++) store_typed_value(places[k], values[k]);
    block_ending_signals(); // as after the window closes: an ending waits for the save's end
    int status = save_parameter_set(line.files[0]) & 0xFF;
    unlock_data_file_for_set();
    return status;
}

// The value at a position of the file just loaded, or that it has none.
static value_forms loaded_forms(const command_line& line, int position)
{
    value_forms forms = forms_of(line, place_at(position));
    forms.missing = last_load.lacking[position - 1];
    return forms;
}

// Alike: both as the file writes them, or both missing.
static bool same_value(const value_forms& a, const value_forms& b)
{
    return a.missing == b.missing && (a.missing || a.written == b.written);
}

static int diff_files(const command_line& line)
{
    if (!load_for_reading(line.files[0])) return 2;
    static value_forms first[parameter_count];
    for (int position = 1; position <= parameter_count; position++) first[position - 1] = loaded_forms(line, position);
    if (!load_for_reading(line.files[1])) return 2;
    put_tsv_header(line, 2);
    int differing = 0;
    for (int position = 1; position <= parameter_count; position++) {
        value_forms values[2] = {first[position - 1], loaded_forms(line, position)};
        if (same_value(values[0], values[1])) continue;
        put_parameter(line, place_at(position), values, 2, differing++ == 0);
    }
    end_parameters(line, differing > 0);
    return differing == 0 ? 0 : 1;
}

// The load's own notices, and those it has none for: an empty file, numbers
// beyond a double's range. A file not there is no file to check (status 2).
static int check_file(const command_line& line)
{
    const char* file_name = line.files[0];
    if (!load_for_reading(file_name)) return last_load.missing ? 2 : 1;
    if (last_load.beyond_range > 0) {
        place at = place_at(last_load.first_beyond);
        std::string text = formatted(message_text(msg_beyond_double), last_load.beyond_range, last_load.first_beyond,
                                     place_text(at).c_str());
        console_print(message_text(msg_file));
        console_print_name(file_name);
        console_print(text.c_str());
    }
    if (last_load.numbers == 0 && last_load.beyond_range == 0 && !last_load.extra_text) {
        console_print(message_text(msg_file));
        console_print_name(file_name);
        console_print(message_text(msg_file_empty));
    }
    return last_load.numbers == parameter_count && !last_load.extra_text && last_load.wrapped == 0 ? 0 : 1;
}

int run_script_command(const command_line& line)
{
    console_for_scripts();
    load_for_script(line.kind != command_set, line.new_file);
    charset = terminal_text_charset();
    out.clear();
    int status = 2;
    switch (line.kind) {
    case command_list: status = list_parameters(line); break;
    case command_get: status = get_parameters(line); break;
    case command_set: status = set_parameters(line); break;
    case command_diff: status = diff_files(line); break;
    case command_check: status = check_file(line); break;
    case command_help:
        out = message_text(msg_help_head);
        out += message_text(terminal_editing_offered() ? msg_help_edit_terminal : msg_help_edit_window);
        out += message_text(msg_help);
        status = 0;
        break;
    case command_help_hint:
        out.assign(message_text(msg_help_head), std::strcspn(message_text(msg_help_head), "\n") + 1); // its first line
        out += message_text(msg_help_hint);
        status = 0;
        break;
    case command_version: out = "vormix1 " VORMIX1_VERSION "\n"; status = 0; break;
    case command_wrong:
        console_print(" vormix1: "_cp866);
        console_print_name(line.wrong);
        console_print(line.wrong[0] != 0 ? ": " : "");
        console_print(line.why);
        console_print(message_text(msg_see_help));
        break;
    case command_edit: break;
    }
    // A result that did not reach its reader (a full disk, a closed pipe) is no success.
    std::string converted(3 * out.size(), '\0');
    int length = text_from_cp866(out.data(), static_cast<int>(out.size()), charset, converted.data());
    if (length > 0 && !terminal_write(converted.data(), length)) {
        console_print(message_text(msg_output_lost));
        status = 2;
    }
    return status;
}
