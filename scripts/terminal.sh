#!/usr/bin/env bash
# What vormix1 sends to a terminal per key in each rendition (text, sixel,
# kitty) at 80x24 and at a large terminal, start to first frame locally and
# over a link of 20 ms each way with the round trips before it, and the
# processor time while it waits. Release build in build-bench/; the
# measuring itself is bench/terminal.py.
# Usage: scripts/terminal.sh [DATA_FILE]
set -euo pipefail
. "$(dirname "$0")/lib.sh"
cd "$root"
build_bench vormix1
print_machine
exec "$python3" bench/terminal.py build-bench/vormix1 "$@"
