#!/usr/bin/env bash
# Records the corpus: what real programs write to an xterm-256color terminal
# of 80x24 and of 132x43, captured with script(1) and stored as
# <program>.<columns>x<rows>.bin (vttest's menus under vttest/).
#   record.sh [name...]      names from the table at the end; none: all
# Needs script (util-linux), dialog, vttest, setterm, tput, awk and perl.
# Interactive programs get their keys only once they have drawn the screen
# that waits for them, so a recording does not depend on timing.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
sizes=(80x24 132x43)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Occurrences of a fixed string in the recording so far.
count() { grep -a -o -F -- "$1" "$raw" 2>/dev/null | wc -l; }

# Waits until the recording holds the string at least N times (default 1).
await() {
    local tries=0
    while [ "$(count "$1")" -lt "${2:-1}" ]; do
        tries=$((tries + 1))
        if [ $tries -gt 600 ]; then
            echo "record.sh: $name: no \"$1\" (x${2:-1}) after 60 s" >&2
            return 1
        fi
        sleep 0.1
    done
}

# Key feeders: each writes the keys its program reads, on standard output.
no_keys() { :; }

# dialog reads keys through curses once its box is drawn; Return picks the
# focused button. (Button labels are split by their hot-key colours.)
keys_msgbox() { await "Rotate the logs"; printf '\r'; }
keys_yesno() { await "all hosts now"; printf '\t\r'; }
keys_menu() { await "Build runner"; printf '\033[B\033[B\r'; }
keys_less() { await "#"; printf 'G'; await "(END)"; printf 'q'; }
keys_vim() { await "tcp" 2; printf ':qa!\r'; }

# vttest asks for the primary device attributes once at start; it gets the
# answer of a VT100 with advanced video, as our terminal gives. Then the menu
# item, a Return at each "Push <RETURN>", and 0 to leave at the menu.
keys_vttest() {
    local item=$1 n=0 menus=1 tries
    await $'\e[0c'
    printf '\033[?1;2c'
    await "Enter choice number"
    printf '%s\r' "$item"
    while :; do
        # Either the next screen or the menu again.
        tries=0
        until [ "$(count "Push <RETURN>")" -gt $n ] || [ "$(count "Enter choice number")" -gt $menus ]; do
            tries=$((tries + 1))
            if [ $tries -gt 600 ]; then
                echo "record.sh: $name: vttest showed nothing new after screen $n for 60 s" >&2
                return 1
            fi
            sleep 0.1
        done
        [ "$(count "Enter choice number")" -gt $menus ] && break
        n=$((n + 1))
        printf '\r'
    done
    printf '0\r'
}

# record NAME SIZE FEEDER COMMAND: runs COMMAND in a pseudo-terminal of SIZE.
record() {
    name=$1
    local size=$2 feeder=$3 cmd=$4 out
    local cols=${size%x*} rows=${size#*x}
    raw=$work/$name.$size.raw
    mkdir -p "$(dirname "$raw")"
    : >"$raw"
    out=$here/$name.$size.bin
    mkdir -p "$(dirname "$out")"
    # -E never: no echo of the fed keys; -f: the feeders see output at once.
    eval "$feeder" | script -q -f -E never -O "$raw" \
        -c "stty cols $cols rows $rows; export TERM=xterm-256color; unset COLUMNS LINES; $cmd" >/dev/null
    # Drop script's header and trailer lines; for a program that ends by
    # leaving the alternate screen, drop that last exit so its screen stays.
    perl -0777 -ne 's/\A[^\n]*\n//; s/\nScript done on [^\n]*\n\z//; s/\e\[\?1049l(?!.*\e\[\?1049l).*\z//s if /\e\[\?1049h/; print' \
        "$raw" >"$out"
    echo "$out: $(wc -c <"$out") bytes"
}

# The table: name, feeder, command (run by sh in the recorded terminal).
corpus() {
    local size=$1
    local cols=${size%x*}
    # vttest's geometry is rows x columns . columns in 132-column mode: the
    # same, as our terminal (like xterm by default) does not change its width.
    local geometry=${size#*x}x$cols.$cols
    cat <<EOF
ls|no_keys|ls --color=always -la /usr/share/doc | head -60
top|no_keys|top -b -n 1 -w $cols | head -40
tabtable|no_keys|awk -v n=\$(( (\$(tput cols) + 7) / 8 )) 'BEGIN { for (r = 1; r <= 20; r++) { for (c = 1; c <= n; c++) printf "%d\t", r * c * c; print "|" } }'
nowrap|no_keys|setterm --linewrap off; awk 'BEGIN { for (i = 0; i < 8; i++) { s = ""; for (j = 0; j < 200; j++) s = s sprintf("%c", 65 + (i + j) % 26); print i ": " s } }'; setterm --linewrap on; awk 'BEGIN { s = ""; for (j = 0; j < 200; j++) s = s j % 10; print s }'
insert|no_keys|ls -1 /usr/share/doc | head -10; awk -v w=\$(tput cols) 'BEGIN { s = ""; for (j = 0; j < w - 2; j++) s = s sprintf("%c", 97 + j % 26); print s }'; tput cup 2 4; tput smir; printf '<<inserted>>'; tput cup 10 \$((\$(tput cols) - 12)); printf 'INS'; tput rmir; printf 'over'; tput cup 14 0
reset|no_keys|ls --color=always -la /usr/share/doc | head -30; tput smir; tput setab 4; tput csr 3 8; reset; printf 'a\tb\tc\n'; ls --color=always /usr/share/doc | head -5
dialog-msgbox|keys_msgbox|dialog --colors --backtitle 'Maintenance' --title 'Notice' --msgbox '\Z1Disk\Zn /var is at \Zb91%\ZB.\nRotate the logs before the next backup.' 10 50
dialog-yesno|keys_yesno|dialog --colors --backtitle 'Maintenance' --title 'Restart' --yesno 'Restart \Z4nginx\Zn on all hosts now?' 8 44
dialog-menu|keys_menu|dialog --colors --backtitle 'Maintenance' --title 'Host' --menu 'Pick a host to open:' 15 50 6 web1 'Front end' web2 'Front end' db1 '\Z3Primary\Zn' db2 'Replica' cache 'Memory cache' ci 'Build runner'
less|keys_less|less -R /etc/services
vim|keys_vim|vim -u NONE -N -i NONE -c "set nu hlsearch" -c "syntax on" -c "/tcp" -c "normal 40j" /etc/services
vttest/menu1|keys_vttest 1|vttest $geometry
vttest/menu2|keys_vttest 2|vttest $geometry
EOF
}

for size in "${sizes[@]}"; do
    while IFS='|' read -r n feeder cmd; do
        if [ $# -eq 0 ] || printf '%s\n' "$@" | grep -qxF "$n"; then
            record "$n" "$size" "$feeder" "$cmd"
        fi
    done < <(corpus "$size")
done
