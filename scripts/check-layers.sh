#!/usr/bin/env bash
# Checks that the program's folders depend only downward: each #include "..."
# of a folder names a folder of the same or a lower layer (app 5, editor 4,
# screen 3, data 2, machine 1, host 0), so the folders' include graph has no
# cycle; inside machine/, the PC's files include no back end but the list of
# them, and no back end another. Also: SDL and X11 only in the window back
# end, windows.h only in the Windows files, emscripten's headers only in the
# web page's (host/web, machine/web), #if only in platform files. After a
# build (the folder given, build/ by default; build-windows/ and build-web/
# too) also the linked names: each layer's
# objects take from a higher layer only the hooks below. Prints each offence
# and fails when there is one; fails too (status 2) when it cannot read what
# it checks: git missing, no file listed, a build folder named without objects.
# Usage: bash scripts/check-layers.sh [BUILD_DIR]
set -euo pipefail
. "$(dirname "$0")/lib.sh"
cd "$root"

# The program's sources, tracked or new (not ignored), as git lists them; a
# check that read no file would pass, so none listed is a failure.
command -v git >/dev/null || { echo "check-layers: git is missing (bash scripts/setup.sh installs it)" >&2; exit 2; }
listed=$(git ls-files --cached --others --exclude-standard -- app data screen editor machine host) ||
  { echo "check-layers: git could not list the sources of $root" >&2; exit 2; }
sources=()
while read -r file; do [ -f "$file" ] && sources+=("$file"); done <<<"$listed"
for folder in app data screen editor machine host; do
  printf '%s\n' "${sources[@]}" | grep -q "^$folder/" || { echo "check-layers: no file listed in $folder/" >&2; exit 2; }
done

# find PATTERN [GLOB...]: the lines of the sources matching PATTERN, but in
# the files named by the globs; true when there is one. A file it cannot read
# fails the check.
find_in_sources() {
  local pattern=$1 file glob
  shift
  local files=()
  for file in "${sources[@]}"; do
    for glob in "$@"; do
      # shellcheck disable=SC2053
      [[ $file == $glob ]] && continue 2
    done
    files+=("$file")
  done
  local status=0
  grep -n -H -E "$pattern" "${files[@]}" || status=$?
  [ $status -le 1 ] || { echo "check-layers: the sources could not be read" >&2; exit 2; }
  return $status
}

failed=0
find_in_sources '#include "' | awk -F'[:"]' '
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

# Inside machine/: the PC's own files (machine/*) include no back end's folder
# (window/, terminal/, headless/, web/), but the list of back ends
# (displays_*.cpp, one a system); no back end's folder includes another's, but
# the page, a window in a browser, takes what the windows share (window/window.h).
find_in_sources '#include "machine/' | awk -F'[:"]' '
  $1 !~ "^machine/" { next }
  {
    to = $4; sub("^machine/", "", to)
    if (to !~ "/") next
    sub("/.*", "", to)
    from = $1; sub("^machine/", "", from)
    if (from !~ "/") {
      if (from !~ "^displays_[a-z]+[.]cpp$") { print $1 ":" $2 ": the PC includes " $4 ", a back end'"'"'s"; bad = 1 }
      next
    }
    sub("/.*", "", from)
    if (from == "web" && $4 == "machine/window/window.h") next
    if (from != to) { print $1 ":" $2 ": machine/" from "/ includes " $4 ", another back end'"'"'s"; bad = 1 }
  }
  END { exit bad }' || failed=1

# The platform's own headers and conditionals stay in the files named for it.
if find_in_sources '#include <(SDL|X11)' machine/window/window_sdl.cpp; then
  echo "SDL or X11 outside machine/window/window_sdl.cpp"
  failed=1
fi
if find_in_sources '#include <windows.h>' 'host/windows/*' machine/window/window_win32.cpp; then
  echo "windows.h outside the Windows platform files"
  failed=1
fi
if find_in_sources '#include <emscripten' 'host/web/*' 'machine/web/*'; then
  echo "emscripten's headers outside the web page's files"
  failed=1
fi
if find_in_sources '^\s*#\s*(if|ifdef|ifndef|elif)\b' 'host/posix/*' 'host/windows/*' 'host/web/*' machine/window/window_sdl.cpp; then
  echo "a conditional outside the platform files"
  failed=1
fi
[ "$failed" -eq 0 ] && echo "layers: every include goes down"

# The names a lower layer may take from a higher one: the run's endings that
# host/signals.h documents as provided by the program.
hooks="end_unsaved rescue_after_crash"
objects="${1:-build}/CMakeFiles"
# The web page's objects are WebAssembly, which binutils' nm cannot read.
nm=nm
[ ! -f "${1:-build}/page/vormix1.js" ] || nm=llvm-nm-14 # emscripten's own LLVM
if [ -d "$objects/vormix1_app.dir" ]; then
  # Each object as "layer path", by the object library that built it.
  listed=$(find "$objects" -path '*/vormix1_*.dir/*' \( -name '*.o' -o -name '*.obj' \) | sort | sed -E '
    s#^(.*/vormix1_(app|editor|screen|data|machine|window|headless|terminal|web|host|host_session|chooser|save_faults|no_save_faults)\.dir/.*)$#\2 \1#
    s#^(window|headless|terminal|web) #machine #; s#^(host_session|chooser|save_faults|no_save_faults) #host #')
  # An object library this check does not know would go unchecked.
  if grep -v ' ' <<<"$listed"; then
    echo "objects of a library whose layer this check does not know"
    failed=1
  fi
  listed=$(grep ' ' <<<"$listed" || true)
  [ -n "$listed" ] || { echo "check-layers: no objects of the program's layers in $objects" >&2; exit 2; }
  # Lines "D layer name" for each global name defined and "U layer name object"
  # for each one taken; a name taken from a higher layer is an offence.
  taken_upward=$(while read -r layer object; do
      "$nm" -P --defined-only --extern-only "$object" | awk -v l="$layer" '$2 != "U" && $2 != "w" { print "D", l, $1 }' &&
      "$nm" -P -u "$object" | awk -v l="$layer" -v o="$object" '{ print "U", l, $1, o }' ||
      { echo "check-layers: nm could not read $object" >&2; exit 2; }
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
elif [ $# -gt 0 ]; then
  echo "check-layers: no build of the program in $1/ to check the linked names of" >&2
  exit 2
else
  echo "layers: no build in build/, linked names not checked"
fi
exit "$failed"
