// The boxes over the parameter screen: the edit box that takes a new value
// for the current item, and the boxes that ask whether editing is to end and
// whether to take a journal's values. Each is composed on the hidden page 1
// and shown and removed with one cell copy.
#include "editor/dialogs.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "data/parameter_save.h"
#include "data/parameter_set.h"
#include "data/typed_number.h"
#include "editor/edit_box.h"
#include "editor/number_entry.h"
#include "machine/cp866.h"
#include "machine/keys.h"
#include "screen/cell_copy.h"
#include "machine/graphics.h"
#include "screen/layout.h"

// The edit box's seven lines, from y = R + 2 down by 8, all at x = 121.
static const char* const edit_box_lines[7] = {
    "╔══════════════════════════════════════════════════╗"_cp866,
    "║ ВВЕДИТЕ НОВОЕ ЗНАЧЕНИЕ И НАЖМИТЕ КЛАВИШУ \"Enter\" ║"_cp866,
    "║                                                  ║"_cp866,
    "║      НАЖАТИЕ КЛАВИШИ \"Esc\" - ОТКАЗ ОТ ВВОДА      ║"_cp866,
    "║                                                  ║"_cp866,
    "║                                                  ║"_cp866,
    "╚══════════════════════════════════════════════════╝"_cp866,
};

// The exit box's five lines, from y = 108 down by 8, all at x = 96.
static const char* const exit_box_lines[5] = {
    "╔══════════════════════════════════════════════════════════╗"_cp866,
    "║                                                          ║"_cp866,
    "║ З А К О Н Ч И Т Ь   Р Е Д А К Т И Р О В А Н И Е  ? (Д/Н) ║"_cp866,
    "║                                                          ║"_cp866,
    "╚══════════════════════════════════════════════════════════╝"_cp866,
};

// The box that asks at the start whether to take the values a run that is
// gone left in its journal: the exit box's frame and place.
static const char* const recovery_box_lines[5] = {
    "╔══════════════════════════════════════════════════════════╗"_cp866,
    "║  ПРЕЖНИЙ СЕАНС НЕ ЗАПИСАЛ ЗНАЧЕНИЯ; ОНИ ЕСТЬ В ЖУРНАЛЕ   ║"_cp866,
    "║                                                          ║"_cp866,
    "║   В З Я Т Ь   З Н А Ч Е Н И Я   Ж У Р Н А Л А  ? (Д/Н)   ║"_cp866,
    "╚══════════════════════════════════════════════════════════╝"_cp866,
};

// The box that asks, after a save another program stopped by holding the
// file, whether to write again once it is closed; the name goes on line 2.
static const char* const held_box_lines[5] = {
    "╔══════════════════════════════════════════════════════════╗"_cp866,
    "║        ФАЙЛ ЗАНЯТ ДРУГОЙ ПРОГРАММОЙ; ЗАКРОЙТЕ ЕЁ         ║"_cp866,
    "║                                                          ║"_cp866,
    "║         П О В Т О Р И Т Ь   З А П И С Ь  ? (Д/Н)         ║"_cp866,
    "╚══════════════════════════════════════════════════════════╝"_cp866,
};
constexpr int held_name_width = 56; // characters of the name between the frame's blanks

// Characters that answer yes, Latin and Cyrillic, so that the answer works in
// either keyboard layout; only the small ы is among them, not Ы.
static const char* const yes_keys = "DdYyДды"_cp866;
constexpr int yes_key_count = 7;

// ---- The edit box -------------------------------------------------------------

static void compose_edit_box(int16_t r)
{
    setfillstyle(1, 0);
    bar(135, r + 16, 556, r + 76);
    setfillstyle(1, 7);
    bar(119, r, 540, r + 60);
    setcolor(0);
    for (int i = 0; i < 7; i++) outtextxy(121, r + 2 + 8 * i, edit_box_lines[i]);
    setfillstyle(1, 56);
    bar(edit_field_left, r + edit_field_top, edit_field_right, r + edit_field_bottom);
}

