// The key loop of the editor: moves the cursor and scrolls the name lists,
// keeps the highlight bar, the value bar and the help area up to date, and
// hands Enter and Esc to the dialogs.
#include "editor/editor_loop.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "data/cp866.h"
#include "data/item_catalogue.h"
#include "data/parameter_set.h"
#include "editor/dialogs.h"
#include "screen/cell_copy.h"
#include "screen/display.h"
#include "screen/layout.h"

char value_text[44]; // the current item's value as the value bar shows it

// Key codes as bioskey(0) returns them: scan code x 256 + character.
constexpr uint16_t key_esc       = 0x011B;
constexpr uint16_t key_shift_tab = 0x0F00;
constexpr uint16_t key_tab       = 0x0F09;
constexpr uint16_t key_enter     = 0x1C0D;
constexpr uint16_t key_home      = 0x4700;
constexpr uint16_t key_up        = 0x4800;
constexpr uint16_t key_pgup      = 0x4900;
constexpr uint16_t key_end       = 0x4F00;
constexpr uint16_t key_down      = 0x5000;
constexpr uint16_t key_pgdn      = 0x5100;
constexpr uint16_t no_key        = 1; // what a "no" to the exit box leaves as the last key

static const int16_t help_line_y[4] = {268, 281, 294, 307}; // help lines, all from x 18

static column_cursor& cursor()
{
    return column_state[current_column];
}

// Top line of the highlight bar of the current item's visible row.
static int16_t bar_y()
{
    return static_cast<int16_t>(48 + 20 * (cursor().row - cursor().top));
}

// Cell column of the left edge of the current column's names.
static uint16_t names_cx()
{
    return static_cast<uint16_t>(cursor().x / 8);
}

static const char* current_name()
{
    return item_names[current_column][cursor().row];
}

static double current_double()
{
    int row = cursor().row;
    if (current_column == 0) return parameter_set.initial_data[row];
    if (current_column == 1) return parameter_set.boundary_conditions[row];
    return parameter_set.calculation_conditions[row];
}

// value_text := the n characters at text, padded on the left to width.
static void set_value_text(const char* text, int n, int width)
{
    int pad = n < width ? width - n : 0;
    std::memset(value_text, ' ', pad);
    std::memcpy(value_text + pad, text, n);
    value_text[pad + n] = '\0';
}

// Infinities and NaNs come only from a data file; they show as the file writes them.
static void set_nonfinite_text(double v)
{
    const char* text = std::isnan(v) ? (std::signbit(v) ? "-NAN" : "+NAN")
                                     : (v < 0 ? "-INF" : "+INF");
    set_value_text(text, 4, 40);
}

void show_value()
{
    char digits[44]; // the longest fixed form is 43 characters
    if (current_column == 2) {
        // "%20i": the 16-bit element as a signed number in 20 characters.
        std::to_chars_result r = std::to_chars(digits, digits + sizeof digits,
                                               parameter_set.print_parameters[cursor().row]);
        set_value_text(digits, static_cast<int>(r.ptr - digits), 20);
        return;
    }
    double v = current_double();
    if (!std::isfinite(v)) {
        set_nonfinite_text(v);
        return;
    }
    // "%40.20e" above 9e20 and below 9e-20 (zero included), else "%40.20f".
    double magnitude = std::fabs(v);
    std::chars_format form = std::chars_format::scientific;
    if (!(magnitude > 9e20) && magnitude >= 9e-20) form = std::chars_format::fixed;
    std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, v, form, 20);
    set_value_text(digits, static_cast<int>(r.ptr - digits), 40);
}

// The value bar over a cleared help area, on the active page (page 1).
static void draw_value_bar()
{
    setfillstyle(1, 1);
    bar(9, 262, 632, 336);
    setfillstyle(1, 58);
    bar(119, 321, 540, 336);
    setcolor(60);
    outtextxy(128, 326, "ЗНАЧЕНИЕ:"_cp866);
    outtextxy(210, 326, value_text);
    setcolor(62);
}

// The four help lines on page 1, then help area and value bar to page 0 at once.
static void show_help()
{
    setcolor(2);
    for (int line = 0; line < 4; line++)
        outtextxy(18, help_line_y[line], item_help[current_column][cursor().row][line]);
    copy_cells(1, 2, 262, 79, 336, 0, 2, 262);
}

