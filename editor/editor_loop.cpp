// The key loop of the editor: moves the cursor and scrolls the name lists,
// keeps the highlight bar, the value bar and the help area up to date, and
// hands Enter and Esc to the dialogs.
#include "editor/editor_loop.h"

#include <cstdint>

#include "data/item_catalogue.h"
#include "data/number_text.h"
#include "data/parameter_set.h"
#include "editor/dialogs.h"
#include "editor/number_entry.h"
#include "machine/cp866.h"
#include "machine/keys.h"
#include "machine/events.h"
#include "screen/cell_copy.h"
#include "machine/graphics.h"
#include "screen/layout.h"

char value_text[shown_text_size]; // the current item's value as the value bar shows it

constexpr uint16_t no_key = 1; // what a "no" to the exit box leaves as the last key
constexpr int most_wheel_keys = visible_rows; // rows one turn of the wheel moves at most
// Keys one mouse event stands for at most: the Tabs to another column and
// the rows from its place to the name clicked.
constexpr int most_mouse_keys = column_count - 1 + visible_rows - 1;
constexpr int loop_events = event_click | event_wheel | event_copy; // what the lists take beyond keys

static uint16_t mouse_keys[most_mouse_keys]; // the keys a mouse event stands for, in order
static int mouse_key_count;                  // how many
static int mouse_key_next;                   // the next to carry out

static const int16_t help_line_y[4] = {268, 281, 294, 307}; // help lines, all from x 18

static column_cursor& cursor()
{
    return column_state[current_column];
}

// Top line of the highlight bar of the current item's visible row.
static int16_t bar_y()
{
    return static_cast<int16_t>(rows_top + row_pitch * (cursor().row - cursor().top));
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

void show_value()
{
    shown_text({current_column, cursor().row}, value_text);
}

// Page 0's picture of one edge strip of the help area to page 1, from cell cx.
static void copy_help_edge(uint16_t cx)
{
    copy_cells(0, cx, help_top, cx + help_edge_width - 1, help_bottom, 1, cx, help_top);
}

// The value bar over a cleared help area, on the active page (page 1).
static void draw_value_bar()
{
    setfillstyle(1, 1);
    bar(help_left, help_top, help_right, help_bottom);
    setfillstyle(1, 58);
    bar(value_bar_left, value_bar_top, value_bar_right, help_bottom);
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
    copy_cells(1, help_first_cell, help_top, help_last_cell, help_bottom, 0, help_first_cell, help_top);
}

// Everything a pass draws before it waits for the key.
static void show_current_item()
{
    show_value();
    int16_t x = cursor().x;
    int16_t y = bar_y();
    setfillstyle(1, 60);
    bar(x, y, static_cast<int16_t>(x + bar_right), static_cast<int16_t>(y + bar_bottom));
    // The edges of the help area on page 1 take page 0's picture first.
    setactivepage(1);
    copy_help_edge(help_first_cell);
    copy_help_edge(help_last_cell - help_edge_width + 1);
    draw_value_bar();
    setactivepage(0);
    outtextxy(x, static_cast<int16_t>(y + names_top - rows_top), current_name());
    // While keys wait the help area keeps an earlier item, so the bar keeps up.
    setactivepage(1);
    if (mouse_key_next == mouse_key_count && bioskey(1) == 0) show_help();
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
    bar(x, y, static_cast<int16_t>(x + bar_right), static_cast<int16_t>(y + bar_bottom));
    outtextxy(x, static_cast<int16_t>(y + names_top - rows_top), current_name());
}

// Visible rows 0 to 8 one row down over rows 1 to 9; falling order, as the
// move goes towards larger offsets on the same page.
static void scroll_names_down()
{
    uint16_t cx = names_cx();
    copy_cells(0, cx, rows_top, cx + list_cells, rows_bottom - row_pitch, 0, cx, rows_top + row_pitch,
               cell_order::falling);
}

// Visible rows 1 to 9 one row up over rows 0 to 8.
static void scroll_names_up()
{
    uint16_t cx = names_cx();
    copy_cells(0, cx, rows_top + row_pitch, cx + list_cells, rows_bottom, 0, cx, rows_top);
}

// The current column's list from its new top, composed on page 1 and moved
// to page 0 in one copy.
static void redraw_names()
{
    uint16_t cx = names_cx();
    setactivepage(1);
    copy_cells(0, cx, names_top, cx + 1, rows_bottom, 1, cx, names_top);
    copy_cells(0, cx + list_cells - 1, names_top, cx + list_cells, rows_bottom, 1, cx + list_cells - 1, names_top);
    draw_column_names();
    copy_cells(1, cx, names_top, cx + list_cells, rows_bottom, 0, cx, names_top);
    setactivepage(0);
}

// The action of an accepted key; the last key code as the loop's end test sees it.
static uint16_t carry_out(uint16_t key)
{
    column_cursor& col = cursor();
    int last_top = col.last - (visible_rows - 1); // the top that puts the last item in the bottom row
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
        if (col.row - col.top >= visible_rows) {
            col.top++;
            scroll_names_up();
        }
        break;
    case key_pgup:
        col.top = col.top >= visible_rows ? col.top - visible_rows : 0;
        col.row = col.row >= visible_rows ? col.row - visible_rows : 0;
        redraw_names();
        break;
    case key_pgdn:
        col.top = col.top + visible_rows < last_top ? col.top + visible_rows : last_top;
        col.row = col.row + visible_rows < col.last ? col.row + visible_rows : col.last;
        redraw_names();
        break;
    case key_home:
        col.row = 0;
        col.top = 0;
        redraw_names();
        break;
    case key_end:
        col.row = col.last;
        col.top = last_top;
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
        if (!closed_while_typing) break;
        return confirm_exit_dialog() ? key_esc : no_key;
    case key_esc:
        if (!confirm_exit_dialog()) return no_key;
        break;
    }
    return key;
}

