#!/usr/bin/env bash
# Checks that the program's folders depend only downward: each #include "..."
# of a folder names a folder of the same or a lower layer (app 5, editor 4,
# screen 3, data 2, machine 1, host 0), so the folders' include graph has no
# cycle. Also: SDL and X11 only in the window back end, windows.h only in the
# Windows files, #if only in platform files. After a build (the folder given,
# build/ by default; build-windows/ too) also the linked names: each layer's
# objects take from a higher layer only the hooks below. Prints each offence
# and fails when there is one.
# Usage: bash scripts/check-layers.sh [BUILD_DIR]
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

# The names a lower layer may take from a higher one: the run's endings that
# host/signals.h documents as provided by the program.
hooks="end_unsaved rescue_after_crash"
objects="${1:-build}/CMakeFiles"
if [ -d "$objects/vormix1_app.dir" ]; then
  # Each object as "layer path", by the object library that built it.
  listed=$(find "$objects" -path '*/vormix1_*.dir/*' \( -name '*.o' -o -name '*.obj' \) | sort | sed -E '
    s#^(.*/vormix1_(app|editor|screen|data|machine|window|headless|terminal|host|host_session|chooser|save_faults|no_save_faults)\.dir/.*)$#\2 \1#
    s#^(window|headless|terminal) #machine #; s#^(host_session|chooser|save_faults|no_save_faults) #host #')
  # An object library this check does not know would go unchecked.
  if grep -v ' ' <<<"$listed"; then
    echo "objects of a library whose layer this check does not know"
    failed=1
  fi
  listed=$(grep ' ' <<<"$listed" || true)
  # Lines "D layer name" for each global name defined and "U layer name object"
  # for each one taken; a name taken from a higher layer is an offence.
  taken_upward=$(while read -r layer object; do
      nm -P --defined-only --extern-only "$object" | awk -v l="$layer" '$2 != "U" && $2 != "w" { print "D", l, $1 }'
      nm -P -u "$object" | awk -v l="$layer" -v o="$object" '{ print "U", l, $1, o }'
    done <<<"$listed" | awk '
      BEGIN { rank["app"] = 5; rank["editor"] = 4; rank["screen"] = 3; rank["data"] = 2
              rank["machine"] = 1; rank["host"] = 0 }
      $1 == "D" { defined[$3] = $2; next }
      { taken[NR] = $0 }
      END { for (i in taken) { split(taken[i], t, " ")
              if ((t[3] in defined) && rank[defined[t[3]]] > rank[t[2]]) print t[4] ": " t[3] " from " defined[t[3]] "/" } }' |
    sort | c++filt)
  offences=$(grep -v -E ": ($(echo "$hooks" | tr ' ' '|'))\(" <<<"$taken_upward" || true)
  if [ -n "$offences" ]; then
    echo "$offences"
    echo "a lower layer links a name of a higher one"
    failed=1
  else
    echo "layers: the lower layers link only the ending hooks from above ($hooks)"
  fi
else
  echo "layers: no build in ${1:-build}/, linked names not checked"
fi
exit "$failed"
