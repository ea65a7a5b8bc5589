#!/usr/bin/env bash
# Start-up time, peak memory and idle processor time of vormix1.exe under
# Wine on a private Xvfb, in a Wine prefix of its own (build-windows/wine-prefix-bench).
# Usage: scripts/startup-wine.sh [ROUNDS]     (starts, default 9)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
cd "$root"
bash scripts/build-windows.sh >/dev/null
print_machine
PYTHONPATH="$root/bench:$root/tests/e2e" "$python3" bench/startup_wine.py scripts/wine.sh \
  build-windows/wine-prefix-bench build-windows/vormix1.exe examples/steel.dat "${1:-9}"
