#!/bin/sh
# Builds the Release folder-transfer bench and prints its figures: ours
# against `tar | ssh` and `ssh tar | tar` on a loopback sshd, pinned to two
# cores (PIN=<cpus>, default 12,13; the sshd and every tar and ssh it starts
# inherit the pinning), after one uncounted round that warms the caches.
# Arguments go to the bench: [big file MiB=0 (left out)] [rounds=7].
# Runs as root: the bench starts its own sshd for the throwaway test user
# (scripts/test-setup.sh).
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${TOLVEX_BENCH_BUILD:-$root/build/release}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVEX_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j3 --target session_folder_bench
exec taskset -c "${PIN:-12,13}" "$build/bench/session/session_folder_bench" "${1:-0}" "${2:-7}"
