#!/usr/bin/env bash
# Installs what is missing, builds, and opens the editor: on the file named, or
# else on a scratch copy of the example data file of a steel.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh" --run-only
[ -f "$root/build-run/build.ninja" ] ||
  cmake -S "$root" -B "$root/build-run" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$root/build-run" --target vormix1 >/dev/null
if [ $# -gt 0 ]; then
  file="$1"
else
  file="$(mktemp -d)/steel.dat"
  cp "$root/examples/steel.dat" "$file"
  echo "Editing a scratch copy: $file"
fi
exec "$root/build-run/vormix1" "$file"
