#!/usr/bin/env bash
# The measurements of docs/performance.md, one NAME each: what is missing
# installed, the Release build in build-bench/ (the Windows build for
# startup-wine), then the measuring program in bench/ with the given arguments.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
cd "$root"

usage() {
  cat <<'EOF'
Usage: scripts/measure.sh NAME [ARGS...]
  bench [BENCHMARK OPTIONS...]   the benchmarks (Google Benchmark, headless machine): the cell copy
                                 against memmove, keys through the editor loop, one pass, draw_screen,
                                 the load and the save, one --set; e.g. --benchmark_filter=copy
  startup [ROUNDS]               start to first frame and peak memory against a bare SDL2 window at
                                 640x480 and 1280x960, and the processor time while waiting 10 s for a
                                 key (default 9 starts); status 1 over 1.2x the time or 1.5x the memory
  startup-wine [ROUNDS]          the same for vormix1.exe under Wine (default 9 starts)
  display-memory [WxH ...]       memory of program and X server together against a bare SDL2 window
                                 (default 960x720 1440x1080 2880x2160)
  remote [OPTIONS]               a key's cost over a slow remote X link (as ssh -X) and locally, beside
                                 the bare window: bytes, response times, processor time, memory, start
                                 (remote --help lists the options)
  terminal [DATA_FILE]           bytes per key in each rendition of the terminal, start to first frame
                                 locally and over a link of 20 ms each way
  script-bench [COUNT] [ROUNDS]  one --set on one file, then COUNT files (default 1000) with --set,
                                 --check and --get, one process each (default 21 rounds), and the same
                                 loop of the least program doing a --set's file steps
  slow-disk [DATA_FILE]          the echo of the Enter that stores a value and of a Down 8 ms after it,
                                 on the disk as it is and with every flush taking 200 ms (goal: every
                                 echo within 20 ms)
The save and the scripts' files go to $VORMIX1_BENCH_DIR (default /tmp).
EOF
}

name=${1:-}
[ $# -gt 0 ] && shift
case $name in
  bench)
    build_bench cell_copy_bench editor_bench data_file_bench script_bench
    print_machine
    for bench in cell_copy_bench editor_bench data_file_bench script_bench; do
      "build-bench/bench/$bench" "$@"
    done ;;
  startup)
    build_bench vormix1 bare_window
    print_machine
    echo "SDL $(pkg-config --modversion sdl2), Xvfb $(dpkg-query -W -f='${Version}' xvfb 2>/dev/null || echo '(version unknown)')"
    status=0
    # vormix1 opens 640x480 on the first screen and 1280x960 on the second, the bare window the same.
    for screen in 1024x768x24 1600x1200x24; do
      "$python3" bench/startup.py build-bench/vormix1 build-bench/bench/bare_window examples/steel.dat "${1:-9}" "$screen" ||
        status=1
    done
    exit "$status" ;;
  startup-wine)
    bash scripts/build-windows.sh >/dev/null
    print_machine
    PYTHONPATH="$root/bench:$root/tests/e2e" "$python3" bench/startup_wine.py scripts/wine.sh \
      build-windows/wine-prefix-bench build-windows/vormix1.exe examples/steel.dat "${1:-9}" ;;
  display-memory)
    build_bench vormix1 bare_window
    print_machine
    "$python3" bench/display_memory.py build-bench/vormix1 build-bench/bench/bare_window examples/steel.dat "$@" ;;
  remote)
    build_bench vormix1 bare_window
    exec "$python3" bench/remote.py build-bench/vormix1 build-bench/bench/bare_window examples/steel.dat "$@" ;;
  terminal)
    build_bench vormix1
    print_machine
    exec "$python3" bench/terminal.py build-bench/vormix1 "$@" ;;
  script-bench)
    build_bench vormix1 script_floor
    print_machine
    "$python3" bench/script_loop.py build-bench/vormix1 examples/steel.dat "${1:-1000}" "${2:-21}" \
      build-bench/bench/script_floor ;;
  slow-disk)
    build_bench vormix1 slow_fsync
    print_machine
    exec "$python3" bench/slow_disk.py build-bench/vormix1 build-bench/bench/libslow_fsync.so "$@" ;;
  -h | --help)
    usage ;;
  *)
    usage >&2
    exit 2 ;;
esac
