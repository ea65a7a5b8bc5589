#!/usr/bin/env bash
# Rewrites the golden page images under tests/golden/ from what the program
# draws in this checkout. Look at every image it writes before committing them.
# Usage: scripts/regenerate-golden.sh [BUILD_DIR]   (default build)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
cd "$root"
build=${1:-build}
configure "$build"
cmake --build "$build" --target layout_test editor_loop_test dialogs_test text_screen_test terminal_picture_test
mkdir -p tests/golden
for test in layout_test editor_loop_test dialogs_test text_screen_test terminal_picture_test; do
  VORMIX1_REGENERATE_GOLDEN=1 "$build/tests/$test" --gtest_brief=1
done
git status --short tests/golden
