#!/usr/bin/env bash
# Cross-compiles vormix1 for 64-bit Windows in build-windows/ (the project of
# build/, configured with cmake/mingw-w64.cmake; its tests run under Wine by
# ctest), with the portable zip and the installer of the stripped .exe
# (build-windows/vormix1-VERSION-windows.zip and vormix1-VERSION-setup.exe).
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
