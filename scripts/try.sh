#!/usr/bin/env bash
# Installs what is missing, builds, and opens the editor: on the file named, or
# else on a scratch copy of the example data file of a steel.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
bash "$root/scripts/setup.sh" --run-only
configure "$root/build-run" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build "$root/build-run" --target vormix1 >/dev/null
if [ $# -gt 0 ]; then
  file="$1"
else
  file="$(mktemp -d)/steel.dat"
  cp "$root/examples/steel.dat" "$file"
  echo "Editing a scratch copy: $file"
fi
exec "$root/build-run/vormix1" "$file"
