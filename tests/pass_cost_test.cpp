// What the editor loop's passes cost the machine: cells copied and pixels
// drawn, counted by the headless machine, against what each pass, erase,
// scroll and list redraw must take and no more, with keys waiting or not.
// The costs follow from the screen's geometry (screen/layout.h, the help
// area in editor/editor_loop.h), so moving a list or the help area keeps
// them; drawing or copying anything more than a step needs fails.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "machine/cp866.h"
#include "data/item_catalogue.h"
#include "data/parameter_set.h"
#include "editor/editor_loop.h"
#include "machine/keys.h"
#include "screen/cell_copy.h"
#include "machine/graphics.h"
#include "machine/headless/headless.h"
#include "support/headless_machine.h"
#include "screen/layout.h"
#include "support/screen_check.h"

// Set pixels of a text's glyphs: what outtextxy writes of it.
static unsigned long glyph_pixels(const char* text)
{
    unsigned long n = 0;
    for (int k = 0; text[k] != 0; k++)
        for (int row = 0; row < 8; row++) n += std::popcount(font_glyphs[static_cast<uint8_t>(text[k])][row]);
    return n;
}

// What the machine counts for a bar: its area, both corners inclusive.
static unsigned long bar_pixels(int left, int top, int right, int bottom)
{
    return static_cast<unsigned long>((right - left + 1) * (bottom - top + 1));
}

// What it counts for a cell copy: the cells of each line and the one after.
static unsigned long copied_cells(int first_cell, int top, int last_cell, int bottom)
{
    return static_cast<unsigned long>((last_cell - first_cell + 2) * (bottom - top + 1));
}

// The highlight bar of one row.
static unsigned long highlight_pixels()
{
    return bar_pixels(0, 0, bar_right, bar_bottom);
}

struct cost {
    unsigned long cells;  // cells copied
    unsigned long pixels; // pixels drawn
};

enum step_kind { pass_with_help, pass_keys_waiting, erase, scroll, list_redraw };

// One step of the loop's work, at the cursor it happens with.
struct step {
    step_kind kind;
    int column, row, top; // current column and its cursor during the step
};

// A pass: highlight bar and name on page 0; help edges, cleared help area
// and value bar on page 1; with an empty buffer the help lines too, and the
// help area and value bar to page 0 in one copy.
static cost pass_cost(const step& s)
{
    column_state[s.column].row = static_cast<int8_t>(s.row);
    current_column = static_cast<int8_t>(s.column);
    show_value();
    const char* name = item_names[s.column][s.row];
    unsigned long edge = copied_cells(help_first_cell, help_top, help_first_cell + help_edge_width - 1, help_bottom);
    cost c = {2 * edge, highlight_pixels() + glyph_pixels(name) +
                            bar_pixels(help_left, help_top, help_right, help_bottom) +
                            bar_pixels(value_bar_left, value_bar_top, value_bar_right, help_bottom) +
                            glyph_pixels("ЗНАЧЕНИЕ:"_cp866) + glyph_pixels(value_text)};
    if (s.kind == pass_with_help) {
        c.cells += copied_cells(help_first_cell, help_top, help_last_cell, help_bottom);
        for (int line = 0; line < 4; line++) c.pixels += glyph_pixels(item_help[s.column][s.row][line]);
    }
    return c;
}

static cost step_cost(const step& s)
{
    switch (s.kind) {
    case pass_with_help:
    case pass_keys_waiting:
        return pass_cost(s);
    case erase:
        return {0, highlight_pixels() + glyph_pixels(item_names[s.column][s.row])};
    case scroll: // the list but one row, in one copy
        return {copied_cells(0, rows_top, list_cells, rows_bottom - row_pitch), 0};
    case list_redraw: { // two edge strips to page 1, the list cleared and drawn there, one copy back
        unsigned long edge = copied_cells(0, names_top, 1, rows_bottom);
        cost c = {2 * edge + copied_cells(0, names_top, list_cells, rows_bottom),
                  bar_pixels(0, names_top, bar_right, rows_bottom)};
        for (int i = 0; i < visible_rows; i++) c.pixels += glyph_pixels(item_names[s.column][s.top + i]);
        return c;
    }
    }
    return {};
}

struct pass_case {
    const char* what;
    int column, row, top;             // the cursor as the loop starts
    std::vector<uint16_t> batch;      // keys pressed together
    std::vector<step> steps;          // what the loop must do for them
};

