#!/usr/bin/env bash
# Installs what is missing, builds, checks that the folders depend only
# downward (includes and linked names), and runs every test, the web page's in
# headless Chromium (build-web/) among them; then the Windows program and its
# tests under Wine (build-windows/), the packages and their checks
# (build-package/), each fuzzer for a short while (scripts/fuzz.sh runs one for
# longer), and last the same tests under AddressSanitizer and UBSan (build-asan/).
# Usage: bash scripts/test.sh [--linux]
#   --linux  the Linux program's tests alone: no Wine, MinGW or packages
set -euo pipefail
. "$(dirname "$0")/lib.sh"
cd "$root"
case "${1:-}" in
  --linux) linux_only=1 ;;
  "") linux_only=0 ;;
  *) echo "usage: bash scripts/test.sh [--linux]" >&2; exit 2 ;;
esac
# step TEXT: what the next long step does, and how long the run has taken.
step() { printf '== %s (at %d:%02d)\n' "$*" $((SECONDS / 60)) $((SECONDS % 60)); }

step "Installing what is missing"
if [ "$linux_only" -eq 1 ]; then bash scripts/setup.sh --linux; else bash scripts/setup.sh; fi
# From here on nothing reads the terminal this was started from: a test that
# wants one makes its own (a pseudo-terminal, tmux, xterm).
exec </dev/null
# The tests read the program's own messages in Russian and its names in UTF-8:
# one locale for all of them, whatever the caller's (a test that wants another
# sets it for its own run).
unset LANGUAGE $(env | sed -n 's/^\(LC_[A-Z_]*\)=.*/\1/p')
export LANG=C.UTF-8

step "Building the program and its tests (build/)"
bash scripts/build.sh
step "Checking the layers"
bash scripts/check-layers.sh build
step "The Linux tests (ctest, build/)"
ctest --test-dir build --output-on-failure -j "$(nproc)"
step "The web page in headless Chromium (build-web/)"
bash tests/web/run.sh || [ $? -eq 77 ]

if [ "$linux_only" -eq 0 ]; then
  step "Building the Windows program (build-windows/)"
  bash scripts/build-windows.sh >/dev/null
  bash scripts/check-layers.sh build-windows
  step "The Windows tests under Wine (ctest, build-windows/)"
  ctest --test-dir build-windows --output-on-failure -j "$(nproc)"

  # The release's artefacts as scripts/package.sh makes them, checked as Debian
  # and as a Windows user meet them (status 77: a tool is missing, skipped).
  step "Building the packages (build-package/) and checking them"
  bash scripts/package.sh build-package/dist >/dev/null
  checked() { "$@" || [ $? -eq 77 ]; }
  checked bash tests/package/debian.sh build-package/dist/vormix1_*.deb .
  checked bash tests/package/windows_installer.sh build-package/dist/vormix1-*-setup.exe \
    build-package/dist/vormix1-*-windows.zip .
fi

step "The fuzzers, 20 s each (build-fuzz/)"
for fuzzer in data_file number_entry editor_loop terminal_keys terminal_query journal; do
  bash scripts/fuzz.sh "$fuzzer" 20
done

# Any finding of a sanitizer fails its test; leaks inside the system
# libraries of the window are listed in tests/lsan.supp.
step "Building under AddressSanitizer and UBSan (build-asan/)"
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
configure build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DCMAKE_CXX_FLAGS="$sanitizers" -DCMAKE_EXE_LINKER_FLAGS="$sanitizers"
cmake --build build-asan
step "The Linux tests under AddressSanitizer and UBSan (ctest, build-asan/)"
ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$(nproc)"
step "Every test passed"
