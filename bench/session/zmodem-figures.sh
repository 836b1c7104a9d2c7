#!/bin/sh
# Builds the Release benchmark and prints the ZMODEM figures: sz and rz of
# our client against a pair of lrzsz programs over the same private sshd.
# Arguments go to the bench: [rounds=3] [size MiB=100]. Runs as root: the
# bench starts its own sshd for the throwaway test user (scripts/test-setup.sh).
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${TOLVEX_BENCH_BUILD:-$root/build/release}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVEX_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target zmodem_figures_bench
exec "$build/bench/session/zmodem_figures_bench" "$@"
