#!/usr/bin/env bash
# Time from process start to the window being shown, under Xvfb.
#   scripts/startup-time.sh [runs] [data-folder-to-copy]
# The data folder (a "TolvexPro" folder with box files) is copied into a fresh
# working folder for every run; without one the run starts on an empty folder.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-5}
DATA=${2:-}

BUILD=build/release-startup
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVEX_BUILD_TESTS=OFF -DTOLVEX_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j 4 --target tolvexpro >/dev/null
APP=$(realpath "$BUILD/src/tolvexpro")

xvfb-run -a -s "-screen 0 1400x900x24" bash -s "$APP" "$RUNS" "$DATA" <<'INNER'
set -euo pipefail
APP=$1; RUNS=$2; DATA=$3
times=()
for i in $(seq 1 "$RUNS"); do
  work=$(mktemp -d)
  if [ -n "$DATA" ]; then cp -r "$DATA" "$work/TolvexPro"; fi
  start=$(date +%s%N)
  shown=$(cd "$work" && HOME="$work" TOLVEX_STARTUP_PROBE=1 "$APP" 2>/dev/null | awk '/window-shown-epoch-ns/ {print $2}')
  rm -rf "$work"
  times+=($(( (shown - start) / 1000000 )))
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
echo "runs (ms): ${times[*]}"
echo "median (ms): $(printf '%s\n' "$sorted" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')"
INNER
