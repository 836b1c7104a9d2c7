# The eight busiest processes over a window, measured as top does: two
# readings of every /proc/<pid>/stat and the share of one core each process
# used between them (a process on several cores goes past 100). The window
# runs from the request "top_begin" to the request "top" a tick later, which
# prints the report; once a shell has reported, a window runs from its last
# report, whose reading it keeps: one pass over /proc a report. The probe's
# own shells, their children and the connection that carries them are left
# out.
# Names, users and paths are whatever the processes chose, so every text is
# escaped for JSON here. TOLVEX_PROBE_ROOT only moves the folders read (tests
# point it at a fake tree). The shell's awk (see probe_shell.sh) reads /proc
# and keeps the readings. The shell lists the processes and reads what holds
# NUL bytes (command lines), which not every awk reads whole; it counts the
# eight's descriptors and resolves their paths with one readlink, the one
# process started.
# The processes now, "<request> <pid> <pid>...", in tolvex_top_request.
tolvex_top_listed() {
  local IFS=' '
  local -a tolvex_top_list
  shopt -s nullglob
  tolvex_top_list=("${TOLVEX_PROBE_ROOT-}"/proc/[0-9]*)
  shopt -u nullglob
  tolvex_top_request="$1 ${tolvex_top_list[*]##*/}"
}
tolvex_probe_top_begin() {
  local tolvex_top_request
  if [ -z "${tolvex_top_kept-}" ]; then
    tolvex_top_listed top_begin
    tolvex_awk_ask "$tolvex_top_request"
  fi
  tolvex_top_begun=1
}
# The command line of process $1 in tolvex_top_c, each NUL a blank and line
# feeds at its end cut; 1 when it has no such file. tolvex_top_probe becomes 1
# when the line ends with the name the session gives its probe shells, after
# a NUL. mapfile reads the arguments in bulk where it can split at NULs
# (bash 4.4 on); a second pass stops before the last one to learn whether a
# NUL ends it.
tolvex_top_bulk=0
((BASH_VERSINFO[0] * 100 + BASH_VERSINFO[1] >= 404)) && tolvex_top_bulk=1
tolvex_top_cmdline() {
  local tolvex_top_f="${TOLVEX_PROBE_ROOT-}/proc/$1/cmdline" tolvex_top_n=0 tolvex_top_a tolvex_top_last= tolvex_top_ended=0
  local -a tolvex_top_args=()
  tolvex_top_c= tolvex_top_probe=0
  [ -e "$tolvex_top_f" ] || return 1
  if ((tolvex_top_bulk)); then
    { mapfile -d '' -t tolvex_top_args < "$tolvex_top_f"; } 2>/dev/null
    tolvex_top_n=${#tolvex_top_args[@]}
    tolvex_top_args=()
    if ((tolvex_top_n)); then
      {
        ((tolvex_top_n == 1)) || mapfile -d '' -t -n $((tolvex_top_n - 1)) tolvex_top_args
        IFS= read -r -d '' tolvex_top_last && tolvex_top_ended=1
      } < "$tolvex_top_f" 2>/dev/null
    fi
  else
    { while IFS= read -r -d '' tolvex_top_a; do
        tolvex_top_args+=("$tolvex_top_a")
      done < "$tolvex_top_f"; } 2>/dev/null
    tolvex_top_n=${#tolvex_top_args[@]}
    if [ -n "$tolvex_top_a" ]; then
      ((++tolvex_top_n))
      tolvex_top_last=$tolvex_top_a
    elif ((tolvex_top_n)); then
      tolvex_top_last=${tolvex_top_args[tolvex_top_n - 1]} tolvex_top_ended=1
      unset 'tolvex_top_args[tolvex_top_n - 1]'
    fi
  fi
  ((tolvex_top_n)) || return 0
  local IFS=' '
  tolvex_top_c="${tolvex_top_args[*]}"
  ((tolvex_top_n == 1)) || tolvex_top_c+=' '
  tolvex_top_c+=$tolvex_top_last
  if ((tolvex_top_ended)); then
    tolvex_top_c+=' '
    ((tolvex_top_n >= 2)) && [[ $tolvex_top_last == tolvex-probe ]] && tolvex_top_probe=1
  fi
  while [[ $tolvex_top_c == *$'\n' ]]; do tolvex_top_c=${tolvex_top_c%$'\n'}; done
  return 0
}
# The executable paths found, by process, while the process lives, and the
# processes whose path could not be found.
declare -A tolvex_top_known=() tolvex_top_unresolved=()
tolvex_probe_top() {
  # A shell that took no first reading (it began within the window) reports nothing.
  [ -n "${tolvex_top_begun-}" ] || return 0
  tolvex_top_begun=
  local tolvex_top_root=${TOLVEX_PROBE_ROOT-} tolvex_top_p tolvex_top_e tolvex_top_t tolvex_top_k tolvex_top_path
  local tolvex_top_have tolvex_top_request tolvex_top_c tolvex_top_probe tolvex_top_x='\'
  local -a tolvex_top_pids=() tolvex_top_links=() tolvex_top_linked=() tolvex_top_fds=()
  local -A tolvex_top_exe=()
  # The second reading. Whether a shell is a probe shell (its command line
  # ends with the name the session gives them) is asked for the shells that
  # would be shown or whose children would, until none is left to ask.
  tolvex_top_listed "top $$ $PPID"
  tolvex_awk_ask "$tolvex_top_request"
  tolvex_top_kept=1
  while [[ $tolvex_awk_answer == ask* ]]; do
    tolvex_top_request=top_asked
    for tolvex_top_p in ${tolvex_awk_answer#ask}; do
      tolvex_top_cmdline "$tolvex_top_p"
      tolvex_top_request+=" $tolvex_top_p:$tolvex_top_probe"
    done
    tolvex_awk_ask "$tolvex_top_request"
  done
  # The busiest that are still there, at most eight, busiest first.
  tolvex_top_pids=($tolvex_awk_answer)
  # A path found for a process before stands while the process runs the very
  # file it names (-ef: the same device and inode). The others go to one
  # readlink, each followed by "/", which stands for itself: a path it cannot
  # resolve prints nothing before its "/".
  for tolvex_top_p in "${tolvex_top_pids[@]}"; do
    tolvex_top_e=$tolvex_top_root/proc/$tolvex_top_p/exe
    if [ -L "$tolvex_top_e" ] && [ -z "${tolvex_top_unresolved[$tolvex_top_p]-}" ]; then
      tolvex_top_path=${tolvex_top_known[$tolvex_top_p]-}
      # readlink gives the link itself back for a link it may not read (another
      # user's process), which no -ef can check: that answer stands too.
      if [ -n "$tolvex_top_path" ] && { [ "$tolvex_top_path" = "$tolvex_top_e" ] || [ "$tolvex_top_e" -ef "$tolvex_top_path" ]; }; then
        tolvex_top_exe[$tolvex_top_p]=$tolvex_top_path
      else
        tolvex_top_links+=("$tolvex_top_e" /)
        tolvex_top_linked+=("$tolvex_top_p")
      fi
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
  # One that readlink could not resolve (another user's process) is not asked again while it lives.
  for tolvex_top_p in "${tolvex_top_linked[@]}"; do
    [ -n "${tolvex_top_exe[$tolvex_top_p]-}" ] || tolvex_top_unresolved[$tolvex_top_p]=1
  done
  # Paths stay known while their processes live, so one that leaves the eight
  # and comes back is not resolved again.
  for tolvex_top_p in "${!tolvex_top_known[@]}"; do
    [ -e "$tolvex_top_root/proc/$tolvex_top_p" ] || unset 'tolvex_top_known[$tolvex_top_p]'
  done
  for tolvex_top_p in "${!tolvex_top_unresolved[@]}"; do
    [ -e "$tolvex_top_root/proc/$tolvex_top_p" ] || unset 'tolvex_top_unresolved[$tolvex_top_p]'
  done
  for tolvex_top_p in "${!tolvex_top_exe[@]}"; do
    tolvex_top_known[$tolvex_top_p]=${tolvex_top_exe[$tolvex_top_p]}
  done
  # For each process in the awk's order, after a tab each: its path
  # (printable ASCII only, so no tab in it), its descriptor count and its
  # command line with "\e", "\n" and "\t" for backslashes, line feeds and tabs.
  tolvex_top_request=top_print
  shopt -s nullglob
  for tolvex_top_p in "${tolvex_top_pids[@]}"; do
    tolvex_top_e=${tolvex_top_exe[$tolvex_top_p]-}
    tolvex_top_e=${tolvex_top_e//[^ -~]/}
    [ -n "$tolvex_top_e" ] || tolvex_top_e=null
    tolvex_top_fds=("$tolvex_top_root/proc/$tolvex_top_p"/fd/*)
    tolvex_top_cmdline "$tolvex_top_p"
    [[ $tolvex_top_c == *"$tolvex_top_x"* ]] && tolvex_top_c=${tolvex_top_c//"$tolvex_top_x"/"$tolvex_top_x"e}
    [[ $tolvex_top_c == *$'\n'* ]] && tolvex_top_c=${tolvex_top_c//$'\n'/"$tolvex_top_x"n}
    [[ $tolvex_top_c == *$'\t'* ]] && tolvex_top_c=${tolvex_top_c//$'\t'/"$tolvex_top_x"t}
    tolvex_top_request+=$'\t'"$tolvex_top_e"$'\t'"${#tolvex_top_fds[@]}"$'\t'"$tolvex_top_c"
  done
  shopt -u nullglob
  tolvex_awk_ask "$tolvex_top_request"
}
# The awk's part: topBegin(words, count), topEnd(words, count),
# topAsked(words, count) and topReport(details).
tolvex_awk_top='
function slurp(f,   l, s, k, r) {
  s = ""; k = 0
  while ((r = (getline l < f)) > 0) { s = k++ ? s "\n" l : l }
  ok = r == 0
  close(f)
  return s
}
# Name, parent and CPU ticks of one process from its stat line; the name is
# in parentheses and may hold anything, so the fields are read after the last ") ".
function readStat(pid,   s, at, end, f) {
  s = slurp(root "/proc/" pid "/stat")
  if (!ok) return 0
  end = 0
  while ((at = index(substr(s, end + 1), ") ")) > 0) end += at
  if (end == 0) return 0
  statName = substr(s, index(s, "(") + 1, end - index(s, "(") - 1)
  split(substr(s, end + 2), f, " ")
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
# A reading of the processes listed in `words` (from `from` on): the ticks of
# all cores in topCpuNow, those of each process in topNow, its name and parent.
function topRead(words, from, count,   k, pid) {
  delete topNow
  delete topName
  delete topParent
  readCpu()
  topCpuNow = cpuTicks
  topCores = cores
  for (k = from; k <= count; k++) {
    pid = words[k]
    if (pid ~ /^[0-9]+$/ && readStat(pid)) { topNow[pid] = statTicks; topName[pid] = statName; topParent[pid] = statParent }
  }
}
# The reading the next window begins with.
function topKeep(   pid) {
  delete topBefore
  for (pid in topNow) topBefore[pid] = topNow[pid]
  topCpu0 = topCpuNow
}
function topBegin(words, count) {
  topRead(words, 2, count)
  topKeep()
}
# The second reading: this shell ($2), its connection ($3) and the processes.
function topEnd(words, count,   pid) {
  topRead(words, 4, count)
  topWindow = topCpuNow - topCpu0
  delete topTicks
  for (pid in topNow) if ((pid in topBefore) && topNow[pid] >= topBefore[pid]) topTicks[pid] = topNow[pid] - topBefore[pid]
  topKeep()
  delete topOurs
  delete topAskedAlready
  topOurs[words[2]] = 1
  topConn = words[3]
  return topRank()
}
# What the shell found, "<pid>:1" for a probe shell and "<pid>:0" for another.
function topAsked(words, count,   k, f) {
  for (k = 2; k <= count; k++) {
    split(words[k], f, ":")
    topAskedAlready[f[1]] = 1
    if (f[2] == 1) topOurs[f[1]] = 1
  }
  return topRank()
}
# A shell in the window not yet asked about.
function topUnasked(pid) { return (pid in topTicks) && topName[pid] == "bash" && !(pid in topAskedAlready) }
# The busiest, at most eight, busiest first, leaving out ours, their
# children and the connection: "ask <pid>..." while a shell among them or
# among their parents is not yet known to be a probe shell or not.
function topRank(   pid, best, left, ask, asking) {
  for (pid in topTicks) if (!(pid in topOurs) && !(topParent[pid] in topOurs) && pid != topConn) left[pid] = 1
  delete topDelta
  topShown = 0
  ask = ""
  while (topShown < 8) {
    best = ""
    for (pid in left) if (best == "" || topTicks[pid] > topTicks[best] || (topTicks[pid] == topTicks[best] && pid + 0 < best + 0)) best = pid
    if (best == "") break
    delete left[best]
    if (topUnasked(best) && !(best in asking)) { asking[best] = 1; ask = ask " " best }
    pid = topParent[best]
    if (topUnasked(pid) && !(pid in asking)) { asking[pid] = 1; ask = ask " " pid }
    # One that ended meanwhile makes room for the next.
    slurp(root "/proc/" best "/status")
    if (ok) { topChosen[++topShown] = best; topDelta[best] = topTicks[best] }
  }
  if (ask != "") return "ask" ask
  ask = ""
  for (pid = 1; pid <= topShown; pid++) ask = ask " " topChosen[pid]
  return ask
}
# `details` holds, from 2 on, a path, a descriptor count and a command line
# for each of the chosen, in order.
function topReport(details,   perCore, memTotal, l, f, k, out, sep, one) {
  perCore = topCores > 0 ? topWindow / topCores : 0
  while ((getline l < (root "/proc/meminfo")) > 0) { split(l, f, " "); if (f[1] == "MemTotal:") memTotal = f[2] }
  close(root "/proc/meminfo")
  # Accounts change: read afresh for each report.
  passwdRead = 0
  delete owner
  out = "{\"top_processes\":["
  sep = ""
  for (k = 1; k <= topShown; k++) {
    one = describe(topChosen[k], topDelta[topChosen[k]], details[3 * k - 1], details[3 * k], unescape(details[3 * k + 1]), perCore, memTotal)
    if (one != "") { out = out sep one; sep = "," }
  }
  topShown = 0
  return out "]}\n"
}
# The text the shell sent, its "\e", "\n" and "\t" made a backslash, a line
# feed and a tab again.
function unescape(s,   n, p, k, c, out) {
  if (index(s, "\\") == 0) return s
  n = split(s, p, /\\/)
  out = p[1]
  for (k = 2; k <= n; k++) {
    c = substr(p[k], 1, 1)
    out = out (c == "n" ? "\n" : c == "t" ? "\t" : "\\") substr(p[k], 2)
  }
  return out
}
# The Base64 of s, two letters a lookup (b12 holds every pair). Long texts
# (command lines, class paths run to many KiB) are cut in halves at the edge
# of a group: no part is copied more than a few times over.
function base64(s,   n, h, k, out, b0, b1) {
  n = length(s)
  if (n > 192) {
    h = int(n / 6) * 3
    return base64(substr(s, 1, h)) base64(substr(s, h + 1))
  }
  out = ""
  for (k = 1; k + 2 <= n; k += 3) {
    b1 = ord[substr(s, k + 1, 1)]
    out = out b12[ord[substr(s, k, 1)] * 16 + int(b1 / 16)] b12[(b1 % 16) * 256 + ord[substr(s, k + 2, 1)]]
  }
  if (k <= n) {
    b0 = ord[substr(s, k, 1)]
    b1 = k < n ? ord[substr(s, k + 1, 1)] : 0
    out = out b12[b0 * 16 + int(b1 / 16)] (k < n ? substr(b64, (b1 % 16) * 4 + 1, 1) : "=") "="
  }
  return out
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
  if (uid !~ /^[0-9]+$/) return "UNKNOWN"
  cmd = "getent passwd " uid " </dev/null 2>/dev/null"
  l = ""
  cmd | getline l
  close(cmd)
  split(l, f, ":")
  owner[uid] = f[3] == uid && f[1] != "" ? f[1] : "UNKNOWN"
  return owner[uid]
}
# The report of one process, with its executable path, descriptor count and
# command line from the shell; "" when the process ended meanwhile.
function describe(pid, delta, exe, fds, cmd, perCore, memTotal,   s, n, k, f, l, state, threads, parent, uid, rss, rd, wr, name, cpu, mem) {
  s = slurp(root "/proc/" pid "/status")
  if (!ok) return ""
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
  # Texts are joined, not given to sprintf, which some awks hold in a buffer
  # of a fixed size (8 KiB in mawk).
  return "{\"pid\":" pid ",\"name\":\"" esc(name) "\",\"cpu\":" sprintf("%.1f", cpu) ",\"mem\":" sprintf("%.1f", mem) \
    ",\"mem_usage\":" rss ",\"cmd_b64\":\"" base64(cmd "\n") "\",\"exe\":\"" esc(exe) "\",\"state\":\"" esc(state) \
    "\",\"threads\":" whole(threads, 0) ",\"ppid\":" whole(parent, 0) ",\"user\":\"" esc(uid == "" ? "unknown" : userName(uid)) \
    "\",\"read_bytes\":" whole(rd, 0) ",\"write_bytes\":" whole(wr, 0) ",\"fd_count\":" fds "}"
}
'
