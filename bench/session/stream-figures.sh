#!/bin/sh
# The painted session stream against its peer, interleaved and pinned:
# BM_TermModelCatPainted of each given bench binary, then OpenSSH's `ssh -tt`
# to /dev/null (BM_OpenSshClientCatWithPty of the last binary), per round.
# Usage: stream-figures.sh ROUNDS CPUS BENCH [BENCH...]
# e.g. stream-figures.sh 3 4-7 /tmp/main/session_ssh_bench build/release/bench/session/session_ssh_bench
# Runs as root: the bench starts its own sshd for the test user (scripts/test-setup.sh).
set -e
rounds=$1
cpus=$2
shift 2
for r in $(seq "$rounds"); do
  for bin in "$@"; do
    echo "round $r $bin: $(taskset -c "$cpus" "$bin" --benchmark_filter='^BM_TermModelCatPainted' 2>&1 | grep '^BM_')"
    last=$bin
  done
  echo "round $r peer: $(taskset -c "$cpus" "$last" --benchmark_filter='^BM_OpenSshClientCatWithPty' 2>&1 | grep '^BM_')"
done
