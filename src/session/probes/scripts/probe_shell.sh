# The periodic probes of one session, run one after the other by this one
# shell, whose functions the other probe files define. The session writes a
# token of its own first, then one request a line: "<sequence> <probe>".
# Each answer ends with a line feed and the line "<token> <sequence>". The
# token reaches this shell through its input only, where no other process
# reads it, so nothing a report quotes (a process or mount name) can end an
# answer early. Each probe reads nothing of that input.
#
# What wants awk (hundreds of /proc files a run, escaping, Base64, decimals)
# goes to one awk that lives as long as this shell, so no probe starts one.
# The shell writes it a request a line; the awk prints the report, if any,
# straight to the channel in one piece, then answers on its error output with
# a line "=<answer>", which the shell waits for before it writes the end line.
exec 2>/dev/null
export LC_ALL=C
# Shared by the awk's parts: a text escaped for a JSON string.
tolvex_awk_common='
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
'
tolvex_awk_loop='
BEGIN {
  root = ENVIRON["TOLVEX_PROBE_ROOT"]
  for (k = 1; k < 32; k++) ctl[sprintf("%c", k)] = sprintf("\\u%04x", k)
  for (k = 1; k < 256; k++) ord[sprintf("%c", k)] = k
  b64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
  for (k = 0; k < 4096; k++) b12[k] = substr(b64, int(k / 64) + 1, 1) substr(b64, k % 64 + 1, 1)
  while ((getline request) > 0) {
    # A line of df for the next disk report: kept, not answered.
    if (substr(request, 1, 2) == "d ") { diskLine(substr(request, 3)); continue }
    report = ""
    answer = ""
    if (request ~ /^top_print(\t|$)/) { split(request, words, "\t"); report = topReport(words) }
    else {
      count = split(request, words, " ")
      if (words[1] == "cpu_begin") cpuBegin(words[2])
      else if (words[1] == "cpu") report = cpuReport()
      else if (words[1] == "disk") report = diskReport()
      else if (words[1] == "top_begin") topBegin(words, count)
      else if (words[1] == "top") answer = topEnd(words, count)
      else if (words[1] == "top_asked") answer = topAsked(words, count)
    }
    if (report != "") { printf "%s", report; fflush() }
    printf "=%s\n", answer > "/dev/stderr"
    fflush("/dev/stderr")
  }
}
'
# Starts the awk. mawk waits for a whole buffer of input unless told to read
# a line at a time, which also makes it write at once: each report is one
# printf for that.
tolvex_awk_start() {
  local -a tolvex_awk_run=(awk)
  type -P mawk >/dev/null && tolvex_awk_run=(mawk -W interactive)
  exec {tolvex_awk_channel}>&1
  coproc tolvex_awk_co {
    exec "${tolvex_awk_run[@]}" "$tolvex_awk_common$tolvex_awk_cpu$tolvex_awk_disk$tolvex_awk_top$tolvex_awk_loop" \
      2>&1 >&"$tolvex_awk_channel"
  }
  tolvex_awk_in=${tolvex_awk_co[1]} tolvex_awk_out=${tolvex_awk_co[0]}
}
# Sends the request $1 to the awk and waits for its answer, which lands in
# tolvex_awk_answer. A shell whose awk is gone ends: the session opens another.
tolvex_awk_ask() {
  printf '%s\n' "$1" >&"$tolvex_awk_in" || exit 1
  # Only an answer starts with "=": anything else is a message of the awk's own.
  while IFS= read -r -u "$tolvex_awk_out" tolvex_awk_answer; do
    if [[ $tolvex_awk_answer == =* ]]; then
      tolvex_awk_answer=${tolvex_awk_answer#=}
      return 0
    fi
  done
  exit 1
}
IFS= read -r tolvex_probe_token || exit 0
tolvex_awk_start
while IFS=' ' read -r tolvex_probe_seq tolvex_probe_name; do
  case $tolvex_probe_name in
  network | cpu_begin | cpu | memory | disk | top_begin | top) "tolvex_probe_$tolvex_probe_name" < /dev/null ;;
  esac
  printf '\n%s %s\n' "$tolvex_probe_token" "$tolvex_probe_seq"
done
