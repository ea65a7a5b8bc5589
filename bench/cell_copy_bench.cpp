// The cell copy against memcpy of the same bytes: the editor's three kinds of
// copy (a column's names moved one row on page 0, the help area brought from
// page 1, a box saved under), and a full page.
#include <benchmark/benchmark.h>

#include <cstring>

#include "screen/cell_copy.h"
#include "machine/graphics.h"
#include "machine/headless/headless.h"

struct rectangle {
    const char* name;
    uint16_t source, x1, y1, x2, y2, destination, x, y;
};

static const rectangle copies[] = {
//    what                     from  x1   y1  x2   y2   to   x   y
    {"names one row up",         0,  1,  68, 18, 242,   0,  1, 48},
    {"help area to page 0",      1,  2, 262, 79, 336,   0,  2, 262},
    {"edit box saved",           0, 14, 170, 68, 246,   1, 14, 268},
    {"full page",                1,  0,   0, 79, 349,   0,  0,  0},
};

static void label(benchmark::State& state, const rectangle& r)
{
    long cells = (r.x2 - r.x1 + 2L) * (r.y2 - r.y1 + 1);
    state.SetLabel(r.name);
    state.SetBytesProcessed(state.iterations() * cells * sizeof(video_cell));
    state.counters["cells"] = static_cast<double>(cells);
}

static void bm_copy_cells(benchmark::State& state)
{
    const rectangle& r = copies[state.range(0)];
    headless_reset();
    for (auto _ : state) {
        copy_cells(r.source, r.x1, r.y1, r.x2, r.y2, r.destination, r.x, r.y);
        benchmark::ClobberMemory();
    }
    label(state, r);
}
BENCHMARK(bm_copy_cells)->DenseRange(0, 3);

// The same lines with one memmove each: what the copy cannot beat.
static void bm_memmove_lines(benchmark::State& state)
{
    const rectangle& r = copies[state.range(0)];
    headless_reset();
    video_cell* source = video_page(r.source);
    video_cell* destination = video_page(r.destination);
    size_t bytes = (r.x2 - r.x1 + 2) * sizeof(video_cell);
    for (auto _ : state) {
        for (int line = 0; line <= r.y2 - r.y1; line++)
            std::memmove(destination[cells_per_line * (r.y + line) + r.x],
                         source[cells_per_line * (r.y1 + line) + r.x1], bytes);
        benchmark::ClobberMemory();
    }
    label(state, r);
}
BENCHMARK(bm_memmove_lines)->DenseRange(0, 3);