// Element row of the current column gets what read_number gives for it; the
// 16-bit column's box takes no number it cannot hold.
static void edit_current_element(int row)
{
    if (!is_integer_column(current_column)) {
        store_typed_value({current_column, row}, read_number(column_doubles(current_column)[row]));
        return;
    }
    double old = static_cast<uint16_t>(parameter_set.print_parameters[row]); // -1 goes in as 65535
    store_typed_value({current_column, row}, read_number_within(old, INT16_MIN, INT16_MAX));
}

void edit_value_dialog()
{
    setactivepage(1);
    int16_t r = edit_box_top();
    uint16_t top = static_cast<uint16_t>(r);
    copy_cells(0, 14, top, 68, top + 76, 1, 14, 268); // save what lies under the box
    copy_cells(0, 14, top, 15, top + 76, 1, 14, top); // page 0's left edge cells
    copy_cells(0, 67, top, 68, top + 76, 1, 67, top); // and its right edge cells
    compose_edit_box(r);
    setactivepage(0);
    copy_cells(1, 14, top, 68, top + 76, 0, 14, top); // show
    edit_current_element(column_state[current_column].row);
    copy_cells(1, 14, 268, 68, 344, 0, 14, top);      // restore
    setcolor(62);
}

// ---- The question boxes ---------------------------------------------------------------

static void compose_question_box(const char* const lines[5])
{
    setfillstyle(1, 0);
    bar(106, 121, 600, 166);
    setfillstyle(1, 7);
    bar(90, 105, 584, 150);
    setcolor(0);
    for (int i = 0; i < 5; i++) outtextxy(96, 108 + 8 * i, lines[i]);
}

static bool is_yes_key(int key)
{
    unsigned char c = key_character(static_cast<uint16_t>(key));
    for (int i = 0; i < yes_key_count; i++)
        if (c == static_cast<unsigned char>(yes_keys[i])) return true;
    return false;
}

// The box shown over the screen, one key read, the screen restored; true
// for a yes.
static bool ask_in_box(const char* const lines[5])
{
    setactivepage(1);
    setvisualpage(0);
    copy_cells(0, 11, 105, 74, 166, 1, 11, 268);  // save what lies under the box
    copy_cells(0, 11, 105, 12, 166, 1, 11, 105);  // page 0's left edge cells
    copy_cells(0, 71, 105, 74, 166, 1, 71, 105);  // and its right edge cells
    compose_question_box(lines);
    copy_cells(1, 11, 105, 74, 166, 0, 11, 105);  // show
    bool yes = is_yes_key(bioskey(0));
    setactivepage(0);
    copy_cells(1, 11, 268, 74, 329, 0, 11, 105);  // restore
    setcolor(62);
    return yes;
}

bool confirm_exit_dialog()
{
    return ask_in_box(exit_box_lines);
}

// The name line of the held box: the name centred, or where it is too long
// to show whole, its end behind "...".
static void compose_name_line(const char* name, char* line)
{
    int count = static_cast<int>(std::strlen(name));
    std::memcpy(line, held_box_lines[2], 61); // with its NUL
    if (count <= held_name_width) {
        std::memcpy(line + 1 + (58 - count) / 2, name, count);
        return;
    }
    std::memcpy(line + 2, "...", 3);
    std::memcpy(line + 5, name + count - (held_name_width - 3), held_name_width - 3);
}

bool confirm_recovery_dialog(int changes, int file_changed)
{
    char what[64];
    std::snprintf(what, sizeof what, "%s%d%s", "НАБРАННЫХ ЗНАЧЕНИЙ: "_cp866, changes,
                  file_changed == 1   ? "; ФАЙЛ С ТЕХ ПОР ИЗМЕНЁН"_cp866
                  : file_changed == 0 ? "; ФАЙЛ НЕ МЕНЯЛСЯ"_cp866
                                      : "");
    char what_line[61];
    compose_name_line(what, what_line);
    const char* const lines[5] = {recovery_box_lines[0], recovery_box_lines[1], what_line, recovery_box_lines[3],
                                  recovery_box_lines[4]};
    return ask_in_box(lines);
}

bool retry_save_dialog(const char* file_name)
{
    char name_line[61];
    compose_name_line(file_name, name_line);
    const char* const lines[5] = {held_box_lines[0], held_box_lines[1], name_line, held_box_lines[3], held_box_lines[4]};
    return ask_in_box(lines);
}
