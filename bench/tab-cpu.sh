#!/usr/bin/env bash
# The window's CPU with each tab shown, on the simulator, under Xvfb: the tabs
# run in turn, RUNS rounds, and the min and median of each are printed.
#
#   bench/tab-cpu.sh BUILD [RUNS] [SECONDS] [SIMULATOR ARGUMENTS...]
#   CPU=3 TABS="RawData Table" SIZE=480x272 bench/tab-cpu.sh build 5 20 --speed 50
#
# Without simulator arguments the simulator tracks four constellations on two
# bands (--gnss gps,glonass,galileo,beidou --nmea 4.11 --bands L1,L5) at
# --speed 10. SIZE is the window's size (800x480), TABS the tabs measured
# (RawData Signal Satellite Table), CPU the processor every run is pinned to.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."

build=${1:?usage: tab-cpu.sh BUILD [RUNS] [SECONDS] [SIMULATOR ARGUMENTS...]}
runs=${2:-5}
seconds=${3:-20}
shift $(($# < 3 ? $# : 3))
sim_args=("$@")
if ((${#sim_args[@]} == 0)); then
    sim_args=(--gnss gps,glonass,galileo,beidou --nmea 4.11 --bands L1,L5 --speed 10)
fi
tool=$build/bench/quenvar-tab-cpu
sim=$build/sim/quenvar-sim
for program in "$tool" "$sim"; do
    [ -x "$program" ] || { echo "$program: not built" >&2; exit 1; }
done
command -v xvfb-run >/dev/null || { echo "xvfb-run is not installed" >&2; exit 1; }
read -r -a tabs <<<"${TABS:-RawData Signal Satellite Table}"
size=${SIZE:-800x480}
pin=()
if [ -n "${CPU:-}" ]; then
    pin=(taskset -c "$CPU")
fi

declare -A got
echo "simulator: ${sim_args[*]}; window $size; $runs rounds of ${seconds} s${CPU:+, on processor $CPU}"
for ((i = 1; i <= runs; i++)); do
    line="round $i:"
    for tab in "${tabs[@]}"; do
        out=$(QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
            "${pin[@]}" "$tool" "$sim" "$tab" "$size" 5 "$seconds" "${sim_args[@]}" 2>/dev/null |
            awk '/% of a core/ { print $2 }')
        got[$tab]="${got[$tab]:-} $out"
        line="$line $tab ${out}%"
    done
    echo "$line"
done
for tab in "${tabs[@]}"; do
    # shellcheck disable=SC2086
    printf '%s\n' ${got[$tab]} | sort -g | awk -v t="$tab" '
        { v[NR] = $1 }
        END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
              printf "%-10s min %.2f %%  median %.2f %% of a core\n", t, v[1], m }'
done
