#!/usr/bin/env bash
# Installs what is missing, builds the program into build/ and runs it with the
# receiver simulator on a pseudo-terminal. Further arguments go to quenvar,
# for example: scripts/run.sh --port COM7=/dev/ttyUSB0
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target quenvar quenvar-sim
exec build/app/quenvar --simulate "$@"
