#!/usr/bin/env bash
# Where the start-up time goes: starts the program a number of times under
# Xvfb on an empty data folder with TOLVEX_STARTUP_TRACE set and prints, for
# each start-up mark, the median over the runs of the wall time since the
# process was started and of the CPU time the main thread (and the whole
# process) had used by then. On a loaded machine the wall times mostly say
# how long the start waited for a core; the CPU times are the start's own.
#   scripts/startup-trace.sh [runs]     (default 15)
#   BUILD=<dir> picks the Release build folder (default build/release);
#   APP=<binary> traces that binary instead; PIN=<cpus> runs under taskset.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-15}
BUILD=${BUILD:-build/release}
if [ -z "${APP:-}" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVEX_BUILD_TESTS=OFF >/dev/null
  cmake --build "$BUILD" -j 3 --target tolvexpro >/dev/null
fi
APP=$(realpath "${APP:-$BUILD/src/tolvexpro}")
# -noreset: as on a desktop, no start waits for the server's reset after the last.
xvfb-run -a -s "-noreset -screen 0 1400x900x24" bash -s "$APP" "$RUNS" "${PIN:-}" <<'INNER' | python3 -c '
import sys
marks = {}
for line in sys.stdin:
    name, wall, thread, proc = line.split()
    marks.setdefault(name, []).append((int(wall), int(thread), int(proc)))
def med(v):
    v = sorted(v)
    return v[len(v) // 2]
print("%-18s %9s %14s %15s" % ("mark", "wall ms", "main cpu ms", "process cpu ms"))
for name, rows in marks.items():
    print("%-18s %9.1f %14.1f %15.1f" % (name, med(r[0] for r in rows) / 1e6,
          med(r[1] for r in rows) / 1e6, med(r[2] for r in rows) / 1e6))
'
set -euo pipefail
APP=$1; RUNS=$2; PIN=$3
pin() { if [ -n "$PIN" ]; then taskset -c "$PIN" "$@"; else "$@"; fi; }
for i in $(seq 1 "$RUNS"); do
  work=$(mktemp -d)
  start=$(date +%s%N)
  err=$(cd "$work" && HOME="$work" XDG_CONFIG_HOME="$work/.config" XDG_DOCUMENTS_DIR="$work/Documents" \
        TOLVEX_KEYSTORE=file TOLVEX_API_BASE=http://127.0.0.1:9 TOLVEX_STARTUP_PROBE=1 TOLVEX_STARTUP_TRACE=1 \
        pin timeout 120 "$APP" 2>&1 >/dev/null) || { echo "run $i failed" >&2; echo "$err" | tail -n 20 >&2; exit 1; }
  awk -v s="$start" '/^startup-mark/ {printf "%s %.0f %s %s\n", $2, $3 - s, $4, $5}' <<<"$err"
  rm -rf "$work"
done
INNER
