#!/usr/bin/env bash
# Checks that the program's folders depend only downward: each #include "..."
# of a folder names a folder of the same or a lower layer (app 5, editor 4,
# screen 3, data 2, machine 1, host 0), so the folders' include graph has no
# cycle. Also: SDL and X11 only in the window back end, windows.h only in the
# Windows files, #if only in platform files. Prints each offence and fails
# when there is one.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
cd "$root"

failed=0
git grep --untracked -n '#include "' -- app data screen editor machine host | awk -F'[:"]' '
  BEGIN { rank["app"] = 5; rank["editor"] = 4; rank["screen"] = 3; rank["data"] = 2
          rank["machine"] = 1; rank["host"] = 0 }
  {
    from = $1; sub("/.*", "", from)
    to = $4
    if (to !~ "/") { print $1 ":" $2 ": includes " to ", which is in no folder"; bad = 1; next }
    sub("/.*", "", to)
    if (!(to in rank)) { print $1 ":" $2 ": includes " $4 " from outside the program"; bad = 1 }
    else if (rank[to] > rank[from]) { print $1 ":" $2 ": " from "/ includes " $4 ", a higher layer"; bad = 1 }
  }
  END { exit bad }' || failed=1

# The platform's own headers and conditionals stay in the files named for it.
platform_files=':!host/*_posix.cpp :!host/*_windows.cpp :!machine/window_sdl.cpp'
if git grep --untracked -n -E '#include <(SDL|X11)' -- app data screen editor machine host ':!machine/window_sdl.cpp'; then
  echo "SDL or X11 outside machine/window_sdl.cpp"
  failed=1
fi
if git grep --untracked -n -E '#include <windows.h>' -- app data screen editor machine host \
  ':!host/*_windows.cpp' ':!machine/window_win32.cpp'; then
  echo "windows.h outside the Windows platform files"
  failed=1
fi
# shellcheck disable=SC2086
if git grep --untracked -n -E '^\s*#\s*(if|ifdef|ifndef|elif)\b' -- app data screen editor machine host $platform_files; then
  echo "a conditional outside the platform files"
  failed=1
fi
[ "$failed" -eq 0 ] && echo "layers: every include goes down"
exit "$failed"
