#!/usr/bin/env bash
# Whole-process comparison of `quenvar-decode --summary` with gpsd's
# `gpsdecode` on the same file: the two are run alternately, RUNS times each,
# and the wall time and peak resident memory of every run are printed, then the
# medians and the speed ratio.
#
#   bench/compare-gpsdecode.sh build/tools/quenvar-decode /tmp/nmea-64m.txt 5
#
# The benchmark file is built from testdata/corpus/ as its README says.
set -euo pipefail

decode=${1:?usage: compare-gpsdecode.sh QUENVAR_DECODE FILE [RUNS]}
file=${2:?usage: compare-gpsdecode.sh QUENVAR_DECODE FILE [RUNS]}
runs=${3:-5}
command -v gpsdecode >/dev/null || { echo "gpsdecode not found (Debian gpsd-clients)" >&2; exit 1; }
[ -x "$decode" ] || { echo "$decode: not executable" >&2; exit 1; }
[ -r "$file" ] || { echo "$file: not readable" >&2; exit 1; }

measures=$(mktemp)
trap 'rm -f "$measures"' EXIT

# Runs one command with the file on standard input; prints "wall-seconds
# peak-kilobytes cpu-seconds" (cpu: user + system).
run() {
    local start end
    start=$(date +%s.%N)
    /usr/bin/time -f "%M %U %S" -o "$measures" "$@" <"$file" >/dev/null
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" '{ printf "%.4f %d %.2f\n", e - s, $1, $2 + $3 }' "$measures"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

ours=()
theirs=()
echo "file: $file ($(stat -c %s "$file") bytes), $runs runs each, alternating"
for ((i = 1; i <= runs; i++)); do
    q=$(run "$decode" --summary)
    g=$(run gpsdecode)
    ours+=("$q")
    theirs+=("$g")
    printf 'run %d: quenvar-decode %.3f s (cpu %.2f s) %d KB | gpsdecode %.3f s (cpu %.2f s) %d KB\n' \
        "$i" $(echo $q | awk '{ print $1, $3, $2 }') $(echo $g | awk '{ print $1, $3, $2 }')
done

q_time=$(printf '%s\n' "${ours[@]}" | awk '{ print $1 }' | median)
g_time=$(printf '%s\n' "${theirs[@]}" | awk '{ print $1 }' | median)
q_cpu=$(printf '%s\n' "${ours[@]}" | awk '{ print $3 }' | median)
g_cpu=$(printf '%s\n' "${theirs[@]}" | awk '{ print $3 }' | median)
q_mem=$(printf '%s\n' "${ours[@]}" | awk '{ print $2 }' | sort -n | tail -1)
g_mem=$(printf '%s\n' "${theirs[@]}" | awk '{ print $2 }' | sort -n | tail -1)
printf 'median: quenvar-decode %.3f s, gpsdecode %.3f s, ratio %.1fx\n' "$q_time" "$g_time" \
    "$(awk -v g="$g_time" -v q="$q_time" 'BEGIN { print g / q }')"
printf 'median cpu: quenvar-decode %.2f s, gpsdecode %.2f s\n' "$q_cpu" "$g_cpu"
printf 'peak RSS: quenvar-decode %d KB, gpsdecode %d KB\n' "$q_mem" "$g_mem"