// ---- The mouse as keys, the copy ---------------------------------------------------------------------

static bool on_value_bar(int x, int y)
{
    return x >= value_bar_left && x <= value_bar_right && y >= value_bar_top && y <= help_bottom;
}

// The keys that do what a mouse event asks: the wheel is Up or Down; a click
// on a name goes to its column as Tab does and then to the name row by row
// from the place that column kept; the second of a double click on the
// cursor's name or a click on the value bar is Enter.
static int keys_of_mouse(const window_event& event, uint16_t* keys)
{
    int n = 0;
    if (event.kind == event_wheel) {
        int steps = event.steps < 0 ? -event.steps : event.steps;
        for (; n < steps && n < most_wheel_keys; n++) keys[n] = event.steps > 0 ? key_up : key_down;
        return n;
    }
    if (on_value_bar(event.x, event.y)) {
        keys[n++] = key_enter;
        return n;
    }
    int column = column_at(event.x), row = visible_row_at(event.y);
    if (column < 0 || row < 0) return 0;
    const column_cursor& col = column_state[column];
    int item = col.top + row;
    if (item > col.last) return 0;
    for (int k = current_column; k != column; k = (k + 1) % column_count) keys[n++] = key_tab;
    if (n == 0 && item == col.row && event.clicks >= 2) keys[n++] = key_enter;
    for (int k = col.row; k != item; k += item > col.row ? 1 : -1) keys[n++] = item > col.row ? key_down : key_up;
    return n;
}

// The current value to the clipboard as the data file writes it.
static void copy_current_value()
{
    char text[number_text_size];
    written_text(&parameter_set, {current_column, cursor().row}, text);
    put_clipboard_text(text);
}

// The next key: those a mouse event stood for first, then the keyboard's or
// the next mouse event's; a copy is done on the way.
static uint16_t next_key()
{
    while (mouse_key_next == mouse_key_count) {
        uint16_t key;
        window_event event;
        if (read_key_or_event(loop_events, &key, &event)) return key;
        if (event.kind == event_copy) {
            copy_current_value();
            continue;
        }
        mouse_key_count = keys_of_mouse(event, mouse_keys);
        mouse_key_next = 0;
    }
    return mouse_keys[mouse_key_next++];
}

void editor_loop()
{
    uint16_t key = 0; // the last key code read; 0 before the first
    mouse_key_count = mouse_key_next = 0;
    do {
        show_current_item();
        key = next_key();
        if (key == key_close) key = key_esc; // the window's close asks as Esc does
        if (!key_accepted(key)) continue; // a rejected key only ends the pass
        if (key != key_enter && key != key_esc) erase_highlight();
        key = carry_out(key);
    } while (key != key_esc);
}
