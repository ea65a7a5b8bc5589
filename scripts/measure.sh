#!/usr/bin/env bash
# Prints the figures of the program as a user runs it: time from the start to
# the first frame on screen, peak memory, and the processor time it takes while
# it waits 10 s for a key. Release build, real SDL window on a private Xvfb.
# Usage: scripts/measure.sh [BUILD_DIR]        (default build-measure)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-measure}"
bash "$root/scripts/setup.sh"
[ -f "$build/build.ninja" ] ||
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target vormix1 >/dev/null
echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) CPUs"
echo "SDL $(pkg-config --modversion sdl2), Xvfb $(dpkg-query -W -f='${Version}' xvfb 2>/dev/null || echo "(version unknown)")"
python3=/usr/bin/python3
[ -x "$python3" ] || python3=python3
"$python3" "$root/tests/e2e/e2e.py" "$build/vormix1" "$root/tests/golden" measure | grep -v ': passed$'
