#!/usr/bin/env bash
# Runs the benchmarks (Google Benchmark, headless machine, Release build in
# build-bench/): the cell copy against memmove of the same bytes, keys per
# second through the editor loop, one pass, draw_screen, the load and the save,
# one --set of the options for scripts.
# Usage: scripts/bench.sh [BENCHMARK OPTIONS...]   e.g. --benchmark_filter=copy
# The save is timed in $VORMIX1_BENCH_DIR (default /tmp), as its disk decides.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
cd "$root"
build_bench cell_copy_bench editor_bench data_file_bench script_bench
print_machine
for bench in cell_copy_bench editor_bench data_file_bench script_bench; do
  "build-bench/bench/$bench" "$@"
done
