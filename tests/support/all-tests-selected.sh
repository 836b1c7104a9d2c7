#!/usr/bin/env bash
# Every test case in a layer's test executable is run by some CTest entry:
# a suite that no entry's filter names would otherwise never run.
# Usage: all-tests-selected.sh <build dir> <test executable>...
set -euo pipefail
build=$1; shift
list() { "$@" --gtest_list_tests 2>/dev/null | awk '/^[^ ]/{s=$1} /^  /{print s $1}'; }

selected=$(mktemp); all=$(mktemp)
trap 'rm -f "$selected" "$all"' EXIT
cd "$build"
commands=$(ctest -N -V 2>/dev/null | grep -oP '^\d+: Test command: \K.*--gtest_filter=.*' | tr -d '"')
for exe in "$@"; do
  # The entries' filters are lists of positive patterns: their union is one filter.
  union=$(echo "$commands" | awk -v e="$exe" '$1 == e { sub(/^--gtest_filter=/, "", $2); print $2 }' | paste -sd:)
  [ -n "$union" ] && list "$exe" "--gtest_filter=$union" | sed "s|^|$(basename "$exe") |"
  list "$exe" | sed "s|^|$(basename "$exe") |" >> "$all"
done | sort -u > "$selected"
sort -u -o "$all" "$all"
[ -s "$all" ] || { echo "no tests listed"; exit 1; }
missing=$(comm -13 "$selected" "$all")
if [ -n "$missing" ]; then
  echo "Tests no CTest entry runs:"; echo "$missing"; exit 1
fi
echo "$(wc -l < "$all") tests, each run by a CTest entry"
