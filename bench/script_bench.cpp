// One --set on one file in process: the options' parse, the load, the text
// read as the edit box reads it, the store and the save (a new file, fsync,
// rename). The file lives in $VORMIX1_BENCH_DIR (default /tmp), as its disk
// decides the cost.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/run.h"

static void bm_set_one_file(benchmark::State& state)
{
    const char* directory = std::getenv("VORMIX1_BENCH_DIR");
    std::string name = std::string(directory != nullptr ? directory : "/tmp") + "/vormix1-script-bench-" +
                       std::to_string(getpid()) + ".dat";
    {
        std::ifstream in(VORMIX1_EXAMPLE, std::ios::binary);
        std::ofstream(name, std::ios::binary) << in.rdbuf();
    }
    std::vector<std::string> words = {"vormix1", "--set", "1.1=250", "--set", "4.3=.0292", name};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    state.SetLabel(name.substr(0, name.rfind('/')));
    for (auto _ : state)
        if (run(static_cast<int>(words.size()), argv.data()) != 0) {
            state.SkipWithError("the set failed");
            break;
        }
    std::remove(name.c_str());
}
BENCHMARK(bm_set_one_file)->UseRealTime();
