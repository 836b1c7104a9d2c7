# Mounted file systems but tmpfs, in df order. The mount point is the rest of
# the line, so blanks in it survive; every text is escaped for JSON here.
# The awk skips df's header itself: no other process is started.
tolvex_probe_disk() {
  awk '
BEGIN { for (k = 1; k < 32; k++) ctl[sprintf("%c", k)] = sprintf("\\u%04x", k); printf "{\"fsSize\":[" }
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
NR > 1 && NF >= 6 {
  target = $0
  sub(/^[ \t]*[^ \t]+[ \t]+[^ \t]+[ \t]+[^ \t]+[ \t]+[^ \t]+[ \t]+[^ \t]+[ \t]+/, "", target)
  printf "%s{\"fs\":\"%s\",\"type\":\"%s\",\"size\":\"%s\",\"available\":\"%s\",\"percent\":\"%s\",\"mount\":\"%s\"}", sep, esc($1), esc($2), esc($3), esc($4), esc($5), esc(target)
  sep = ","
}
END { printf "]}\n" }' < <(df -x tmpfs --output=source,fstype,size,avail,pcent,target 2>/dev/null)
}
