#!/usr/bin/env bash
# Runs the benchmarks (Google Benchmark, headless machine, Release build in
# build-bench/): the cell copy against memmove of the same bytes, keys per
# second through the editor loop, one pass, draw_screen, the load and the save.
# Usage: scripts/bench.sh [BENCHMARK OPTIONS...]   e.g. --benchmark_filter=copy
# The save is timed in $VORMIX1_BENCH_DIR (default /tmp), as its disk decides.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
[ -f build-bench/build.ninja ] ||
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVORMIX1_BENCH=ON >/dev/null
cmake --build build-bench --target cell_copy_bench editor_bench data_file_bench >/dev/null
echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) CPUs"
for bench in cell_copy_bench editor_bench data_file_bench; do
  "build-bench/bench/$bench" "$@"
done
