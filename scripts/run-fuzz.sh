#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (build/fuzz) and runs each for
# a bounded time. Fails on any crash or sanitizer report.
# Usage: scripts/run-fuzz.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_TOTAL=${1:-60}
BUILD=build/fuzz
if ! command -v clang++ >/dev/null; then
  echo "run-fuzz: clang++ is not installed" >&2
  exit 1
fi
cmake -S fuzz -B "$BUILD" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$BUILD" -j "${FUZZ_JOBS:-3}"

# Inputs found go to a scratch folder; the seeds in fuzz/corpus are only read.
WORK="$BUILD/corpus"
mkdir -p "$WORK"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
"$BUILD/terminal_fuzz" -max_total_time="$SECONDS_TOTAL" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
  -dict=fuzz/terminal.dict -artifact_prefix="$BUILD/" -print_final_stats=1 "$WORK" fuzz/corpus 2>&1 | tail -n 25
status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] || exit "$status"

# The ZMODEM engine: seeds are headers of both directions; a shorter pass.
ZWORK="$BUILD/zmodem-corpus"
mkdir -p "$ZWORK"
"$BUILD/zmodem_fuzz" -max_total_time="$(( (SECONDS_TOTAL + 1) / 2 ))" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
  -dict=fuzz/zmodem.dict -artifact_prefix="$BUILD/zmodem-" -print_final_stats=1 "$ZWORK" fuzz/zmodem-corpus 2>&1 | tail -n 25
exit "${PIPESTATUS[0]}"
