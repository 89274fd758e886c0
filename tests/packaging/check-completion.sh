#!/usr/bin/env bash
# bash completion of the programs' options and values, as bash would ask for
# it: the line is split into words at blanks and at "=" (a word break), and
# the completion must hand back what replaces the last word.
#   check-completion.sh COMPLETION_FILE QUENVAR QUENVAR_SIM QUENVAR_DECODE
set -u
completion=$1 quenvar=$2 sim=$3 decode=$4

# shellcheck source=/dev/null
source /usr/share/bash-completion/bash_completion || exit 1
# shellcheck source=/dev/null
source "$completion" || exit 1

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/dev" "$tmp/logs"
touch "$tmp/dev/ttyFAKE0" "$tmp/dev/ttyFAKE1" "$tmp/logs/a.log" "$tmp/logs/b.nmea"

# The replies for the line typed so far, one a line, sorted.
complete_line() {
    local line=$1 word
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMP_WORDS=()
    for word in $line; do
        while [[ $word == *=* ]]; do
            [[ -n ${word%%=*} ]] && COMP_WORDS+=("${word%%=*}")
            COMP_WORDS+=("=")
            word=${word#*=}
        done
        [[ -n $word ]] && COMP_WORDS+=("$word")
    done
    [[ $line == *" " || $line == *= ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    local cword=$COMP_CWORD
    _quenvar "${COMP_WORDS[0]}" "${COMP_WORDS[cword]}" "${COMP_WORDS[cword - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort
}

status=0
check() {
    local line=$1 expected
    expected=$(printf '%s\n' "${@:2}" | sort)
    local got
    got=$(complete_line "$line")
    if [[ $got != "$expected" ]]; then
        echo "FAIL: \"$line\": got [${got//$'\n'/ }], expected [${expected//$'\n'/ }]"
        status=1
    fi
}

check "$quenvar --po" --port
check "$quenvar --sim" --sim-option --simulate
check "$quenvar --ver" --version
check "$sim --rep" --replay
check "$sim --verb" --verbose
check "$decode --su" --summary
check "$quenvar --port COM42" COM42=
check "$quenvar --port COM3=$tmp/dev/tty" "$tmp/dev/ttyFAKE0" "$tmp/dev/ttyFAKE1"
check "$quenvar --port COM3=$tmp/d" "$tmp/dev/"
check "$quenvar --port=COM3=$tmp/dev/ttyFAKE1" "$tmp/dev/ttyFAKE1"
check "$quenvar --port COM3=/dev/null --port COM4=$tmp/dev/ttyFAKE0" "$tmp/dev/ttyFAKE0"
check "$sim --start c" cold
check "$sim --start " cold factory hot warm
check "$quenvar --receiver u" ublox
check "$quenvar --receiver " auto mtk sirf ublox
check "$sim --family m" mtk
check "$sim --protocol " both nmea ubx
check "$sim --nmea 4.1" 4.10 4.11
check "$sim --replay $tmp/logs/a" "$tmp/logs/a.log"
check "$sim --output $tmp/logs/b" "$tmp/logs/b.nmea"
check "$decode $tmp/logs/b" "$tmp/logs/b.nmea"
check "$decode --chunk 64 $tmp/logs/" "$tmp/logs/a.log" "$tmp/logs/b.nmea"
check "$sim --speed " ""
check "$quenvar $tmp/logs/" ""

# For an empty PATH, the serial devices the port list would look at: USB and
# Bluetooth ones, and only the ttyS* with a UART behind them, in number order.
mkdir -p "$tmp/fake/dev" "$tmp/fake/sys"
for name in ttyUSB10 ttyUSB2 ttyACM0 rfcomm0 ttyS0 ttyS1 ttyS2 ttyS11 tty1 ttyprintk ttyUSBx; do
    touch "$tmp/fake/dev/$name"
done
for uart in ttyS0:4 ttyS1:0 ttyS11:4; do
    mkdir -p "$tmp/fake/sys/${uart%%:*}"
    echo "${uart#*:}" >"$tmp/fake/sys/${uart%%:*}/type"
done
expected=$(printf "$tmp/fake/dev/%s\n" ttyUSB2 ttyUSB10 ttyACM0 rfcomm0 ttyS0 ttyS11)
got=$(_quenvar_serial_devices "$tmp/fake/dev" "$tmp/fake/sys")
[[ $got == "$expected" ]] ||
    { echo "FAIL: serial devices [${got//$'\n'/ }], expected [${expected//$'\n'/ }]"; status=1; }

# COM1= to COM99=, each once, for a bare --port.
ports=$(complete_line "$quenvar --port ")
[[ $(wc -l <<<"$ports") -eq 99 && $(sort -u <<<"$ports" | grep -c '^COM[1-9][0-9]\?=$') -eq 99 ]] ||
    { echo "FAIL: --port offers [${ports//$'\n'/ }]"; status=1; }
exit $status
