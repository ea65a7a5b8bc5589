#!/usr/bin/env bash
# Configures (once) and builds vormix1 and its tests in build/.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
cd "$root"
configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
