// The editor on the headless machine: keys per second through the real loop
// for a navigation mix, pressed one at a time or queued, one pass, and
// draw_screen. Counters give cells copied and pixels drawn per key.
#include <benchmark/benchmark.h>

#include "data/parameter_set.h"
#include "editor/editor_loop.h"
#include "screen/cell_copy.h"
#include "screen/display.h"
#include "screen/headless.h"
#include "screen/layout.h"

constexpr uint16_t key_shift_tab = 0x0F00, key_tab = 0x0F09, key_home = 0x4700, key_up = 0x4800,
                   key_pgup = 0x4900, key_end = 0x4F00, key_down = 0x5000, key_pgdn = 0x5100,
                   key_f1 = 0x3B00;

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

static const column_cursor start_cursor[4] = {
    {0, 0, 59, 10}, {0, 0, 59, 164}, {0, 0, 29, 325}, {0, 0, 16, 484},
};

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

// The headless script holds 65,536 keys between resets: a fresh start before
// it fills, outside the timing and the counts.
struct key_budget {
    long typed;                 // keys scripted since the last start
    unsigned long cells_skipped;  // cells copied by the restarts
    unsigned long pixels_skipped; // pixels drawn by the restarts
};

static void make_room(benchmark::State& state, key_budget* budget, int keys)
{
    if (budget->typed + keys < 60000) {
        budget->typed += keys;
        return;
    }
    state.PauseTiming();
    unsigned long cells = cells_copied, pixels = pixels_drawn;
    start_program();
    run_loop();
    budget->cells_skipped += cells_copied - cells;
    budget->pixels_skipped += pixels_drawn - pixels;
    budget->typed = keys;
    state.ResumeTiming();
}

static void per_key_counters(benchmark::State& state, long keys, unsigned long cells, unsigned long pixels)
{
    state.SetItemsProcessed(keys);
    state.counters["cells/key"] = static_cast<double>(cells) / keys;
    state.counters["pixels/key"] = static_cast<double>(pixels) / keys;
}

// Each key on its own, as typed by a person: every pass draws the help.
static void bm_navigation_keys_one_at_a_time(benchmark::State& state)
{
    start_program();
    run_loop();
    unsigned long cells = cells_copied, pixels = pixels_drawn;
    key_budget budget = {0, 0, 0};
    for (auto _ : state) {
        make_room(state, &budget, mix_length);
        for (uint16_t key : navigation_mix) headless_type(&key, 1);
        run_loop();
    }
    per_key_counters(state, state.iterations() * mix_length, cells_copied - cells - budget.cells_skipped,
                     pixels_drawn - pixels - budget.pixels_skipped);
}
BENCHMARK(bm_navigation_keys_one_at_a_time);

// Keys arriving faster than the passes, as with a key held down: the help
// waits until the buffer is empty.
static void bm_navigation_keys_queued(benchmark::State& state)
{
    start_program();
    run_loop();
    unsigned long cells = cells_copied, pixels = pixels_drawn;
    key_budget budget = {0, 0, 0};
    for (auto _ : state) {
        make_room(state, &budget, mix_length);
        for (int at = 0; at < mix_length; at += batch_size)
            headless_type(navigation_mix + at, mix_length - at < batch_size ? mix_length - at : batch_size);
        run_loop();
    }
    per_key_counters(state, state.iterations() * mix_length, cells_copied - cells - budget.cells_skipped,
                     pixels_drawn - pixels - budget.pixels_skipped);
}
BENCHMARK(bm_navigation_keys_queued);

// One pass: a key the loop rejects, so the pass is all there is.
static void bm_one_pass(benchmark::State& state)
{
    bool queued = state.range(0) == 1;
    constexpr int keys = 64;
    uint16_t rejected[keys];
    for (uint16_t& key : rejected) key = key_f1;
    start_program();
    run_loop();
    unsigned long cells = cells_copied, pixels = pixels_drawn;
    key_budget budget = {0, 0, 0};
    for (auto _ : state) {
        make_room(state, &budget, keys);
        if (queued) {
            for (int at = 0; at < keys; at += batch_size) headless_type(rejected + at, keys - at < batch_size ? keys - at : batch_size);
        } else {
            for (int at = 0; at < keys; at++) headless_type(rejected + at, 1);
        }
        run_loop();
    }
    state.SetLabel(queued ? "keys waiting" : "buffer empty");
    per_key_counters(state, state.iterations() * keys, cells_copied - cells - budget.cells_skipped,
                     pixels_drawn - pixels - budget.pixels_skipped);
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
