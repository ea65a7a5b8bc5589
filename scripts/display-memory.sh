#!/usr/bin/env bash
# Memory of program and X server together (bench/display_memory.py) for vormix1
# and a bare SDL2 window surface, at 960x720, 1440x1080 and 2880x2160 on Xvfb
# with Render; Release build in build-bench/. Usage: scripts/display-memory.sh [WxH ...]
set -euo pipefail
. "$(dirname "$0")/lib.sh"
cd "$root"
build_bench vormix1 bare_window
print_machine
"$python3" bench/display_memory.py build-bench/vormix1 build-bench/bench/bare_window examples/steel.dat "$@"
