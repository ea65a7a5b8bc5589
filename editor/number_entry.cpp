// The edit box's typing field: the keys and a pasted number through the
// rules of a typed number, their echo in the input field, Backspace, Enter
// and Esc, the bell for a number the column cannot hold.
#include "editor/number_entry.h"

#include <cmath>

#include "data/typed_number.h"
#include "editor/edit_box.h"
#include "machine/console.h"
#include "machine/events.h"
#include "machine/keys.h"
#include "machine/graphics.h"

char entry_text[40];          // the accepted characters, zero-terminated; always E for the exponent letter
static int8_t entry_count;    // characters in entry_text, 0 to entry_limit
static int16_t pen_x;         // where the next character is drawn: edit_field_x + 8 x count
static int16_t pen_y;         // the input field's text line, fixed for one entry
static char key[2];           // the last byte read, as a one-character text
bool closed_while_typing;     // the last entry ended by the window's close

static_assert(entry_limit < sizeof entry_text, "the field's text and its NUL fit");

// ---- Key entry ------------------------------------------------------------------

// The screen shows the exponent letter as typed, and a point for a comma.
static void accept(char stored)
{
    entry_text[entry_count] = stored;
    entry_count++;
    if (stored == '.') key[0] = '.';
    outtextxy(pen_x, pen_y, key);
    pen_x += 8;
}

static void take_back()
{
    entry_count--;
    pen_x -= 8;
    bar(pen_x, pen_y, pen_x + 8, pen_y + 8);
    entry_text[entry_count] = 0;
}

// A byte the rules refuse is ignored; Backspace takes back the last one.
static void filter_key(unsigned char c)
{
    if (c == char_backspace) {
        if (entry_count != 0) take_back();
    } else if (judge_entry_key(entry_text, entry_count, c) == entry_taken) {
        accept(entry_character(c));
    }
}

// ---- Paste ----------------------------------------------------------------------

// The clipboard's number as typed keys through the filter; any other text
// pastes nothing.
static void paste(bool primary)
{
    char text[4 * paste_limit + 1], number[2 * paste_limit + 4];
    int length = clipboard_text(primary, text, sizeof text);
    if (length >= static_cast<int>(sizeof text) - 4) return; // cut short: too long for a number
    if (!pasted_number_text(text, number, sizeof number)) return;
    for (int k = 0; number[k] != 0; k++) {
        key[0] = number[k];
        key[1] = 0;
        filter_key(static_cast<unsigned char>(number[k]));
    }
}

// The typed text's value; false, with the bell, when its whole part is out
// of range: the text stays in the field to be mended.
static bool typed_value_within(double low, double high, double* value)
{
    *value = convert_number_text(entry_text);
    if (whole_part_within(*value, low, high)) return true;
    console_bell();
    return false;
}

double read_number(double old)
{
    return read_number_within(old, -HUGE_VAL, HUGE_VAL);
}

double read_number_within(double old, double low, double high)
{
    for (char& c : entry_text) c = 0;
    setcolor(62);
    setfillstyle(1, 56);
    entry_count = 0;
    pen_x = edit_field_x;
    pen_y = static_cast<int16_t>(edit_box_top() + edit_field_line);
    closed_while_typing = false;
    key[1] = 0;
    for (;;) {
        int byte;
        window_event event;
        if (!read_byte_or_event(event_paste, &byte, &event)) {
            paste(event.primary);
            continue;
        }
        unsigned char c = static_cast<unsigned char>(byte);
        if (c == 0) { // a key without a character: its scan code comes next
            unsigned char scan = static_cast<unsigned char>(getch());
            if (scan == key_close >> 8) {
                closed_while_typing = true;
                double typed;
                return entry_count != 0 && typed_value_within(low, high, &typed) ? typed : old;
            }
            key[0] = 0;
            key[1] = 0;
            filter_key(0);
            c = scan;
        }
        key[0] = static_cast<char>(c);
        key[1] = 0;
        double typed;
        if (c == char_enter && entry_count != 0 && typed_value_within(low, high, &typed)) return typed;
        if (c == char_esc) return old;
        filter_key(c);
    }
}

