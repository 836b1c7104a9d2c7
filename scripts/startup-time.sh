#!/usr/bin/env bash
# Time from process start to the window being shown, under Xvfb, on an empty
# data folder and on one with a number of saved hosts.
#   scripts/startup-time.sh [runs] [hosts]      (defaults: 7 runs, 1000 hosts)
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-7}
HOSTS=${2:-1000}

BUILD=build/release-startup
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVEX_BUILD_TESTS=OFF -DTOLVEX_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" -j 4 --target tolvexpro make_startup_home >/dev/null
APP=$(realpath "$BUILD/src/tolvexpro")
FILLED=$(mktemp -d)
trap 'rm -rf "$FILLED"' EXIT
"$BUILD/bench/core/make_startup_home" "$FILLED" "$HOSTS" >/dev/null

measure() { # <label> <home template or empty>
  xvfb-run -a -s "-screen 0 1400x900x24" bash -s "$APP" "$RUNS" "$2" "$1" <<'INNER'
set -euo pipefail
APP=$1; RUNS=$2; TEMPLATE=$3; LABEL=$4
times=()
for i in $(seq 1 "$RUNS"); do
  work=$(mktemp -d)
  if [ -n "$TEMPLATE" ]; then cp -a "$TEMPLATE/." "$work/"; fi
  start=$(date +%s%N)
  shown=$(cd "$work" && HOME="$work" XDG_CONFIG_HOME="$work/.config" XDG_DOCUMENTS_DIR="$work/Documents" \
          TOLVEX_KEYSTORE=file TOLVEX_API_BASE=http://127.0.0.1:9 TOLVEX_STARTUP_PROBE=1 "$APP" 2>/dev/null \
          | awk '/window-shown-epoch-ns/ {print $2}')
  rm -rf "$work"
  times+=($(( (shown - start) / 1000000 )))
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
echo "$LABEL: runs (ms) ${times[*]}; median $(printf '%s\n' "$sorted" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}') ms"
INNER
}
measure "empty data folder" ""
measure "$HOSTS hosts" "$FILLED"
