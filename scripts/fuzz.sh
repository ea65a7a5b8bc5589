#!/usr/bin/env bash
# Runs one fuzzer (clang's libFuzzer, with AddressSanitizer and UBSan) for as
# long as asked, from its seed inputs in fuzz/corpus/NAME.
# Usage: scripts/fuzz.sh NAME [SECONDS]
#   NAME     data_file, number_entry, editor_loop, terminal_keys, terminal_query or journal
#   SECONDS  how long to run, 600 unless given
# Inputs that reach new code are kept in fuzz-out/NAME/corpus and used again
# by the next run; the fuzzer's log is fuzz-out/NAME/last-run.log. An input
# that fails is written to fuzz-out/NAME/ and the script ends non-zero.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
cd "$root"
name=${1:?usage: scripts/fuzz.sh data_file|number_entry|editor_loop|terminal_keys|terminal_query|journal [SECONDS]}
seconds=${2:-600}
case "$name" in
  data_file | number_entry | editor_loop | terminal_keys | terminal_query | journal) ;;
  *) echo "no fuzzer named $name (data_file, number_entry, editor_loop, terminal_keys, terminal_query, journal)" >&2; exit 2 ;;
esac
configure build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DVORMIX1_FUZZ=ON -DBUILD_TESTING=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g"
cmake --build build-fuzz --target "${name}_fuzz" >/dev/null
out="fuzz-out/$name"
mkdir -p "$out/corpus"
# -timeout: an input taking more than 10 s counts as a hang and fails the run.
status=0
"build-fuzz/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$out/" "$out/corpus" "fuzz/corpus/$name" \
  >"$out/last-run.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 40 "$out/last-run.log"
  echo "fuzzer $name failed (status $status); its log: $out/last-run.log" >&2
  exit "$status"
fi
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/last-run.log")
speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$out/last-run.log")
echo "fuzzer $name: $runs inputs in $seconds s ($speed a second), no failure"
