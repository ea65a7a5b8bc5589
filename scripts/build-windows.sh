#!/usr/bin/env bash
# Cross-compiles vormix1 for 64-bit Windows in build-windows/ (the project of
# build/, configured with cmake/mingw-w64.cmake; its tests run under Wine by
# ctest) and packs vormix1.exe with the README, the manual as text and the
# example file into build-windows/vormix1-windows.zip.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
cd "$root"
bash scripts/setup.sh
dir=build-windows
# A folder configured from another source folder (an older layout) is made anew.
if [ -f "$dir/CMakeCache.txt" ] && ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$dir/CMakeCache.txt"; then
  rm -rf "$dir"
fi
configure "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake"
cmake --build "$dir"

# pack_zip: the .exe and what a user reads beside it, text in CRLF lines for
# Notepad; the example file keeps its bytes.
pack_zip() {
  local stage="$dir/zip/vormix1"
  rm -rf "$dir/zip" "$dir/vormix1-windows.zip"
  mkdir -p "$stage"
  cp "$dir/vormix1.exe" examples/steel.dat "$stage/"
  sed 's/$/\r/' README.md >"$stage/README.md"
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l docs/vormix1.1 2>/dev/null | col -bx | sed 's/$/\r/' >"$stage/vormix1.txt"
  (cd "$dir/zip" && cmake -E tar cf ../vormix1-windows.zip --format=zip vormix1)
  echo "$dir/vormix1-windows.zip"
}
if [ -f "$dir/vormix1.exe" ]; then pack_zip; fi
