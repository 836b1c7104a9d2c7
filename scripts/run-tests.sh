#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer/UBSan and
# runs every test. Usage: scripts/run-tests.sh [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh --tests

BUILD=build/asan
JOBS=$(nproc)
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Asan -DTOLVEX_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS"

# The fuzz targets need clang's libFuzzer; they get a build of their own.
if [ -x scripts/run-fuzz.sh ]; then
  ./scripts/run-fuzz.sh
fi

./scripts/test-setup.sh
export QT_QPA_PLATFORM=offscreen
cd "$BUILD"
ctest --output-on-failure -j "$JOBS" "$@"
