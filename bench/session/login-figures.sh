#!/bin/sh
# Logins on a busy machine: our client (password) and OpenSSH's (key) take
# turns against one sshd, with 2 and then 4 busy loops on the same two cores.
# Several build trees (a before and an after) run in turn under each load.
# LOOP_NICE (default 0) is the loops' niceness: -19 leaves the logins about a
# hundredth of the two cores, a machine far busier than the loops' count says.
# With RELAY (the tolvex_holding_relay program) and HOLD_MS, a last run has
# no loops but a relay that holds every answer of the server HOLD_MS.
# LOADS (default "2 4") lists the numbers of loops; empty runs none.
# Usage: [LOOP_NICE=n] [LOADS=..] [RELAY=path HOLD_MS=ms] bench/session/login-figures.sh <rounds> <cores> <build dir>...
# e.g.   LOOP_NICE=-19 bench/session/login-figures.sh 3 3,4 ../before/build/release build/release
set -eu
nice=${LOOP_NICE:-0}
rounds=$1
cores=$2
shift 2
for build in "$@"; do
    [ -x "$build/bench/session/session_login_bench" ] || { echo "no session_login_bench in $build" >&2; exit 1; }
done
for loops in ${LOADS-2 4}; do
    pids=""
    i=0
    while [ $i -lt "$loops" ]; do
        taskset -c "$cores" nice -n "$nice" sh -c 'while :; do :; done' &
        pids="$pids $!"
        i=$((i + 1))
    done
    for build in "$@"; do
        echo "== $build: $loops busy loops (nice $nice) on cores $cores, $rounds rounds"
        taskset -c "$cores" "$build/bench/session/session_login_bench" "$rounds" || true
    done
    # Only the loops started here.
    for p in $pids; do kill "$p"; done
    wait 2>/dev/null || true
done
if [ -n "${RELAY:-}" ]; then
    for build in "$@"; do
        echo "== $build: each answer of the server held ${HOLD_MS} ms, $rounds rounds"
        taskset -c "$cores" "$build/bench/session/session_login_bench" "$rounds" "$RELAY" "$HOLD_MS" || true
    done
fi
