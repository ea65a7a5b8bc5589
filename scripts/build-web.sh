#!/usr/bin/env bash
# Builds vormix1 as a web page with Debian's emscripten in build-web/ (the
# project of build/, configured with emscripten's own CMake toolchain; no port
# fetched): the folder build-web/page/ of static files (index.html, page.js,
# vormix1.js with the WebAssembly inside), loadable from a local folder or
# any static web server. Prints its size.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
cd "$root"
bash scripts/setup.sh --web
# emscripten's tools are Node scripts that need Debian's Node modules (acorn),
# which a Node from elsewhere does not look for.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
dir=build-web
configure "$dir" -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
  -DCMAKE_BUILD_TYPE=Release
cmake --build "$dir" -j 4
echo "build-web/page: $(du -cb "$dir"/page/* | tail -n 1 | cut -f1) bytes ($(cd "$dir/page" && ls | tr '\n' ' '))"
