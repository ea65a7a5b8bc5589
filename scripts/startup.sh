#!/usr/bin/env bash
# Start-up time and peak memory of vormix1 side by side with a bare SDL2
# program that shows one frame (bench/bare_window.cpp), in one run on a private
# Xvfb without a GPU; Release build in build-bench/. Two screen sizes: vormix1
# opens 640x480 on the first and 1280x960 on the second, the bare one the same.
# On each, also the processor time vormix1 takes while it waits 10 s for a key.
# Usage: scripts/startup.sh [ROUNDS]     (starts of each program, default 9)
# Ends with status 1 when vormix1 takes over 1.2x the time or 1.5x the memory.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
cd "$root"
build_bench vormix1 bare_window
print_machine
echo "SDL $(pkg-config --modversion sdl2), Xvfb $(dpkg-query -W -f='${Version}' xvfb 2>/dev/null || echo '(version unknown)')"
status=0
for screen in 1024x768x24 1600x1200x24; do
  "$python3" bench/startup.py build-bench/vormix1 build-bench/bench/bare_window examples/steel.dat "${1:-9}" "$screen" ||
    status=1
done
exit "$status"
