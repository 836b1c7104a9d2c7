# Mounted file systems but tmpfs, in df order. The mount point is the rest of
# the line, so blanks in it survive; every text is escaped for JSON here.
# df is looked up along PATH once per shell (again only while it is not
# found, or gone) and started by this shell itself: the one process a report starts.
# Its lines go to the awk each behind "d ", so no line of it can pass for a
# request; the awk skips the header.
tolvex_probe_disk() {
  local -a tolvex_disk_lines=()
  [ -x "${tolvex_disk_df-}" ] || tolvex_disk_df=
  if [ -z "$tolvex_disk_df" ] && hash df 2>/dev/null; then
    tolvex_disk_df=${BASH_CMDS[df]-}
  fi
  if [ -n "$tolvex_disk_df" ]; then
    mapfile -t tolvex_disk_lines < <("$tolvex_disk_df" -x tmpfs --output=source,fstype,size,avail,pcent,target </dev/null 2>/dev/null)
  fi
  if ((${#tolvex_disk_lines[@]})); then
    printf 'd %s\n' "${tolvex_disk_lines[@]}" >&"$tolvex_awk_in" || exit 1
  fi
  tolvex_awk_ask disk
}
# The awk's part: diskLine(line), which keeps a line of df, and diskReport(),
# the report of the lines kept since the last one.
tolvex_awk_disk='
function diskLine(l) { diskLines[++diskCount] = l }
function diskReport(   k, l, f, target, out, sep) {
  out = "{\"fsSize\":["
  sep = ""
  for (k = 2; k <= diskCount; k++) {
    l = diskLines[k]
    if (split(l, f, " ") < 6) continue
    target = l
    sub(/^[ \t]*[^ \t]+[ \t]+[^ \t]+[ \t]+[^ \t]+[ \t]+[^ \t]+[ \t]+[^ \t]+[ \t]+/, "", target)
    # Joined, not given to sprintf, which some awks hold in a buffer of a fixed size.
    out = out sep "{\"fs\":\"" esc(f[1]) "\",\"type\":\"" esc(f[2]) "\",\"size\":\"" esc(f[3]) "\",\"available\":\"" esc(f[4]) \
      "\",\"percent\":\"" esc(f[5]) "\",\"mount\":\"" esc(target) "\"}"
    sep = ","
  }
  split("", diskLines)
  diskCount = 0
  return out "]}\n"
}
'
