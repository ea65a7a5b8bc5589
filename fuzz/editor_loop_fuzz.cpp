// Fuzzing the editor loop on the headless machine: navigation keys alone and
// queued, Enter with typed values, Esc answered no; after each group of keys
// the cursor keeps its bounds and page 0 shows the highlight where it is.
// Cell copies outside a page trip the assertion of the cell copy.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "data/parameter_set.h"
#include "editor/editor_loop.h"
#include "machine/keys.h"
#include "machine/graphics.h"
#include "machine/headless/headless.h"
#include "support/headless_machine.h"
#include "screen/layout.h"

constexpr uint16_t key_x = 0x2D78, key_n = 0x316E, key_y = 0x1579, key_one = 0x0231; // letters and 1, US layout
constexpr int batch_limit = 24;   // longer than the key buffer: the rest is lost, as on the PC

// What a byte's low four bits do; 12 to 15 open a box and read more bytes.
static const uint16_t navigation_keys[12] = {
    key_up, key_down, key_pgup, key_pgdn, key_home, key_end,
    key_tab, key_shift_tab, key_f1, key_x, key_down, key_up,
};
constexpr int op_edit = 12, op_cancel_edit = 13, op_exit_no = 14, op_exit_other = 15;

// Keys typed into the edit box: the field's characters, some it refuses, and
// keys without a character; never Enter or Esc, which end the box.
static const uint16_t field_keys[16] = {
    0x0B30, 0x0231, 0x0332, 0x0A39, 0x0C2D, 0x342E, 0x1245, 0x1265,
    0x1285, 0x12A5, key_backspace, key_backspace, key_x, key_down, key_pgdn, 0x0B30,
};

// Values that take each way of the value bar: the fixed form up to 43
// characters, the exponent form, infinities and NaN.
static const double sample_values[8] = {
    9e20, 9.000000000000001e20, -1.5e20, 8e-20, 9e-20, -0.0,
    std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity(),
};

static uint16_t batch[batch_limit]; // keys pressed together
static int batch_count;             // how many of batch hold

[[noreturn]] static void fail(const char* what, int column)
{
    const column_cursor& c = column_state[column];
    std::fprintf(stderr, "editor loop: %s; column %d row %d top %d last %d, current column %d\n", what, column,
                 c.row, c.top, c.last, current_column);
    std::abort();
}

static void start_program()
{
    headless_reset();
    for (int i = 0; i < 60; i++) parameter_set.initial_data[i] = sample_values[i % 8];
    for (int i = 0; i < 60; i++) parameter_set.boundary_conditions[i] = sample_values[(i + 3) % 8] * (i + 1);
    for (int i = 0; i < 30; i++) parameter_set.print_parameters[i] = static_cast<int16_t>(i * 4681 - 32768);
    for (int i = 0; i < 17; i++) parameter_set.calculation_conditions[i] = sample_values[(i + 5) % 8];
    for (int c = 0; c < 4; c++) column_state[c] = start_cursor[c];
    current_column = 0;
    open_graphics();
    draw_screen();
}

static void check_cursor()
{
    if (current_column < 0 || current_column > 3) fail("current column out of range", 0);
    for (int c = 0; c < 4; c++) {
        const column_cursor& col = column_state[c];
        if (col.last != start_cursor[c].last || col.x != start_cursor[c].x) fail("last or x changed", c);
        if (col.top < 0 || col.top > col.row || col.row > col.last) fail("not 0 <= top <= row <= last", c);
        if (col.row - col.top >= visible_rows || col.top > col.last - (visible_rows - 1))
            fail("the current item is not visible", c);
    }
}

// While the loop waits, page 0 has the bar on the current item only: its
// right end pixel, beside the names, in colour 60 exactly there.
static void check_highlight()
{
    for (int c = 0; c < 4; c++) {
        const column_cursor& col = column_state[c];
        for (int slot = 0; slot < 10; slot++) {
            int x = col.x + bar_right, y = rows_top + row_pitch * slot;
            bool lit = video_page(0)[cells_per_line * y + x / 8][x % 8] == (60 & 15);
            if (lit != (c == current_column && slot == col.row - col.top)) fail("the highlight bar is misplaced", c);
        }
    }
}

// Runs the loop over the keys typed so far; false once the user said yes.
static bool run_keys()
{
    if (batch_count > 0) headless_type(batch, batch_count);
    batch_count = 0;
    try {
        editor_loop();
        return false;
    } catch (headless_out_of_keys) {
    }
    check_cursor();
    check_highlight();
    return true;
}

static void press_alone(uint16_t key)
{
    headless_type(&key, 1);
}

// A box and its keys, each pressed on its own; the box always closes. A
// number the 16-bit column cannot hold keeps it open, with the bell, so
// there Esc follows Enter: it closes a box still open, or asks the exit
// question after a stored value, and n answers that or is ignored.
static bool run_box(int op, const uint8_t* data, size_t size, size_t* at)
{
    if (op == op_exit_no || op == op_exit_other) {
        press_alone(key_esc);
        press_alone(op == op_exit_no ? key_n : key_down);
        return run_keys();
    }
    press_alone(key_enter);
    int length = *at < size ? data[(*at)++] % 40 : 0;
    for (int k = 0; k < length && *at < size; k++) press_alone(field_keys[data[(*at)++] % 16]);
    if (op == op_cancel_edit) {
        press_alone(key_esc);
        return run_keys();
    }
    press_alone(key_one); // the field then holds at least one character
    press_alone(key_enter);
    if (current_column == 2) {
        press_alone(key_esc);
        press_alone(key_n);
    }
    int bells = headless_bells();
    if (!run_keys()) return false;
    if (headless_bells() != bells && current_column != 2) fail("a value refused outside the integers", current_column);
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    start_program();
    batch_count = 0;
    for (size_t at = 0; at < size;) {
        uint8_t byte = data[at++];
        int op = byte & 15;
        if (byte == 0xFF) { // Esc and yes: the run ends
            press_alone(key_esc);
            press_alone(key_y);
            if (run_keys()) fail("a yes did not end the loop", current_column);
            return 0;
        }
        if (op >= op_edit) {
            if (batch_count > 0 && !run_keys()) return 0;
            if (!run_box(op, data, size, &at)) fail("the loop ended without a yes", current_column);
            continue;
        }
        if (batch_count < batch_limit) batch[batch_count++] = navigation_keys[op];
        bool queued = byte & 0x80; // pressed while the program is still busy with this one
        if (!queued && !run_keys()) fail("the loop ended without a yes", current_column);
    }
    if (batch_count > 0 && !run_keys()) fail("the loop ended without a yes", current_column);
    return 0;
}
