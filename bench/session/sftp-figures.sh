#!/bin/sh
# Builds the Release benchmark and prints the SFTP and exec-channel figures.
# Arguments go to the bench: [rounds=3] [size MiB=1024] [one-way delay ms=5].
# SFTP_FIGURES_ONLY=cat,down,up,up-delayed,up3,delayed picks cases. Runs as root: the bench
# starts its own sshd for the throwaway test user (scripts/test-setup.sh).
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${TOLVEX_BENCH_BUILD:-$root/build/release}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVEX_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j3 --target sftp_figures_bench
exec "$build/bench/session/sftp_figures_bench" "$@"
