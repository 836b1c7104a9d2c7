# CPU percentages over a window from two readings of /proc/stat: the first
# at the request "cpu_begin", the second at the request "cpu" a tick later,
# which prints the report. The shell's awk (see probe_shell.sh) keeps the
# first reading; the shell keeps its time.
# TOLVEX_PROBE_ROOT only moves the folder read (tests point it at a fake tree).
tolvex_probe_cpu_begin() {
  local tolvex_cpu_now
  printf -v tolvex_cpu_now '%(%s)T' -1
  tolvex_awk_ask "cpu_begin $tolvex_cpu_now"
  tolvex_cpu_begun=1
}
tolvex_probe_cpu() {
  # A shell that took no first reading (it began within the window) reports nothing.
  [ -n "${tolvex_cpu_begun-}" ] || return 0
  tolvex_cpu_begun=
  tolvex_awk_ask cpu
}
# The awk's part: cpuBegin(time) and cpuReport().
tolvex_awk_cpu='
# The lines of /proc/stat that begin with "cpu", from 1 in `lines`; gives their count.
function cpuLines(lines,   f, l, n) {
  f = root "/proc/stat"
  n = 0
  while ((getline l < f) > 0) if (l ~ /^cpu/) lines[++n] = l
  close(f)
  return n
}
function r1(x) { return sprintf("%.1f", x) + 0 }
function cpuBegin(time) {
  cpuTime = time
  delete cpuFirst
  cpuFirstCount = cpuLines(cpuFirst)
}
function cpuReport(   later, p, f, g, k, d, total, u, s, i, c, key, avg, members, su, ss, si, sg, cores) {
  cpuLines(later)
  for (p = 1; p <= cpuFirstCount; p++) {
    split(cpuFirst[p], f, " ")
    if (!(p in later)) continue
    split(later[p], g, " ")
    if (g[1] != f[1]) continue
    total = 0
    for (k = 2; k <= 9; k++) { d[k] = (g[k] + 0) - (f[k] + 0); total += d[k] }
    if (total == 0) { u = "0.0"; s = "0.0"; i = "0.0"; c = "0.0" }
    else {
      u = sprintf("%.1f", 100 * (d[2] + d[3]) / total)
      s = sprintf("%.1f", 100 * d[4] / total)
      i = sprintf("%.1f", 100 * d[5] / total)
      c = sprintf("%.1f", 100 * (d[2] + d[3] + d[4] + d[7] + d[8] + d[9]) / total)
    }
    key = f[1] == "cpu" ? "avg" : f[1]
    if (key == "avg") { avg = "\"avg\": {\"user\": " u ", \"system\": " s ", \"idle\": " i ", \"usage\": " c "}"; continue }
    members = members ", \"" key "\": {\"user\": " u ", \"system\": " s ", \"idle\": " i ", \"usage\": " c "}"
    su = r1(su + u); ss = r1(ss + s); si = r1(si + i); sg = r1(sg + c); cores++
  }
  if (avg == "") {
    if (cores > 0) { u = sprintf("%.1f", su / cores); s = sprintf("%.1f", ss / cores); i = sprintf("%.1f", si / cores); c = sprintf("%.1f", sg / cores) }
    else { u = "0.0"; s = "0.0"; i = "0.0"; c = "0.0" }
    avg = "\"avg\": {\"user\": " u ", \"system\": " s ", \"idle\": " i ", \"usage\": " c "}"
  }
  delete cpuFirst
  cpuFirstCount = 0
  # Joined, not given to sprintf, whose result mawk holds in 8 KiB: about a hundred cores.
  return "{\"timestamp\": " cpuTime ", " avg members "}\n"
}
'
