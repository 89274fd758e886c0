#!/usr/bin/env bash
# Whole-process decoding speed: builds the 64 MiB benchmark file from the
# throughput corpus (testdata/corpus/README.md), then runs, in turn and RUNS
# times each, `quenvar-decode --summary` on it, a loop that only checks each
# line's checksum (quenvar-checksum-loop, the limit a decoder approaches), and
# prints the median wall times, the speeds and the ratio. Then the same for UBX: a 64 MiB file of the binary
# parts of the UBX logs (testdata/ubx/, without their '#' lines at the top),
# repeated, decoded with `quenvar-decode --summary`, beside the NMEA file's
# speed.
#
#   bench/decode-speed.sh build [RUNS] [FILE]
#   CPU=3 bench/decode-speed.sh build [RUNS] [FILE]   every run on processor 3
#
# BUILD is the build folder (with tools/quenvar-decode and
# bench/quenvar-checksum-loop); FILE defaults to /tmp/nmea-64m.txt and is made
# when missing, as UBX_FILE (default /tmp/ubx-64m.bin) is.
set -euo pipefail
export LC_ALL=C  # the clock's and awk's decimal point
cd "$(dirname "$0")/.."

build=${1:?usage: decode-speed.sh BUILD [RUNS] [FILE]}
runs=${2:-5}
file=${3:-/tmp/nmea-64m.txt}
decode=$build/tools/quenvar-decode
loop=$build/bench/quenvar-checksum-loop
for program in "$decode" "$loop"; do
    [ -x "$program" ] || { echo "$program: not built" >&2; exit 1; }
done

if [ ! -s "$file" ]; then
    python3 -c "import sys;b=open(sys.argv[1],'rb').read();n=64<<20;o=b*(n//len(b))+b[:n%len(b)];o=o[:o.rfind(b'\n')+1];open(sys.argv[2],'wb').write(o)" \
        testdata/corpus/gpsd-nmea-lines.txt "$file"
fi
bytes=$(stat -c %s "$file")

# On a busy machine runs pinned to one processor vary far less.
pin=()
if [ -n "${CPU:-}" ]; then
    command -v taskset >/dev/null || { echo "CPU given, but taskset is not installed" >&2; exit 1; }
    pin=(taskset -c "$CPU")
fi

# Wall seconds of one run, its output thrown away; the clock is the shell's
# own, so that no process started to read it is counted.
seconds() {
    local start end
    start=$EPOCHREALTIME
    "${pin[@]}" "$@" >/dev/null
    end=$EPOCHREALTIME
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f\n", e - s }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

q=() l=()
echo "file: $file ($bytes bytes), $runs runs each, in turn${CPU:+, on processor $CPU}"
for ((i = 1; i <= runs; i++)); do
    q+=("$(seconds "$decode" --summary "$file")")
    l+=("$(seconds "$loop" "$file")")
    line="run $i: quenvar-decode ${q[-1]} s | checksum loop ${l[-1]} s"
    echo "$line"
done

speed() { awk -v b="$bytes" -v t="$1" 'BEGIN { printf "%.0f MB/s", b / t / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", b / a }'; }
qm=$(printf '%s\n' "${q[@]}" | median)
lm=$(printf '%s\n' "${l[@]}" | median)
echo "median quenvar-decode --summary: $qm s, $(speed "$qm")"
echo "median checksum loop:            $lm s, $(speed "$lm"); quenvar-decode runs at $(ratio "$qm" "$lm") of its speed"

ubx=${UBX_FILE:-/tmp/ubx-64m.bin}
if [ ! -s "$ubx" ]; then
    python3 - "$ubx" testdata/ubx/*.log <<'PY'
import sys
parts = []
for path in sys.argv[2:]:
    b = open(path, 'rb').read()
    while b.startswith(b'#'):  # the recorder's comments, not the receiver's
        b = b[b.index(b'\n') + 1:]
    parts.append(b)
one = b''.join(parts)
n = 64 << 20
open(sys.argv[1], 'wb').write(one * (n // len(one)))
PY
fi
ubytes=$(stat -c %s "$ubx")
u=()
echo "UBX file: $ubx ($ubytes bytes), $runs runs"
for ((i = 1; i <= runs; i++)); do
    u+=("$(seconds "$decode" --summary "$ubx")")
    echo "run $i: quenvar-decode ${u[-1]} s"
done
um=$(printf '%s\n' "${u[@]}" | median)
echo "median quenvar-decode --summary on UBX: $um s, $(awk -v b="$ubytes" -v t="$um" 'BEGIN { printf "%.0f MB/s", b / t / 1e6 }'); NMEA: $(speed "$qm")"
