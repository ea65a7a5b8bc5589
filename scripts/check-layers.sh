#!/usr/bin/env bash
# Checks that the program's folders depend only downward: each #include "..."
# of a folder names a folder of the same or a lower layer (app 5, editor 4,
# screen 3, data 2, machine 1, host 0), so the folders' include graph has no
# cycle; inside machine/, the PC's files include no back end but the list of
# them, and no back end another; no files include each other in a circle (a
# .cpp and its .h one file). Also: SDL and X11 only in the windows on X,
# windows.h only in the Windows files, emscripten's headers only in the web
# page's (host/web, machine/web), #if only in platform files. After a build
# (the folder given, build/ by default; build-windows/ and build-web/ too)
# also the linked names: each layer's objects take from a higher layer only
# the hooks below, and no files take names from each other in a circle (the
# hooks left out). Prints each offence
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

# Lines "FROM TO WHY..." of a graph of files in, each circle out: its files,
# then the lines of the graph that join them; fails when there is one. The
# circles are the strongly connected components (Tarjan's walk).
find_circles() {
  awk '
    function visit(v,   ws, m, k, w, size, member, i, j, swap, parts, list, why) {
      order[v] = low[v] = ++counter
      stack[++top] = v
      on_stack[v] = 1
      m = split(next_of[v], ws, " ")
      for (k = 1; k <= m; k++) {
        w = ws[k]
        if (!(w in order)) { visit(w); if (low[w] < low[v]) low[v] = low[w] }
        else if (on_stack[w] && order[w] < low[v]) low[v] = order[w]
      }
      if (low[v] != order[v]) return
      size = 0
      do { w = stack[top--]; on_stack[w] = 0; member[++size] = w; in_circle[w] = v } while (w != v)
      if (size == 1) return
      for (i = 2; i <= size; i++)
        for (j = i; j > 1 && member[j] < member[j - 1]; j--) { swap = member[j]; member[j] = member[j - 1]; member[j - 1] = swap }
      list = member[1]
      for (i = 2; i <= size; i++) list = list " " member[i]
      print "circle: " list
      for (i = 1; i <= lines; i++) {
        split(line[i], parts, " ")
        if (in_circle[parts[1]] != v || in_circle[parts[2]] != v) continue
        why = line[i]
        sub("^[^ ]+ [^ ]+ ", "", why)
        print "  " parts[1] " -> " parts[2] ": " why
      }
      found = 1
    }
    $1 == $2 { next }
    {
      line[++lines] = $0
      if (!(($1, $2) in joined)) { joined[$1, $2] = 1; next_of[$1] = next_of[$1] " " $2 }
      if (!($1 in known)) { known[$1] = 1; node[++nodes] = $1 }
    }
    END { for (i = 1; i <= nodes; i++) if (!(node[i] in order)) visit(node[i]); exit found }'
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
# (window/, terminal/, headless/, web/), but the lists of back ends
# (displays/, one a system) do; no back end's folder includes another's, but
# the page, a window in a browser, takes what the windows share (window/window.h).
find_in_sources '#include "machine/' | awk -F'[:"]' '
  $1 !~ "^machine/" { next }
  {
    to = $4; sub("^machine/", "", to)
    if (to !~ "/") next
    sub("/.*", "", to)
    from = $1; sub("^machine/", "", from)
    if (from !~ "/") { print $1 ":" $2 ": the PC includes " $4 ", a back end'"'"'s"; bad = 1; next }
    sub("/.*", "", from)
    if (from == "displays") next
    if (from == "web" && $4 == "machine/window/window.h") next
    if (from != to) { print $1 ":" $2 ": machine/" from "/ includes " $4 ", another back end'"'"'s"; bad = 1 }
  }
  END { exit bad }' || failed=1

# The platform's own headers and conditionals stay in the files named for it.
if find_in_sources '#include <(SDL|X11)' machine/window/window_sdl.cpp machine/window/window_x11.cpp 'machine/window/x_display_probe.*' \
    'machine/window/x_picture.*'; then
  echo "SDL or X11 outside the windows on X (machine/window/window_sdl.cpp, window_x11.cpp, x_picture.*, x_display_probe.*)"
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
# No files include each other in a circle, a .cpp and its .h taken as one.
# A file's lines of includes as "FROM TO file:line"; the circle's are shown.
if ! find_in_sources '#include "' | awk -F'[:"]' '
    { from = $1; sub("[.][a-z]+$", "", from); to = $4; sub("[.][a-z]+$", "", to); print from, to, $1 ":" $2 }' |
  sort | find_circles; then
  echo "files of the program include each other in a circle"
  failed=1
fi
[ "$failed" -eq 0 ] && echo "layers: every include goes down, and no files include each other in a circle"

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
    s#^(.*/vormix1_(app|editor|screen|data|machine|window|headless|terminal|web|host|host_session|chooser|save_faults|no_save_faults|command|command_displays)\.dir/.*)$#\2 \1#
    s#^(window|headless|terminal|web|command_displays) #machine #; s#^(host_session|chooser|save_faults|no_save_faults) #host #
    s#^command #app #')
  # An object library this check does not know would go unchecked.
  if grep -v ' ' <<<"$listed"; then
    echo "objects of a library whose layer this check does not know"
    failed=1
  fi
  # An object whose source is gone (a file since moved or removed, left in an
  # older build) is no longer the program's.
  current=$(grep ' ' <<<"$listed" | while read -r layer object; do
      source=${object#*/vormix1_*.dir/}
      source=${source%.o*}
      if [ -f "$source" ] || [ -f "${objects%/CMakeFiles}/$source" ]; then echo "$layer $object"; fi
    done)
  listed=$current
  [ -n "$listed" ] || { echo "check-layers: no objects of the program's layers in $objects" >&2; exit 2; }
  # Lines "D layer name object" for each global name defined (W: a weak one,
  # as inline code is) and "U layer name object" for each one taken.
  symbols=$(while read -r layer object; do
      "$nm" -P --defined-only --extern-only "$object" | awk -v l="$layer" -v o="$object" '$2 != "U" && $2 != "w" { print "D", l, $1, o, $2 }' &&
      "$nm" -P -u "$object" | awk -v l="$layer" -v o="$object" '{ print "U", l, $1, o }' ||
      { echo "check-layers: nm could not read $object" >&2; exit 2; }
    done <<<"$listed")
  # A name taken from a higher layer is an offence.
  taken_upward=$(awk '
      BEGIN { rank["app"] = 5; rank["editor"] = 4; rank["screen"] = 3; rank["data"] = 2
              rank["machine"] = 1; rank["host"] = 0 }
      $1 == "D" { defined[$3] = $2; next }
      { taken[NR] = $0 }
      END { for (i in taken) { split(taken[i], t, " ")
              if ((t[3] in defined) && rank[defined[t[3]]] > rank[t[2]]) print t[4] ": " t[3] " from " defined[t[3]] "/" } }' \
    <<<"$symbols" | sort | c++filt)
  hook_names=$(echo "$hooks" | tr ' ' '|')
  offences=$(grep -v -E ": ($hook_names)\(" <<<"$taken_upward" || true)
  if [ -n "$offences" ]; then
    echo "$offences"
    echo "a lower layer links a name of a higher one"
    failed=1
  else
    echo "layers: the lower layers link only the ending hooks from above ($hooks)"
  fi
  # "FROM TO name" for each name a file's object takes that another's defines,
  # not weakly (inline code each object may carry); the ending hooks left out.
  taken_by_file=$(awk '
      function file_of(object) { sub(".*/vormix1_[a-z_]+[.]dir/", "", object); sub("[.]c(pp|c)?[.]o(bj)?$", "", object); return object }
      $1 == "D" && $5 != "W" && $5 != "V" { definers[$3] = definers[$3] " " file_of($4); next }
      $1 == "U" { taken[++count] = file_of($4) " " $3 }
      END {
        for (i = 1; i <= count; i++) {
          split(taken[i], t, " ")
          m = split(definers[t[2]], d, " ")
          for (k = 1; k <= m; k++) print t[1], d[k], t[2]
        }
      }' <<<"$symbols" | c++filt | { grep -v -E " ($hook_names)\(" || true; } | sort -u)
  # Inside machine/ each part takes only from the parts below it (backend.h):
  # the PC's state 0, the back ends 1, the display and its list 2, the
  # services that wait on it 3.
  part_offences=$(awk '
      function part(file) {
        if (file !~ "^machine/") return -1
        if (file == "machine/bios") return 3
        if (file == "machine/display" || file ~ "^machine/displays/") return 2
        if (file ~ "^machine/[a-z_]+/") return 1
        return 0
      }
      part($1) >= 0 && part($2) > part($1) { print $1 " takes " substr($0, length($1 $2) + 3) " from " $2 }' <<<"$taken_by_file")
  if [ -n "$part_offences" ]; then
    echo "$part_offences"
    echo "a part of machine/ takes a name of a part above it"
    failed=1
  else
    echo "layers: inside machine/ the back ends take only the PC's state, the display no service"
  fi
  # No files take names from each other in a circle.
  if ! find_circles <<<"$taken_by_file"; then
    echo "files of the program take names from each other in a circle (the ending hooks left out)"
    failed=1
  else
    echo "layers: no files take names from each other in a circle"
  fi
elif [ $# -gt 0 ]; then
  echo "check-layers: no build of the program in $1/ to check the linked names of" >&2
  exit 2
else
  echo "layers: no build in build/, linked names not checked"
fi
exit "$failed"
