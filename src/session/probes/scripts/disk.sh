# Mounted file systems but tmpfs, in df order. The mount point is the rest of
# the line, so blanks in it survive; every text is escaped for JSON here.
# The shell's awk runs df and skips its header: df is the one process started.
tolvex_probe_disk() {
  tolvex_awk_ask disk
}
# The awk's part: diskReport().
tolvex_awk_disk='
function diskReport(   cmd, l, n, f, target, out, sep) {
  # exec: the shell that runs the line becomes df.
  cmd = "exec df -x tmpfs --output=source,fstype,size,avail,pcent,target </dev/null 2>/dev/null"
  out = "{\"fsSize\":["
  sep = ""
  n = 0
  while ((cmd | getline l) > 0) {
    if (++n == 1 || split(l, f, " ") < 6) continue
    target = l
    sub(/^[ \t]*[^ \t]+[ \t]+[^ \t]+[ \t]+[^ \t]+[ \t]+[^ \t]+[ \t]+[^ \t]+[ \t]+/, "", target)
    # Joined, not given to sprintf, which some awks hold in a buffer of a fixed size.
    out = out sep "{\"fs\":\"" esc(f[1]) "\",\"type\":\"" esc(f[2]) "\",\"size\":\"" esc(f[3]) "\",\"available\":\"" esc(f[4]) \
      "\",\"percent\":\"" esc(f[5]) "\",\"mount\":\"" esc(target) "\"}"
    sep = ","
  }
  close(cmd)
  return out "]}\n"
}
'
