# The periodic probes of one session, run one after the other by this one
# shell, whose functions the other probe files define. The session writes a
# token of its own first, then one request a line: "<sequence> <probe>".
# Each answer ends with a line feed and the line "<token> <sequence>". The
# token reaches this shell through its input only, where no other process
# reads it, so nothing a report quotes (a process or mount name) can end an
# answer early. Each probe reads nothing of that input.
exec 2>/dev/null
export LC_ALL=C
IFS= read -r tolvex_probe_token || exit 0
while IFS=' ' read -r tolvex_probe_seq tolvex_probe_name; do
  case $tolvex_probe_name in
  network | cpu_begin | cpu | memory | disk | top_begin | top) "tolvex_probe_$tolvex_probe_name" < /dev/null ;;
  esac
  printf '\n%s %s\n' "$tolvex_probe_token" "$tolvex_probe_seq"
done
