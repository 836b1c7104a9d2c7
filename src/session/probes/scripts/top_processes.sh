# The eight busiest processes over a window, measured as top does: two
# readings of every /proc/<pid>/stat, the first at the request "top_begin",
# the second at the request "top" a tick later, which prints the report; the
# share of one core each used between them (a process on several cores goes
# past 100). The probe's own shells, their children and the connection that
# carries them are left out.
# Names, users and paths are whatever the processes chose, so every text is
# escaped for JSON here. TOLVEX_PROBE_ROOT only moves the folders read (tests
# point it at a fake tree). At the first request one awk reads /proc; at the
# second one awk ranks, one readlink resolves the eight paths and one awk
# prints the report straight to the channel (the shell reads its input a byte
# a call); nothing is started per process.
# Reading /proc: put before each program.
tolvex_top_read='
function slurp(f,   l, s, k, r) {
  s = ""; k = 0
  while ((r = (getline l < f)) > 0) { s = k++ ? s "\n" l : l }
  ok = r == 0
  close(f)
  return s
}
# Name, parent and CPU ticks of one process from its stat line; the name is
# in parentheses and may hold anything, so the fields are read after the last ")".
function readStat(pid,   s, open, f) {
  s = slurp(root "/proc/" pid "/stat")
  if (!ok || !match(s, /\)[^)]*$/)) return 0
  open = index(s, "(")
  statName = substr(s, open + 1, RSTART - open - 1)
  split(substr(s, RSTART + 2), f, " ")
  statParent = f[2]
  statTicks = f[12] + f[13]
  return 1
}
# Ticks of all cores together since boot, and the number of cores.
function readCpu(   l, f, k, first, r) {
  cpuTicks = 0; cores = 0; first = 1
  while ((r = (getline l < (root "/proc/stat"))) > 0) {
    if (l !~ /^cpu/) continue
    split(l, f, " ")
    if (f[1] == "cpu" && first) { for (k = 2; k <= 9; k++) cpuTicks += f[k] }
    else if (f[1] ~ /^cpu[0-9]/) cores++
    first = 0
  }
  close(root "/proc/stat")
}
'
# Printing the report.
tolvex_top_print='
function esc(s,   out, c, k) {
  out = ""
  for (k = 1; k <= length(s); k++) {
    c = substr(s, k, 1)
    if (c == "\\") out = out "\\\\"
    else if (c == "\"") out = out "\\\""
    else if (c in ctl) out = out ctl[c]
    else out = out c
  }
  return out
}
# Prints the Base64 of s a group at a time: building the text first would
# copy it once per group (long command lines, class paths, run to many KiB).
function printBase64(s,   k, n, b0, b1, b2) {
  n = length(s)
  for (k = 1; k <= n; k += 3) {
    b0 = ord[substr(s, k, 1)]
    b1 = k + 1 <= n ? ord[substr(s, k + 1, 1)] : 0
    b2 = k + 2 <= n ? ord[substr(s, k + 2, 1)] : 0
    printf "%s%s%s%s", substr(b64, int(b0 / 4) + 1, 1), substr(b64, (b0 % 4) * 16 + int(b1 / 16) + 1, 1), k + 1 <= n ? substr(b64, (b1 % 16) * 4 + int(b2 / 64) + 1, 1) : "=", k + 2 <= n ? substr(b64, b2 % 64 + 1, 1) : "="
  }
}
function whole(v, fallback) { return v ~ /^[0-9]+$/ ? v : fallback }
function userName(uid,   l, f, cmd) {
  if (!passwdRead) {
    passwdRead = 1
    while ((getline l < (root "/etc/passwd")) > 0) {
      split(l, f, ":")
      if (!(f[3] in owner)) owner[f[3]] = f[1]
    }
    close(root "/etc/passwd")
  }
  if (uid in owner) return owner[uid]
  # Users of a directory service are not in the file.
  cmd = "getent passwd " uid " 2>/dev/null"
  l = ""
  cmd | getline l
  close(cmd)
  split(l, f, ":")
  owner[uid] = f[3] == uid && f[1] != "" ? f[1] : "UNKNOWN"
  return owner[uid]
}
# The report of one process, with its executable path and descriptor count
# from the shell; 0 when the process ended meanwhile.
function describe(pid, delta, exe, fds,   s, n, k, f, l, state, threads, parent, uid, rss, rd, wr, cmd, name, cpu, mem) {
  s = slurp(root "/proc/" pid "/status")
  if (!ok) return 0
  n = split(s, l, "\n")
  uid = ""
  for (k = 1; k <= n; k++) {
    split(l[k], f, " ")
    if (f[1] == "State:") state = f[2]
    else if (f[1] == "Threads:") threads = f[2]
    else if (f[1] == "PPid:") parent = f[2]
    else if (f[1] == "Uid:") uid = f[3]
  }
  name = slurp(root "/proc/" pid "/comm")
  if (name == "" && readStat(pid)) name = statName
  s = slurp(root "/proc/" pid "/statm")
  split(s, f, " ")
  rss = f[2] ~ /^[0-9]+$/ ? sprintf("%.0f", f[2] * 4) : "null"
  cmd = slurp(root "/proc/" pid "/cmdline")
  gsub(/\0/, " ", cmd)
  sub(/\n+$/, "", cmd)
  rd = ""; wr = ""
  s = slurp(root "/proc/" pid "/io")
  n = split(s, l, "\n")
  for (k = 1; k <= n; k++) {
    split(l[k], f, " ")
    if (f[1] == "read_bytes:") rd = f[2]
    else if (f[1] == "write_bytes:") wr = f[2]
  }
  cpu = perCore > 0 ? 100 * delta / perCore : 0
  mem = 0
  if (rss != "null" && memTotal > 0) { mem = int(rss * 1000 / memTotal); if (mem > 999) mem = 999; mem = mem / 10 }
  printf "%s{\"pid\":%s,\"name\":\"%s\",\"cpu\":%.1f,\"mem\":%.1f,\"mem_usage\":%s,\"cmd_b64\":\"", sep, pid, esc(name), cpu, mem, rss
  printBase64(cmd "\n")
  printf "\",\"exe\":\"%s\"", esc(exe)
  printf ",\"state\":\"%s\",\"threads\":%s,\"ppid\":%s,\"user\":\"%s\",\"read_bytes\":%s,\"write_bytes\":%s,\"fd_count\":%s}", esc(state), whole(threads, 0), whole(parent, 0), esc(uid == "" ? "unknown" : userName(uid)), whole(rd, 0), whole(wr, 0), fds
  sep = ","
  return 1
}
'
# The first reading, kept by the shell: the ticks of all cores, then one line
# "<pid> <ticks>" per process.
tolvex_probe_top_begin() {
  local IFS=$'\n'
  shopt -s nullglob
  tolvex_top_list=("${TOLVEX_PROBE_ROOT-}"/proc/[0-9]*)
  shopt -u nullglob
  tolvex_top_first=$(awk -v root="${TOLVEX_PROBE_ROOT-}" "$tolvex_top_read"'
BEGIN {
  readCpu()
  print cpuTicks
  while ((getline pid) > 0) if (pid != "" && readStat(pid)) print pid, statTicks
}' <<< "${tolvex_top_list[*]##*/}")
  tolvex_top_begun=1
}
tolvex_probe_top() {
  # A shell that took no first reading (it began within the window) reports nothing.
  [ -n "${tolvex_top_begun-}" ] || return 0
  tolvex_top_begun=
  local tolvex_top_root=${TOLVEX_PROBE_ROOT-} tolvex_top_window tolvex_top_p tolvex_top_d tolvex_top_e
  local tolvex_top_t tolvex_top_k tolvex_top_path tolvex_top_have tolvex_top_input tolvex_top_fds
  local -a tolvex_top_pids=() tolvex_top_deltas=() tolvex_top_links=() tolvex_top_linked=()
  local -A tolvex_top_exe=()
  # The second reading: the busiest that are still there, at most eight, each
  # a line "<pid> <ticks in the window>" after the line "<ticks of all cores> <cores>".
  {
    read -r tolvex_top_window
    while read -r tolvex_top_p tolvex_top_d; do
      tolvex_top_pids+=("$tolvex_top_p") tolvex_top_deltas+=("$tolvex_top_d")
    done
  } < <(awk -v self="$$" -v conn="$PPID" -v root="$tolvex_top_root" -v want=8 "$tolvex_top_read"'
BEGIN {
  getline cpu0
  while ((getline l) > 0) { split(l, f, " "); listed[++count] = f[1]; before[f[1]] = f[2] }
  readCpu()
  print cpuTicks - cpu0, cores
  ours[self] = 1
  for (k = 1; k <= count; k++) {
    pid = listed[k]
    if (!(pid in before) || !readStat(pid) || statTicks < before[pid]) continue
    delta[pid] = statTicks - before[pid]
    parentOf[pid] = statParent
    # A probe shell: its command line ends with the name the session gives it.
    if (statName == "bash") {
      s = slurp(root "/proc/" pid "/cmdline")
      if (s ~ /\0tolvex-probe\0$/) ours[pid] = 1
    }
  }
  for (pid in delta) if (!(pid in ours) && !(parentOf[pid] in ours) && pid != conn) left[pid] = 1
  for (shown = 0; shown < want; ) {
    best = ""
    for (pid in left) if (best == "" || delta[pid] > delta[best] || (delta[pid] == delta[best] && pid + 0 < best + 0)) best = pid
    if (best == "") break
    delete left[best]
    # One that ended meanwhile makes room for the next.
    slurp(root "/proc/" best "/status")
    if (ok) { print best, delta[best]; shown++ }
  }
}' <<< "$tolvex_top_first")
  tolvex_top_first=
  # Every executable path in one readlink, each followed by "/", which stands
  # for itself: a path it cannot resolve prints nothing before its "/".
  for tolvex_top_p in "${tolvex_top_pids[@]}"; do
    if [ -L "$tolvex_top_root/proc/$tolvex_top_p/exe" ]; then
      tolvex_top_links+=("$tolvex_top_root/proc/$tolvex_top_p/exe" /)
      tolvex_top_linked+=("$tolvex_top_p")
    fi
  done
  if ((${#tolvex_top_links[@]})); then
    tolvex_top_k=0 tolvex_top_path= tolvex_top_have=0
    while IFS= read -r tolvex_top_t; do
      if [[ $tolvex_top_t == / ]]; then
        tolvex_top_exe[${tolvex_top_linked[tolvex_top_k]}]=$tolvex_top_path
        ((tolvex_top_k++))
        tolvex_top_path= tolvex_top_have=0
      else
        ((tolvex_top_have)) && tolvex_top_path+=$'\n'
        tolvex_top_path+=$tolvex_top_t tolvex_top_have=1
      fi
    done < <(readlink -f -- "${tolvex_top_links[@]}" 2>/dev/null)
  fi
  # One line per process for the printing awk: pid, ticks, path (printable
  # ASCII only, so no tab in it) and descriptor count, between tabs.
  tolvex_top_input=$tolvex_top_window
  shopt -s nullglob
  for ((tolvex_top_k = 0; tolvex_top_k < ${#tolvex_top_pids[@]}; tolvex_top_k++)); do
    tolvex_top_p=${tolvex_top_pids[tolvex_top_k]}
    tolvex_top_e=${tolvex_top_exe[$tolvex_top_p]-}
    tolvex_top_e=${tolvex_top_e//[^ -~]/}
    [ -n "$tolvex_top_e" ] || tolvex_top_e=null
    tolvex_top_fds=("$tolvex_top_root/proc/$tolvex_top_p"/fd/*)
    tolvex_top_input+=$'\n'"$tolvex_top_p"$'\t'"${tolvex_top_deltas[tolvex_top_k]}"$'\t'"$tolvex_top_e"$'\t'"${#tolvex_top_fds[@]}"
  done
  shopt -u nullglob
  awk -v root="$tolvex_top_root" "$tolvex_top_read$tolvex_top_print"'
BEGIN {
  for (k = 1; k < 32; k++) ctl[sprintf("%c", k)] = sprintf("\\u%04x", k)
  for (k = 1; k < 256; k++) ord[sprintf("%c", k)] = k
  b64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
  getline l
  split(l, f, " ")
  perCore = f[2] > 0 ? f[1] / f[2] : 0
  while ((getline l < (root "/proc/meminfo")) > 0) { split(l, f, " "); if (f[1] == "MemTotal:") memTotal = f[2] }
  close(root "/proc/meminfo")
  printf "{\"top_processes\":["
  while ((getline l) > 0) { split(l, f, "\t"); describe(f[1], f[2], f[3], f[4]) }
  printf "]}\n"
}' <<< "$tolvex_top_input"
}
