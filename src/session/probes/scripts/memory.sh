# Memory and swap in kB from /proc/meminfo.
# TOLVEX_PROBE_ROOT only moves the folder read (tests point it at a fake tree).
# Whole numbers through %.0f: some awks clamp %d at 2^31.
tolvex_probe_memory() {
  awk '
$1 == "MemTotal:" { total = $2 } $1 == "MemFree:" { free = $2 } $1 == "Buffers:" { buffers = $2 }
$1 == "Cached:" { cached = $2 } $1 == "SwapTotal:" { swapTotal = $2 } $1 == "SwapFree:" { swapFree = $2 }
END {
  buffcache = buffers + cached
  printf "{\"memory\":{\"total\":%.0f,\"free\":%.0f,\"used\":%.0f,\"buffcache\":%.0f,\"swapTotal\":%.0f,\"swapUsed\":%.0f,\"swapFree\":%.0f}}\n", total, free, total - free - buffcache, buffcache, swapTotal, swapTotal - swapFree, swapFree
}' "${TOLVEX_PROBE_ROOT-}/proc/meminfo"
}
