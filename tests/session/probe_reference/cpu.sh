# CPU percentages over a one-second window from two readings of /proc/stat.
# TOLVEX_PROBE_ROOT only moves the folder read (tests point it at a fake tree).
export LC_ALL=C
tolvex_cpu_stat="${TOLVEX_PROBE_ROOT-}/proc/stat"
tolvex_cpu_time=$(date +%s)
mapfile -t tolvex_cpu_a < <(grep '^cpu' "$tolvex_cpu_stat")
sleep 1
mapfile -t tolvex_cpu_b < <(grep '^cpu' "$tolvex_cpu_stat")
tolvex_cpu_n=${#tolvex_cpu_a[@]}
for ((tolvex_cpu_i = 0; tolvex_cpu_i < tolvex_cpu_n; tolvex_cpu_i++)); do
  printf '%s\n%s\n' "${tolvex_cpu_a[tolvex_cpu_i]}" "${tolvex_cpu_b[tolvex_cpu_i]}"
done | awk -v ts="$tolvex_cpu_time" '
function r1(x) { return sprintf("%.1f", x) + 0 }
NR % 2 == 1 { name = $1; for (k = 2; k <= 9; k++) a[k] = $k + 0; next }
{
  if ($1 != name) next
  total = 0
  for (k = 2; k <= 9; k++) { d[k] = ($k + 0) - a[k]; total += d[k] }
  if (total == 0) { u = "0.0"; s = "0.0"; i = "0.0"; g = "0.0" }
  else {
    u = sprintf("%.1f", 100 * (d[2] + d[3]) / total)
    s = sprintf("%.1f", 100 * d[4] / total)
    i = sprintf("%.1f", 100 * d[5] / total)
    g = sprintf("%.1f", 100 * (d[2] + d[3] + d[4] + d[7] + d[8] + d[9]) / total)
  }
  key = name == "cpu" ? "avg" : name
  if (key == "avg") { avg = "\"avg\": {\"user\": " u ", \"system\": " s ", \"idle\": " i ", \"usage\": " g "}"; next }
  members = members ", \"" key "\": {\"user\": " u ", \"system\": " s ", \"idle\": " i ", \"usage\": " g "}"
  su = r1(su + u); ss = r1(ss + s); si = r1(si + i); sg = r1(sg + g); cores++
}
END {
  if (avg == "") {
    if (cores > 0) { u = sprintf("%.1f", su / cores); s = sprintf("%.1f", ss / cores); i = sprintf("%.1f", si / cores); g = sprintf("%.1f", sg / cores) }
    else { u = "0.0"; s = "0.0"; i = "0.0"; g = "0.0" }
    avg = "\"avg\": {\"user\": " u ", \"system\": " s ", \"idle\": " i ", \"usage\": " g "}"
  }
  printf "{\"timestamp\": %s, %s%s}\n", ts, avg, members
}'