const pass_case pass_cases[] = {
    {"a rejected key", 0, 4, 0, {key_f1},
     {{pass_with_help, 0, 4, 0}, {pass_with_help, 0, 4, 0}}},
    {"rejected keys queued skip the help", 0, 4, 0, {key_f1, key_f1, key_f1},
     {{pass_with_help, 0, 4, 0}, {pass_keys_waiting, 0, 4, 0}, {pass_keys_waiting, 0, 4, 0},
      {pass_with_help, 0, 4, 0}}},
    {"Down inside the rows", 1, 3, 0, {key_down},
     {{pass_with_help, 1, 3, 0}, {erase, 1, 3, 0}, {pass_with_help, 1, 4, 0}}},
    {"Down from row 9 scrolls one copy", 0, 9, 0, {key_down},
     {{pass_with_help, 0, 9, 0}, {erase, 0, 9, 0}, {scroll, 0, 10, 1}, {pass_with_help, 0, 10, 1}}},
    {"Up from row 10 scrolls one copy", 0, 10, 10, {key_up},
     {{pass_with_help, 0, 10, 10}, {erase, 0, 10, 10}, {scroll, 0, 9, 9}, {pass_with_help, 0, 9, 9}}},
    {"Down held: the help waits for the last", 2, 8, 0, {key_down, key_down, key_down},
     {{pass_with_help, 2, 8, 0}, {erase, 2, 8, 0}, {pass_keys_waiting, 2, 9, 0},
      {erase, 2, 9, 0}, {scroll, 2, 10, 1}, {pass_keys_waiting, 2, 10, 1},
      {erase, 2, 10, 1}, {scroll, 2, 11, 2}, {pass_with_help, 2, 11, 2}}},
    {"PgDn composes the list off screen", 0, 0, 0, {key_pgdn},
     {{pass_with_help, 0, 0, 0}, {erase, 0, 0, 0}, {list_redraw, 0, 10, 10}, {pass_with_help, 0, 10, 10}}},
    {"Tab only moves the highlight", 0, 2, 0, {key_tab},
     {{pass_with_help, 0, 2, 0}, {erase, 0, 2, 0}, {pass_with_help, 1, 0, 0}}},
};

TEST(PassCost, CellsAndPixelsOfEachStep)
{
    for (const pass_case& c : pass_cases) {
        SCOPED_TRACE(c.what);
        headless_reset();
        parameter_set = {};
        for (int i = 0; i < 60; i++) parameter_set.initial_data[i] = -1.0 / (i + 7);
        reset_cursor();
        open_graphics();
        draw_screen();
        cost expected = {0, 0};
        for (const step& s : c.steps) {
            column_state[s.column].top = static_cast<int8_t>(s.top);
            cost one = step_cost(s);
            expected.cells += one.cells;
            expected.pixels += one.pixels;
        }
        reset_cursor();
        current_column = static_cast<int8_t>(c.column);
        column_state[c.column].row = static_cast<int8_t>(c.row);
        column_state[c.column].top = static_cast<int8_t>(c.top);
        if (c.top != 0) draw_column_names(); // the list as the loop would have left it
        headless_type(c.batch.data(), static_cast<int>(c.batch.size()));
        unsigned long cells = cells_copied, pixels = pixels_drawn;
        EXPECT_THROW(editor_loop(), headless_out_of_keys);
        EXPECT_EQ(expected.cells, cells_copied - cells);
        EXPECT_EQ(expected.pixels, pixels_drawn - pixels);
    }
}

// The counters themselves: a bar counts its clipped area, a text its set
// glyph pixels, a copy its cells with the extra one of each line.
TEST(PassCost, MachineCountsWhatItDraws)
{
    headless_reset();
    unsigned long pixels = pixels_drawn, cells = cells_copied;
    setfillstyle(1, 3);
    bar(630, 340, 700, 400); // clipped to 10 x 10
    EXPECT_EQ(100u, pixels_drawn - pixels);
    pixels = pixels_drawn;
    outtextxy(0, 0, "A0"_cp866);
    EXPECT_EQ(glyph_pixels("A"_cp866) + glyph_pixels("0"_cp866), pixels_drawn - pixels);
    EXPECT_GT(pixels_drawn - pixels, 0u);
    copy_cells(1, 5, 10, 7, 12, 0, 5, 10);
    EXPECT_EQ(4u * 3, cells_copied - cells);
    cells = cells_copied;
    copy_cells(1, 79, 10, 79, 10, 0, 0, 0); // refused
    EXPECT_EQ(0u, cells_copied - cells);
}
