#!/usr/bin/env bash
# Takes the screenshots docs/screenshots/gnss-<tab>-WIDTHxHEIGHT.png: every tab
# with the simulator tracking GPS, GLONASS, Galileo and BeiDou on two bands.
#   scripts/screenshots.sh [WIDTHxHEIGHT]
# The build runs QUENVAR_JOBS jobs at once (default: one per processor).
set -euo pipefail
cd "$(dirname "$0")/.."
size=${1:-800x480}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${QUENVAR_JOBS:-$(nproc)}" --target quenvar-screenshots
QT_QPA_PLATFORM=offscreen build/scripts/screenshots/quenvar-screenshots \
  build/sim/quenvar-sim docs/screenshots/gnss- "$size" 8 \
  --seed 5 --gnss gps,glonass,galileo,beidou --nmea 4.11 --bands L1,L5
