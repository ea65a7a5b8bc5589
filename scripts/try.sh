#!/usr/bin/env bash
# Installs what is missing, builds, and opens the editor: on the file named, or
# else on a scratch copy of the example data file of a steel.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh" --run-only
bash "$root/scripts/build.sh" >/dev/null
if [ $# -gt 0 ]; then
  file="$1"
else
  file="$(mktemp -d)/steel.dat"
  cp "$root/examples/steel.dat" "$file"
  echo "Editing a scratch copy: $file"
fi
exec "$root/build/vormix1" "$file"
