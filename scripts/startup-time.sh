#!/usr/bin/env bash
# Time from process start to the window being shown, under Xvfb, on an empty
# data folder and on one with a number of saved hosts. A run counts only when
# the window came up and the hosts table then listed every saved host; any
# other run stops the script with its output, since its time would be that of
# a start that failed.
#   scripts/startup-time.sh [runs] [hosts]      (defaults: 7 runs, 1000 hosts)
#   BUILD=<dir> picks the Release build folder (default build/release).
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-7}
HOSTS=${2:-1000}

BUILD=${BUILD:-build/release}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVEX_BUILD_TESTS=OFF -DTOLVEX_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" -j 3 --target tolvexpro make_startup_home >/dev/null
APP=$(realpath "$BUILD/src/tolvexpro")
FILLED=$(mktemp -d)
trap 'rm -rf "$FILLED"' EXIT
"$BUILD/bench/core/make_startup_home" "$FILLED" "$HOSTS" >/dev/null

measure() { # <label> <home template or empty> <hosts it must list>
  xvfb-run -a -s "-screen 0 1400x900x24" bash -s "$APP" "$RUNS" "$2" "$1" "$3" <<'INNER'
set -euo pipefail
APP=$1; RUNS=$2; TEMPLATE=$3; LABEL=$4; EXPECTED=$5
shown_ms=(); listed_ms=()
for i in $(seq 1 "$RUNS"); do
  work=$(mktemp -d)
  if [ -n "$TEMPLATE" ]; then cp -a "$TEMPLATE/." "$work/"; fi
  start=$(date +%s%N)
  rc=0
  out=$(cd "$work" && HOME="$work" XDG_CONFIG_HOME="$work/.config" XDG_DOCUMENTS_DIR="$work/Documents" \
        TOLVEX_KEYSTORE=file TOLVEX_API_BASE=http://127.0.0.1:9 TOLVEX_STARTUP_PROBE=1 \
        TOLVEX_STARTUP_PROBE_HOSTS="$EXPECTED" timeout 120 "$APP" 2>"$work/stderr") || rc=$?
  shown=$(awk '/^window-shown-epoch-ns/ {print $2}' <<<"$out")
  listed=$(awk '/^hosts-listed/ {print $2}' <<<"$out")
  listed_at=$(awk '/^hosts-listed/ {print $4}' <<<"$out")
  if [ "$rc" -ne 0 ] || [ -z "$shown" ] || [ "${listed:-}" != "$EXPECTED" ]; then
    echo "$LABEL: run $i failed (exit $rc, window ${shown:+shown}${shown:-not shown}, hosts listed ${listed:-none} of $EXPECTED)" >&2
    tail -n 20 "$work/stderr" >&2
    if [ -f "$work/Documents/TolvexPro/error_logs.log" ]; then tail -n 20 "$work/Documents/TolvexPro/error_logs.log" >&2; fi
    rm -rf "$work"
    exit 1
  fi
  rm -rf "$work"
  shown_ms+=($(( (shown - start) / 1000000 )))
  listed_ms+=($(( (listed_at - start) / 1000000 )))
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "$LABEL: window shown (ms) ${shown_ms[*]}; median $(median "${shown_ms[@]}") ms"
echo "$LABEL: $EXPECTED hosts listed (ms) ${listed_ms[*]}; median $(median "${listed_ms[@]}") ms"
INNER
}
measure "empty data folder" "" 0
measure "$HOSTS hosts" "$FILLED" "$HOSTS"
