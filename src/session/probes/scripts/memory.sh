# Memory and swap in kB from /proc/meminfo, read with builtins: no process is
# started. A value that is no whole number counts as 0.
# TOLVEX_PROBE_ROOT only moves the folder read (tests point it at a fake tree).
tolvex_probe_memory() {
  local -a tolvex_mem_lines=()
  local tolvex_mem_k tolvex_mem_v tolvex_mem_rest tolvex_mem_line
  local tolvex_mem_total=0 tolvex_mem_free=0 tolvex_mem_buffers=0 tolvex_mem_cached=0
  local tolvex_mem_swapTotal=0 tolvex_mem_swapFree=0
  { mapfile -t tolvex_mem_lines < "${TOLVEX_PROBE_ROOT-}/proc/meminfo"; } 2>/dev/null
  for tolvex_mem_line in "${tolvex_mem_lines[@]}"; do
    tolvex_mem_k=${tolvex_mem_line%%[$' \t']*}
    case $tolvex_mem_k in MemTotal: | MemFree: | Buffers: | Cached: | SwapTotal: | SwapFree:) ;; *) continue ;; esac
    tolvex_mem_rest=${tolvex_mem_line#"$tolvex_mem_k"}
    tolvex_mem_rest=${tolvex_mem_rest#"${tolvex_mem_rest%%[!$' \t']*}"}
    tolvex_mem_v=${tolvex_mem_rest%%[$' \t']*}
    case $tolvex_mem_v in '' | *[!0-9]*) tolvex_mem_v=0 ;; esac
    tolvex_mem_v=$((10#$tolvex_mem_v))
    case $tolvex_mem_k in
    MemTotal:) tolvex_mem_total=$tolvex_mem_v ;;
    MemFree:) tolvex_mem_free=$tolvex_mem_v ;;
    Buffers:) tolvex_mem_buffers=$tolvex_mem_v ;;
    Cached:) tolvex_mem_cached=$tolvex_mem_v ;;
    SwapTotal:) tolvex_mem_swapTotal=$tolvex_mem_v ;;
    SwapFree:) tolvex_mem_swapFree=$tolvex_mem_v ;;
    esac
  done
  local tolvex_mem_bc=$((tolvex_mem_buffers + tolvex_mem_cached))
  printf '{"memory":{"total":%s,"free":%s,"used":%s,"buffcache":%s,"swapTotal":%s,"swapUsed":%s,"swapFree":%s}}\n' \
    "$tolvex_mem_total" "$tolvex_mem_free" "$((tolvex_mem_total - tolvex_mem_free - tolvex_mem_bc))" "$tolvex_mem_bc" \
    "$tolvex_mem_swapTotal" "$((tolvex_mem_swapTotal - tolvex_mem_swapFree))" "$tolvex_mem_swapFree"
}
