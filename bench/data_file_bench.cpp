// The data file: loading the example file of a steel, and saving it, which
// writes a new file, syncs it and renames it over the old one; one stored
// value into the journal (its line written and flushed), the cost of an Enter.
// Both run in $VORMIX1_BENCH_DIR (default /tmp), as the disk there decides.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "data/journal.h"
#include "data/parameter_save.h"
#include "data/parameter_set.h"
#include "machine/headless/headless.h"

static void bm_load(benchmark::State& state)
{
    headless_reset();
    for (auto _ : state) {
        load_parameter_set(VORMIX1_EXAMPLE);
        benchmark::DoNotOptimize(parameter_set);
    }
    if (!headless_console().empty()) state.SkipWithError("the example file loads with a notice");
}
BENCHMARK(bm_load);

// A data file of this process's own in $VORMIX1_BENCH_DIR, the example's
// values loaded; the folder is the benchmark's label.
static std::string example_loaded(benchmark::State& state)
{
    const char* directory = std::getenv("VORMIX1_BENCH_DIR");
    std::string name = std::string(directory != nullptr ? directory : "/tmp") + "/vormix1-bench-" +
                       std::to_string(getpid()) + ".dat";
    headless_reset();
    load_parameter_set(VORMIX1_EXAMPLE);
    state.SetLabel(name.substr(0, name.rfind('/')));
    return name;
}

static void bm_save(benchmark::State& state)
{
    std::string name = example_loaded(state);
    for (auto _ : state)
        if (save_parameter_set(name.c_str()) != 0) {
            state.SkipWithError("the save failed");
            break;
        }
    std::remove(name.c_str());
}
BENCHMARK(bm_save)->UseRealTime();

static void bm_journal_store(benchmark::State& state)
{
    std::string name = example_loaded(state);
    start_journal(name.c_str(), name.c_str());
    double value = 1;
    for (auto _ : state) {
        begin_parameter_store();
        parameter_set.initial_data[7] = value++; // a new line each time
        end_parameter_store();
    }
    if (journal_with_values() == nullptr) state.SkipWithError("no journal could be made");
    remove_journal();
}
BENCHMARK(bm_journal_store)->UseRealTime();
