# Network counters of every interface but the loopback and the docker bridge.
# TOLVEX_PROBE_ROOT only moves the folders read (tests point it at a fake tree).
# Builtins only: the probe runs every other second and starts no process.
# The name in tolvex_net_s, escaped for a JSON string.
tolvex_net_esc() {
  local s=$1
  s=${s//\\/\\\\}
  s=${s//\"/\\\"}
  if [[ $s == *[$'\x01'-$'\x1f']* ]]; then
    local out= c i
    for ((i = 0; i < ${#s}; i++)); do
      c=${s:i:1}
      if [[ $c == [$'\x01'-$'\x1f'] ]]; then printf -v c '\\u%04x' "'$c"; fi
      out+=$c
    done
    s=$out
  fi
  tolvex_net_s=$s
}
# The counter in tolvex_net_v, 0 when it is missing or garbled.
tolvex_net_num() {
  tolvex_net_v=
  { read -r tolvex_net_v < "$1"; } 2>/dev/null
  [[ $tolvex_net_v =~ ^[0-9]+$ ]] || tolvex_net_v=0
}
# The report is gathered first and written at once: one packet a run.
tolvex_probe_network() {
  tolvex_net_root="${TOLVEX_PROBE_ROOT-}"
  tolvex_net_dir="$tolvex_net_root/sys/class/net"
  # Seconds since boot when the counters were read: rates use the real interval.
  tolvex_net_up=
  { read -r tolvex_net_up tolvex_net_rest < "$tolvex_net_root/proc/uptime"; } 2>/dev/null
  [[ $tolvex_net_up =~ ^[0-9]+(\.[0-9]+)?$ ]] || tolvex_net_up=null
  printf -v tolvex_net_out '{"uptime":%s,"networkStat":[\n' "$tolvex_net_up"
  tolvex_net_first=1
  for tolvex_net_path in "$tolvex_net_dir"/*; do
    [ -e "$tolvex_net_path" ] || continue
    tolvex_net_name=${tolvex_net_path##*/}
    case $tolvex_net_name in lo|docker0|veth) continue ;; esac
    tolvex_net_num "$tolvex_net_path/statistics/rx_bytes"
    tolvex_net_rx=$tolvex_net_v
    tolvex_net_num "$tolvex_net_path/statistics/tx_bytes"
    tolvex_net_tx=$tolvex_net_v
    tolvex_net_esc "$tolvex_net_name"
    [ $tolvex_net_first = 1 ] || tolvex_net_out+=$',\n'
    tolvex_net_first=0
    printf -v tolvex_net_line '{"interface":"%s","rxBytes":%s,"txBytes":%s}\n' "$tolvex_net_s" "$tolvex_net_rx" "$tolvex_net_tx"
    tolvex_net_out+=$tolvex_net_line
  done
  printf '%s]}\n' "$tolvex_net_out"
}
