#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (build/fuzz) and runs each for
# a bounded time. Fails on any crash or sanitizer report.
# Usage: scripts/run-fuzz.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_TOTAL=${1:-60}
HALF=$(( (SECONDS_TOTAL + 1) / 2 ))
BUILD=build/fuzz
if ! command -v clang++ >/dev/null; then
  echo "run-fuzz: clang++ is not installed" >&2
  exit 1
fi
cmake -S fuzz -B "$BUILD" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$BUILD" -j "${FUZZ_JOBS:-3}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# fuzz NAME SECONDS MAX_LEN SEEDS: inputs found go to a scratch folder; the
# seeds are only read. The summary goes to $BUILD/NAME.log.
fuzz() {
  local name=$1 seconds=$2 max_len=$3 seeds=$4 dict=()
  [ -f "fuzz/$name.dict" ] && dict=(-dict="fuzz/$name.dict")
  mkdir -p "$BUILD/$name-corpus"
  local status=0
  "$BUILD/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
    "${dict[@]}" -artifact_prefix="$BUILD/$name-" -print_final_stats=1 "$BUILD/$name-corpus" "$seeds" \
    >"$BUILD/$name.log" 2>&1 || status=$?
  return "$status"
}

rm -f "$BUILD"/terminal.log "$BUILD"/zmodem.log "$BUILD"/box.log
# Two lanes side by side, a minute each by default: the terminal parser; then
# the ZMODEM engine (seeds: headers of both directions) and the box file
# decoder (seeds: real box files, whole and as frames), half as long each.
fuzz terminal "$SECONDS_TOTAL" 4096 fuzz/corpus &
lane1=$!
( fuzz zmodem "$HALF" 8192 fuzz/zmodem-corpus && fuzz box "$HALF" 8192 fuzz/box-corpus ) &
lane2=$!
status=0
wait "$lane1" || status=$?
wait "$lane2" || status=$?
for name in terminal zmodem box; do
  [ -f "$BUILD/$name.log" ] && { echo "== ${name}_fuzz"; tail -n 25 "$BUILD/$name.log"; }
done
exit "$status"
