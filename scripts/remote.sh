#!/usr/bin/env bash
# What a key costs vormix1 over a slow remote X link (as over ssh -X) and on the
# local display, side by side with the bare SDL probe: bytes to the display,
# response times, processor time, peak memory, start to first frame.
# Release build in build-bench/; the measuring itself is bench/remote.py.
# Usage: scripts/remote.sh [--rates 10,2] [--sizes 960x720,1440x1080] [--held 10]
#                          [--local 960x720,1440x1080,2880x2160] [--keys 60] [--render on|off]
set -euo pipefail
. "$(dirname "$0")/lib.sh"
cd "$root"
build_bench vormix1 bare_window
exec "$python3" bench/remote.py build-bench/vormix1 build-bench/bench/bare_window examples/steel.dat "$@"
