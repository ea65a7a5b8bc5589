// The editor on the headless machine: keys per second through the real loop
// for a navigation mix, pressed one at a time or queued, one pass, and
// draw_screen. Counters give cells copied and pixels drawn per key.
#include <benchmark/benchmark.h>

#include "data/parameter_set.h"
#include "editor/editor_loop.h"
#include "machine/keys.h"
#include "screen/cell_copy.h"
#include "machine/graphics.h"
#include "machine/headless/headless.h"
#include "support/headless_machine.h"
#include "screen/layout.h"

// Moves of every kind that come back to the start: column 0 and 1 at row 0.
static const uint16_t navigation_mix[] = {
    key_down, key_down, key_down, key_down, key_down, key_down,   // rows 1-6
    key_down, key_down, key_down, key_down, key_down, key_down,   // rows 7-12, three scrolls
    key_pgdn, key_end, key_up, key_up, key_up, key_pgup, key_home,
    key_tab, key_down, key_down, key_down, key_down, key_down, key_shift_tab,
    key_tab, key_up, key_up, key_up, key_up, key_up, key_shift_tab,
};
constexpr int mix_length = sizeof navigation_mix / sizeof navigation_mix[0];
constexpr int batch_size = 11; // keys pressed together: the buffer holds 15

static void start_program()
{
    headless_reset();
    parameter_set = {};
    for (int i = 0; i < 60; i++) parameter_set.initial_data[i] = 1.0 / (i + 3);
    for (int c = 0; c < 4; c++) column_state[c] = start_cursor[c];
    current_column = 0;
    open_graphics();
    draw_screen();
}

// Runs the loop until it waits for a key the script does not have.
static void run_loop()
{
    try {
        editor_loop();
    } catch (headless_out_of_keys) {
    }
}

// Presses the keys over and over through the loop, batch at a time (1: each
// key on its own, every pass finds the buffer empty); keys per second and
// cells and pixels per key. The headless script holds 65,536 keys between
// resets, so the program starts afresh before it fills, outside the timing
// and the counts.
static void press_repeatedly(benchmark::State& state, const uint16_t* keys, int count, int batch)
{
    start_program();
    run_loop();
    unsigned long cells = cells_copied, pixels = pixels_drawn;
    long typed = 0;
    for (auto _ : state) {
        if (typed + count > 60000) {
            state.PauseTiming();
            unsigned long before_cells = cells_copied, before_pixels = pixels_drawn;
            start_program();
            run_loop();
            cells += cells_copied - before_cells;
            pixels += pixels_drawn - before_pixels;
            typed = 0;
            state.ResumeTiming();
        }
        for (int at = 0; at < count; at += batch) headless_type(keys + at, count - at < batch ? count - at : batch);
        typed += count;
        run_loop();
    }
    long pressed = state.iterations() * count;
    state.SetItemsProcessed(pressed);
    state.counters["cells/key"] = static_cast<double>(cells_copied - cells) / pressed;
    state.counters["pixels/key"] = static_cast<double>(pixels_drawn - pixels) / pressed;
}

// Each key on its own, as typed by a person: every pass draws the help.
static void bm_navigation_keys_one_at_a_time(benchmark::State& state)
{
    press_repeatedly(state, navigation_mix, mix_length, 1);
}
BENCHMARK(bm_navigation_keys_one_at_a_time);

// Keys arriving faster than the passes, as with a key held down: the help
// waits until the buffer is empty.
static void bm_navigation_keys_queued(benchmark::State& state)
{
    press_repeatedly(state, navigation_mix, mix_length, batch_size);
}
BENCHMARK(bm_navigation_keys_queued);

// One pass: a key the loop rejects, so the pass is all there is.
static void bm_one_pass(benchmark::State& state)
{
    bool queued = state.range(0) == 1;
    constexpr int keys = 64;
    uint16_t rejected[keys];
    for (uint16_t& key : rejected) key = key_f1;
    state.SetLabel(queued ? "keys waiting" : "buffer empty");
    press_repeatedly(state, rejected, keys, queued ? batch_size : 1);
}
BENCHMARK(bm_one_pass)->Arg(0)->Arg(1);

static void bm_draw_screen(benchmark::State& state)
{
    start_program();
    unsigned long pixels = pixels_drawn;
    for (auto _ : state) draw_screen();
    state.counters["pixels"] = static_cast<double>(pixels_drawn - pixels) / state.iterations();
}
BENCHMARK(bm_draw_screen);
