#!/usr/bin/env bash
# The web page's tests: the page built (scripts/build-web.sh) and opened in
# headless Chromium (page_test.py). Skipped with a message (status 77) where
# emscripten, Chromium, its driver or python3-selenium is missing.
# Usage: bash tests/web/run.sh
set -euo pipefail
. "$(dirname "$0")/../../scripts/lib.sh"
cd "$root"
if ! command -v emcc >/dev/null; then
  echo "web page: skipped, emscripten is missing (scripts/setup.sh installs it)"
  exit 77
fi
bash scripts/build-web.sh
bash scripts/check-layers.sh build-web
"$python3" tests/web/page_test.py build-web/page tests/golden
