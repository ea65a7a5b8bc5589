#!/usr/bin/env bash
# Rewrites the golden page images under tests/golden/ from what the program
# draws now. Look at every image it writes before committing them.
# Usage: scripts/regenerate-golden.sh [BUILD_DIR]   (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target layout_test editor_loop_test dialogs_test
mkdir -p tests/golden
for test in layout_test editor_loop_test dialogs_test; do
  VORMIX1_REGENERATE_GOLDEN=1 "$build/tests/$test" --gtest_brief=1
done
git status --short tests/golden
