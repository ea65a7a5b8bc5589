#!/usr/bin/env bash
# Installs what is missing, builds, and opens the editor: on the file named, or
# else on a scratch copy of the example data file of a steel.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
bash "$root/scripts/setup.sh" --run-only
echo "Building vormix1 in $root/build-run/ (the first time: a minute or two)"
configure "$root/build-run" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
log=$(mktemp)
cmake --build "$root/build-run" --target vormix1 >"$log" 2>&1 || { cat "$log"; rm -f "$log"; exit 1; }
rm -f "$log"
if [ $# -gt 0 ]; then
  file="$1"
else
  file="$(mktemp -d)/steel.dat"
  cp "$root/examples/steel.dat" "$file"
  echo "Editing a scratch copy: $file"
fi
exec "$root/build-run/vormix1" "$file"
