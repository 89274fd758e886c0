#!/usr/bin/env bash
# Installs what the build, the tests and the benchmarks need on Debian 12,
# quietly and only what is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ lld pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev
  clang-14 libclang-rt-14-dev
  xvfb xauth
  fonts-dejavu-core
  python3
  help2man man-db lintian appstream desktop-file-utils bash-completion dpkg-dev
)
# Only for the README's picture of a report (scripts/report-screenshot.sh):
# a browser that renders the page headless.
if [ "${1:-}" = "--report-screenshot" ]; then
  packages+=(chromium)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
echo "setup: installing ${missing[*]}" >&2
$sudo apt-get update -qq >/dev/null
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
