#!/usr/bin/env bash
# Time from process start to the window being shown, under Xvfb, on an empty
# data folder and on one with a number of saved hosts. A run counts only when
# the window came up and the hosts table then listed every saved host; any
# other run stops the script with its output, since its time would be that of
# a start that failed.
# Each run is paired with one start of `xterm -e true` (the peer, when xterm
# is installed) in the same display server, in turn, and the ratio of the
# window time to the peer's whole run is taken pair by pair.
#   scripts/startup-time.sh [runs] [hosts]      (defaults: 7 runs, 1000 hosts)
#   BUILD=<dir> picks the Release build folder (default build/release).
#   PIN=<cpus> runs both under taskset (e.g. PIN=2,3); PEER=0 drops the peer.
#   APP=<binary> times that binary instead of the one in BUILD.
# The display server is started with -noreset, as a desktop's is: otherwise
# it resets when each program's last connection closes, and the next start
# waits for that reset (its keymap compiled again, its GL driver reloaded).
# The peer's default font (xfonts-base) is installed with it: without it
# xterm skips loading a font at all.
# scripts/startup-trace.sh says where the time of a start goes.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-7}
HOSTS=${2:-1000}

BUILD=${BUILD:-build/release}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVEX_BUILD_TESTS=OFF -DTOLVEX_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" -j 3 --target tolvexpro make_startup_home >/dev/null
# APP=<binary> times another build of the program (an earlier one, say).
APP=$(realpath "${APP:-$BUILD/src/tolvexpro}")
FILLED=$(mktemp -d)
trap 'rm -rf "$FILLED"' EXIT
"$BUILD/bench/core/make_startup_home" "$FILLED" "$HOSTS" >/dev/null

PEER=${PEER:-1}
if [ "$PEER" = 1 ]; then
  ./scripts/install-deps.sh --peers
fi
PIN=${PIN:-}

measure() { # <label> <home template or empty> <hosts it must list>
  xvfb-run -a -s "-noreset -screen 0 1400x900x24" bash -s "$APP" "$RUNS" "$2" "$1" "$3" "$PEER" "$PIN" <<'INNER'
set -euo pipefail
APP=$1; RUNS=$2; TEMPLATE=$3; LABEL=$4; EXPECTED=$5; PEER=$6; PIN=$7
pin() { if [ -n "$PIN" ]; then taskset -c "$PIN" "$@"; else "$@"; fi; }
shown_ms=(); listed_ms=(); peer_ms=(); ratios=()
for i in $(seq 1 "$RUNS"); do
  if [ "$PEER" = 1 ]; then
    peer_home=$(mktemp -d)
    peer_start=$(date +%s%N)
    HOME="$peer_home" pin xterm -e true
    peer_ms+=($(( ($(date +%s%N) - peer_start) / 1000000 )))
    rm -rf "$peer_home"
  fi
  work=$(mktemp -d)
  if [ -n "$TEMPLATE" ]; then cp -a "$TEMPLATE/." "$work/"; fi
  start=$(date +%s%N)
  rc=0
  out=$(cd "$work" && HOME="$work" XDG_CONFIG_HOME="$work/.config" XDG_DOCUMENTS_DIR="$work/Documents" \
        TOLVEX_KEYSTORE=file TOLVEX_API_BASE=http://127.0.0.1:9 TOLVEX_STARTUP_PROBE=1 \
        TOLVEX_STARTUP_PROBE_HOSTS="$EXPECTED" pin timeout 120 "$APP" 2>"$work/stderr") || rc=$?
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
  if [ "$PEER" = 1 ]; then
    ratios+=($(awk -v a="${shown_ms[-1]}" -v b="${peer_ms[-1]}" 'BEGIN {printf "%.2f", a / (b > 0 ? b : 1)}'))
  fi
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "$LABEL: window shown (ms) ${shown_ms[*]}; median $(median "${shown_ms[@]}") ms"
echo "$LABEL: $EXPECTED hosts listed (ms) ${listed_ms[*]}; median $(median "${listed_ms[@]}") ms"
if [ "$PEER" = 1 ]; then
  echo "$LABEL: xterm -e true (ms) ${peer_ms[*]}; median $(median "${peer_ms[@]}") ms"
  echo "$LABEL: window shown / xterm -e true, pair by pair: ${ratios[*]}; median $(median "${ratios[@]}")"
  # A busy moment slows a run and never speeds one up: the fastest runs of
  # each side are the figure least moved by the rest of the machine.
  fastest() { printf '%s\n' "$@" | sort -n | head -n 1; }
  echo "$LABEL: fastest window shown / fastest xterm -e true: $(awk -v a="$(fastest "${shown_ms[@]}")" \
    -v b="$(fastest "${peer_ms[@]}")" 'BEGIN {printf "%.2f", a / (b > 0 ? b : 1)}')"
fi
INNER
}
measure "empty data folder" "" 0
measure "$HOSTS hosts" "$FILLED" "$HOSTS"
