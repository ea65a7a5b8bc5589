// The catalogue's names as a person types them: exactly but for case first,
// then loosely, each name brought to one form (Cyrillic capitals, single
// blanks); the nearest by edit distance for a name that means none; a
// place or position in digits.
#include "data/item_names.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "data/item_catalogue.h"
#include "data/parameter_set.h"
#include "machine/charsets.h"

static const char* name_at(int index)
{
    place at = place_at(index + 1);
    return item_names[at.column][at.row];
}

// A CP866 letter as a capital, Latin and Cyrillic (Ё apart from Е, as on the screen).
static unsigned char capital(unsigned char c)
{
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
    if (c >= 0xA0 && c <= 0xAF) return static_cast<unsigned char>(c - 0x20); // а-п
    if (c >= 0xE0 && c <= 0xEF) return static_cast<unsigned char>(c - 0x50); // р-я
    if (c == 0xF1) return 0xF0;                                             // ё
    return c;
}

// A text's length without its trailing blanks: the screen pads names with them.
static int shown_length(const char* text)
{
    int length = static_cast<int>(std::strlen(text));
    while (length > 0 && text[length - 1] == ' ') length--;
    return length;
}

// The name as typed against a name as the screen shows it, both without
// trailing blanks.
static bool same_name(const char* asked, const char* name)
{
    int length = shown_length(name);
    if (shown_length(asked) != length) return false;
    for (int k = 0; k < length; k++)
        if (capital(static_cast<unsigned char>(asked[k])) != capital(static_cast<unsigned char>(name[k]))) return false;
    return true;
}

// Each letter as the Cyrillic capital it looks like (a small Latin k as К
// through its capital K), one blank between words, none around them.
static std::string loose_form(const char* name)
{
    std::string form;
    bool blank = false;
    for (const char* c = name; *c != 0; c++) {
        unsigned char b = static_cast<unsigned char>(*c);
        if (b == ' ' || b == '\t' || b == 0xFF) { // 0xFF: the no-break space of a pasted name
            blank = !form.empty();
            continue;
        }
        if (blank) form += ' ';
        blank = false;
        form += static_cast<char>(cyrillic_twin(capital(cyrillic_twin(b))));
    }
    return form;
}

int items_named(const char* name, place* found)
{
    int n = 0;
    for (int index = 0; index < parameter_count; index++)
        if (same_name(name, name_at(index))) found[n++] = place_at(index + 1);
    if (n > 0) return n;
    std::string asked = loose_form(name);
    if (asked.empty()) return 0;
    for (int index = 0; index < parameter_count; index++)
        if (loose_form(name_at(index)) == asked) found[n++] = place_at(index + 1);
    return n;
}

// Letters to add, drop or change to make a into b (Levenshtein's distance).
static int edit_distance(const std::string& a, const std::string& b)
{
    std::string::size_type columns = b.size() + 1;
    int row[64 + 1]; // names have at most 18 letters: a text of more than 64 is near none
    if (columns > sizeof row / sizeof row[0]) return 1 << 20;
    for (std::string::size_type j = 0; j < columns; j++) row[j] = static_cast<int>(j);
    for (std::string::size_type i = 1; i <= a.size(); i++) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (std::string::size_type j = 1; j < columns; j++) {
            int above = row[j];
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1] ? 1 : 0)});
            diagonal = above;
        }
    }
    return row[columns - 1];
}

int items_nearly_named(const char* name, place* found, int room)
{
    std::string asked = loose_form(name);
    std::string forms[parameter_count];
    int distances[parameter_count];
    for (int index = 0; index < parameter_count; index++) {
        forms[index] = loose_form(name_at(index));
        distances[index] = edit_distance(forms[index], asked);
    }
    int most = static_cast<int>(asked.size()) / 3;
    int n = 0;
    for (int distance = 1; distance <= most; distance++)
        for (int index = 0; index < parameter_count && n < room; index++) {
            if (distances[index] != distance) continue;
            bool told = false; // a shared name is told once
            for (int earlier = 0; earlier < index && !told; earlier++) told = forms[earlier] == forms[index];
            if (!told) found[n++] = place_at(index + 1);
        }
    return n;
}

// ---- A place in words ----------------------------------------------------------------

// Digits only, 1 to 3 of them, as a number; -1 otherwise.
static int small_number(const char* text, int length)
{
    if (length < 1 || length > 3) return -1;
    int number = 0;
    for (int k = 0; k < length; k++) {
        if (text[k] < '0' || text[k] > '9') return -1;
        number = number * 10 + (text[k] - '0');
    }
    return number;
}

place_words read_place_words(const char* text, int length, place* at)
{
    const char* dot = std::strchr(text, '.');
    if (text[0] == '#') {
        int position = small_number(text + 1, length - 1);
        if (position < 1 || position > parameter_count) return words_no_such_number;
        *at = place_at(position);
        return words_at_place;
    }
    if (dot == nullptr) return words_a_name;
    int column = small_number(text, static_cast<int>(dot - text));
    int row = small_number(dot + 1, static_cast<int>(text + length - dot - 1));
    if (column >= 1 && column <= column_count && row >= 1 && row <= item_counts[column - 1]) {
        *at = {column - 1, row - 1};
        return words_at_place;
    }
    return column >= 0 && row >= 0 ? words_no_such_place : words_a_name;
}