// Everything a pass draws before it waits for the key.
static void show_current_item()
{
    show_value();
    int16_t x = cursor().x;
    int16_t y = bar_y();
    setfillstyle(1, 60);
    bar(x, y, static_cast<int16_t>(x + 142), static_cast<int16_t>(y + 10));
    // The edges of the help area on page 1 take page 0's picture first.
    setactivepage(1);
    copy_cells(0, 2, 262, 3, 336, 1, 2, 262);
    copy_cells(0, 78, 262, 79, 336, 1, 78, 262);
    draw_value_bar();
    setactivepage(0);
    outtextxy(x, static_cast<int16_t>(y + 2), current_name());
    // While keys wait the help area keeps an earlier item, so the bar keeps up.
    setactivepage(1);
    if (bioskey(1) == 0) show_help();
    setactivepage(0);
    setcolor(62);
}

static bool key_accepted(uint16_t key)
{
    const column_cursor& col = cursor();
    switch (key) {
    case key_up:
    case key_pgup:
    case key_home:
        return col.row != 0;
    case key_down:
    case key_pgdn:
    case key_end:
        return col.row < col.last;
    case key_tab:
    case key_shift_tab:
    case key_enter:
    case key_esc:
        return true;
    default:
        return false;
    }
}

// The current item back to a plain name on page 0, before the cursor moves.
static void erase_highlight()
{
    int16_t x = cursor().x;
    int16_t y = bar_y();
    setfillstyle(1, 1);
    bar(x, y, static_cast<int16_t>(x + 142), static_cast<int16_t>(y + 10));
    outtextxy(x, static_cast<int16_t>(y + 2), current_name());
}

// Visible rows 0 to 8 one row down over rows 1 to 9; falling order, as the
// move goes towards larger offsets on the same page.
static void scroll_names_down()
{
    uint16_t cx = names_cx();
    copy_cells_reverse(0, cx, 48, cx + 17, 222, 0, cx, 68);
}

// Visible rows 1 to 9 one row up over rows 0 to 8.
static void scroll_names_up()
{
    uint16_t cx = names_cx();
    copy_cells(0, cx, 68, cx + 17, 242, 0, cx, 48);
}

// The current column's list from its new top, composed on page 1 and moved
// to page 0 in one copy.
static void redraw_names()
{
    uint16_t cx = names_cx();
    setactivepage(1);
    copy_cells(0, cx, 50, cx + 1, 242, 1, cx, 50);
    copy_cells(0, cx + 16, 50, cx + 17, 242, 1, cx + 16, 50);
    draw_column_names();
    copy_cells(1, cx, 50, cx + 17, 242, 0, cx, 50);
    setactivepage(0);
}

// The action of an accepted key; the last key code as the loop's end test sees it.
static uint16_t carry_out(uint16_t key)
{
    column_cursor& col = cursor();
    switch (key) {
    case key_up:
        col.row--;
        if (col.row < col.top) {
            col.top--;
            scroll_names_down();
        }
        break;
    case key_down:
        col.row++;
        if (col.row - col.top > 9) {
            col.top++;
            scroll_names_up();
        }
        break;
    case key_pgup:
        col.top = col.top > 9 ? col.top - 10 : 0;
        col.row = col.row > 9 ? col.row - 10 : 0;
        redraw_names();
        break;
    case key_pgdn:
        col.top = col.top < col.last - 19 ? col.top + 10 : col.last - 9;
        col.row = col.row < col.last - 10 ? col.row + 10 : col.last;
        redraw_names();
        break;
    case key_home:
        col.row = 0;
        col.top = 0;
        redraw_names();
        break;
    case key_end:
        col.row = col.last;
        col.top = col.last - 9;
        redraw_names();
        break;
    case key_tab:
        current_column = current_column < 3 ? current_column + 1 : 0;
        break;
    case key_shift_tab:
        current_column = current_column > 0 ? current_column - 1 : 3;
        break;
    case key_enter:
        edit_value_dialog();
        break;
    case key_esc:
        if (!confirm_exit_dialog()) return no_key;
        break;
    }
    return key;
}

void editor_loop()
{
    uint16_t key = 0; // the last key code read; 0 before the first
    do {
        show_current_item();
        key = static_cast<uint16_t>(bioskey(0));
        if (!key_accepted(key)) continue; // a rejected key only ends the pass
        if (key != key_enter && key != key_esc) erase_highlight();
        key = carry_out(key);
    } while (key != key_esc);
}
