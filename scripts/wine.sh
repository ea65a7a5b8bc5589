#!/usr/bin/env bash
# Runs a Windows program under Wine in the given prefix, quiet and without a
# dialog; creates the prefix on first use, once even when many start together.
# Usage: bash scripts/wine.sh PREFIX PROGRAM.exe [ARGS...]
set -euo pipefail
prefix=$(realpath -m "$1")
shift
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine makes the Linux names of Windows' files in the locale's character set:
# without UTF-8 (no locale set, as on a new machine) no Cyrillic name can be made.
[ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LC_ALL=C.UTF-8
ready=$prefix.ready # made once the prefix is complete
if [ ! -f "$ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  # A 64-bit Wine's first start, with no window; the wait lets its desktop
  # process end, which would otherwise stay without a display for the next one.
  flock "$prefix.lock" sh -c '[ -f "$0" ] || { env -u DISPLAY wineboot -i && wineserver -w && touch "$0"; }' "$ready" \
    >"$prefix.log" 2>&1 || { cat "$prefix.log" >&2; exit 1; }
fi
exec wine "$@"
