#!/usr/bin/env bash
# The options for scripts in a loop, one process per file (bench/script_loop.py,
# Release build in build-bench/): one --set on one file, then 1,000 files with
# one --set, --check and --get each, and the same loop of the least program
# doing a --set's file steps (bench/script_floor.cpp). Compare the figure per file with the
# editor's start to its first frame (scripts/startup.sh).
# Usage: scripts/script-bench.sh [COUNT] [ROUNDS]   files in $VORMIX1_BENCH_DIR (default /tmp)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
cd "$root"
build_bench vormix1 script_floor
print_machine
"$python3" bench/script_loop.py build-bench/vormix1 examples/steel.dat "${1:-1000}" "${2:-21}" build-bench/bench/script_floor
