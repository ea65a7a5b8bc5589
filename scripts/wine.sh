#!/usr/bin/env bash
# Runs a Windows program under Wine in the given prefix, quiet and without a
# dialog; creates the prefix on first use, once even when many start together.
# Usage: bash scripts/wine.sh PREFIX PROGRAM.exe [ARGS...]
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$(dirname "$prefix")"
  # No Mono or Gecko to offer and no window: a 64-bit Wine's first start.
  flock "$prefix.lock" sh -c '[ -f "$WINEPREFIX/system.reg" ] || env -u DISPLAY wineboot -i' \
    >"$prefix.log" 2>&1 || { cat "$prefix.log" >&2; exit 1; }
fi
exec wine "$@"
