#!/bin/bash
# Idle key echo, painted, against xterm running `ssh -tt` into the same kind
# of sshd, on one Xvfb display, interleaved and pinned. Ours is
# BM_TermModelKeyEchoPainted (key given to the view, timed to the end of the
# paint that shows its echo, flushed to the X server); xterm's is
# XEchoLatency (XTest key, timed to the damage of xterm's window). Each of
# ours is also timed that way: BM_TermModelEchoWindow typed by XEchoLatency.
# Each round also times the floors under both, the same way: a bare Qt widget
# that only draws the key (BM_QtWidgetEchoWindow, from the first BENCH) and
# xterm running a local `cat` (no ssh).
# Usage: echo-figures.sh ROUNDS CPUS BENCH [BENCH...]
# Needs root, Xvfb, xterm, x11-utils and the test user (scripts/test-setup.sh).
set -e
rounds=$1
cpus=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
chmod 755 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
gcc -O2 -o "$work/xecho" "$here/XEchoLatency.c" -lX11 /usr/lib/x86_64-linux-gnu/libXtst.so.6 \
  /usr/lib/x86_64-linux-gnu/libXdamage.so.1
ssh-keygen -q -t ed25519 -N '' -f "$work/hostkey"
ssh-keygen -q -t ed25519 -N '' -f "$work/id"
cp "$work/id.pub" "$work/authorized_keys"
chmod 644 "$work/authorized_keys"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat > "$work/sshd_config" <<CFG
Port $port
ListenAddress 127.0.0.1
HostKey $work/hostkey
AuthorizedKeysFile $work/authorized_keys
StrictModes no
UsePAM no
PasswordAuthentication no
PidFile $work/sshd.pid
AllowUsers tolvextest
CFG
mkdir -p /run/sshd
# Pinned as ours is: the bench's own sshd runs on its CPUs, and so do xterm and its ssh.
taskset -c "$cpus" /usr/sbin/sshd -D -f "$work/sshd_config" -E "$work/sshd.log" &
pids+=($!)
display=:$((100 + RANDOM % 400))
Xvfb "$display" -screen 0 1600x1000x24 +extension DAMAGE >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.2; done
# The text window of the xterm named NAME (the child of its top-level window),
# once it is mapped.
vtof() {
  local w=
  for _ in $(seq 50); do
    w=$(xwininfo -root -tree | awk -v n="\"$1\"" 'index($0, n) {top=1; next} top && /0x/ {print $1; exit}')
    [ -n "$w" ] && break
    sleep 0.2
  done
  echo "$w"
}
taskset -c "$cpus" xterm -name sshterm -geometry 160x45 -e ssh -tt -q -F /dev/null -i "$work/id" -o StrictHostKeyChecking=no \
  -o UserKnownHostsFile=/dev/null -p "$port" tolvextest@127.0.0.1 &
pids+=($!)
vt=$(vtof sshterm)
sleep 2 # the shell's prompt
# Below the other xterm: a covered window would draw nothing, and report no damage.
taskset -c "$cpus" xterm -name catterm -geometry 160x45+0+620 -e cat &
pids+=($!)
catvt=$(vtof catterm)
# Our window timed as xterm's is: the bench shows its window, xecho types.
# Usage: driven BENCH [CASE]
driven() {
  local idfile="$work/window-id"
  rm -f "$idfile"
  TOLVEX_ECHO_WINDOW=$idfile QT_QPA_PLATFORM=xcb taskset -c "$cpus" "$1" \
    --benchmark_filter="^${2:-BM_TermModelEchoWindow}" >"$work/driven.log" 2>&1 &
  local pid=$!
  for _ in $(seq 300); do [ -s "$idfile" ] && break; sleep 0.1; done
  if [ -s "$idfile" ]; then
    sleep 1 # the window mapped and its first paints done
    taskset -c "$cpus" "$work/xecho" "$(cat "$idfile")" 200
  else
    echo "no window"
  fi
  rm -f "$idfile"
  wait "$pid" || true
}
for r in $(seq "$rounds"); do
  for bin in "$@"; do
    echo "round $r $bin: $(QT_QPA_PLATFORM=xcb taskset -c "$cpus" "$bin" --benchmark_filter='^BM_TermModelKeyEchoPainted' 2>&1 | grep '^BM_' | grep -o 'median.*')"
    echo "round $r $bin, typed by xecho: $(driven "$bin")"
  done
  echo "round $r xterm: $(taskset -c "$cpus" "$work/xecho" "$vt" 200)"
  echo "round $r floor, bare Qt widget typed by xecho: $(driven "$1" BM_QtWidgetEchoWindow)"
  echo "round $r floor, xterm -e cat: $(taskset -c "$cpus" "$work/xecho" "$catvt" 200)"
done
