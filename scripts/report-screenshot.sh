#!/usr/bin/env bash
# Takes docs/screenshots/report-page.png: the report that "Report..." writes
# after a short campaign on the simulator (the GUI report test's), as Debian's
# chromium renders it headless.
#   scripts/report-screenshot.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --report-screenshot
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j 6 --target app_tests
report=$(mktemp --suffix=.html)
trap 'rm -f "$report"' EXIT
QUENVAR_REPORT_COPY="$report" QT_QPA_PLATFORM=offscreen \
  build/tests/app/app_tests --gtest_filter='MonitorDlgReport.*' >/dev/null
chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=1000,1400 \
  --screenshot="$PWD/docs/screenshots/report-page.png" "file://$report" 2>/dev/null
