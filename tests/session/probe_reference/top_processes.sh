# The eight busiest processes with what /proc tells of each. Names, users and
# paths are whatever the processes chose, so every text is escaped for JSON here.
export LC_ALL=C
shopt -s nullglob
tolvex_top_n=8
tolvex_top_esc() {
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
  printf '%s' "$s"
}
# A whole number, or the fallback when the field is missing or garbled.
tolvex_top_int() { if [[ $1 =~ ^[0-9]+$ ]]; then printf '%s' "$1"; else printf '%s' "$2"; fi; }
printf '{"top_processes":['
tolvex_top_sep=
while read -r tolvex_top_pid tolvex_top_cpu tolvex_top_mem tolvex_top_comm; do
  [[ $tolvex_top_pid =~ ^[0-9]+$ ]] || continue
  tolvex_top_p=/proc/$tolvex_top_pid
  # The kernel's name keeps the bytes ps would mask; ps's is the fallback.
  tolvex_top_name=
  { IFS= read -r -d '' tolvex_top_name < "$tolvex_top_p/comm"; } 2>/dev/null
  tolvex_top_name=${tolvex_top_name%$'\n'}
  [ -n "$tolvex_top_name" ] || tolvex_top_name=$tolvex_top_comm
  tolvex_top_exe=
  [ -L "$tolvex_top_p/exe" ] && tolvex_top_exe=$(readlink -f "$tolvex_top_p/exe" 2>/dev/null)
  tolvex_top_exe=${tolvex_top_exe//[^ -~]/}
  [ -n "$tolvex_top_exe" ] || tolvex_top_exe=null
  tolvex_top_rss=
  { read -r tolvex_top_x tolvex_top_rss tolvex_top_rest < "$tolvex_top_p/statm"; } 2>/dev/null
  if [[ $tolvex_top_rss =~ ^[0-9]+$ ]]; then tolvex_top_rss=$((tolvex_top_rss * 4)); else tolvex_top_rss=null; fi
  tolvex_top_cmd=$( { tr '\0' ' ' < "$tolvex_top_p/cmdline"; } 2>/dev/null)
  tolvex_top_b64=$(printf '%s\n' "$tolvex_top_cmd" | base64 -w0)
  tolvex_top_state= tolvex_top_threads= tolvex_top_ppid=
  while read -r tolvex_top_k tolvex_top_v tolvex_top_rest; do
    case $tolvex_top_k in
      State:) tolvex_top_state=$tolvex_top_v ;;
      Threads:) tolvex_top_threads=$tolvex_top_v ;;
      PPid:) tolvex_top_ppid=$tolvex_top_v ;;
    esac
  done 2>/dev/null < "$tolvex_top_p/status"
  tolvex_top_user=$(stat -c '%U' "$tolvex_top_p" 2>/dev/null)
  [ -n "$tolvex_top_user" ] || tolvex_top_user=unknown
  tolvex_top_rd= tolvex_top_wr=
  { while read -r tolvex_top_k tolvex_top_v tolvex_top_rest; do
      case $tolvex_top_k in
        read_bytes:) tolvex_top_rd=$tolvex_top_v ;;
        write_bytes:) tolvex_top_wr=$tolvex_top_v ;;
      esac
    done < "$tolvex_top_p/io"; } 2>/dev/null
  tolvex_top_fds=("$tolvex_top_p"/fd/*)
  [[ $tolvex_top_cpu =~ ^[0-9]+(\.[0-9]+)?$ ]] || tolvex_top_cpu=0
  [[ $tolvex_top_mem =~ ^[0-9]+(\.[0-9]+)?$ ]] || tolvex_top_mem=0
  printf '%s{"pid":%s,"name":"%s","cpu":%.1f,"mem":%.1f,"mem_usage":%s,"cmd_b64":"%s","exe":"%s","state":"%s","threads":%s,"ppid":%s,"user":"%s","read_bytes":%s,"write_bytes":%s,"fd_count":%s}' \
    "$tolvex_top_sep" "$tolvex_top_pid" "$(tolvex_top_esc "$tolvex_top_name")" "$tolvex_top_cpu" "$tolvex_top_mem" \
    "$tolvex_top_rss" "$tolvex_top_b64" "$(tolvex_top_esc "$tolvex_top_exe")" "$(tolvex_top_esc "$tolvex_top_state")" \
    "$(tolvex_top_int "$tolvex_top_threads" 0)" "$(tolvex_top_int "$tolvex_top_ppid" 0)" \
    "$(tolvex_top_esc "$tolvex_top_user")" "$(tolvex_top_int "$tolvex_top_rd" 0)" "$(tolvex_top_int "$tolvex_top_wr" 0)" \
    "${#tolvex_top_fds[@]}"
  tolvex_top_sep=,
done < <(ps -eo pid=,%cpu=,%mem=,comm= --sort=-%cpu 2>/dev/null | head -n "$tolvex_top_n")
printf ']}\n'
