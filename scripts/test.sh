#!/usr/bin/env bash
# Builds and runs the tests.
#   scripts/test.sh          the whole suite, plain build (build/)
#   scripts/test.sh asan     the whole suite under AddressSanitizer + UBSan (build-asan/)
#   scripts/test.sh tsan     the threaded tests (ring, serial link) under ThreadSanitizer (build-tsan/)
#   scripts/test.sh fuzz     the fuzz targets, built with clang and run for a bounded time (build-fuzz/)
#   scripts/test.sh package  the Debian package (scripts/package.sh, build-package/): lintian, then
#                            installs it on this machine, runs it and removes it (root; for CI)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

mode=${1:-plain}
jobs=$(nproc)
# The tests spend most of their time waiting on the simulator, pseudo-terminals
# and child programs (the processors are two-thirds idle at one test per
# processor): two at a time per processor.
test_jobs=$((2 * jobs))
export QT_QPA_PLATFORM=offscreen

case "$mode" in
  plain)
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENVAR_LINE_TABLES=ON >/dev/null
    cmake --build build -j "$jobs"
    ctest --test-dir build --output-on-failure -j "$test_jobs" --timeout 300
    ;;
  asan)
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUENVAR_BENCH=OFF -DQUENVAR_LINE_TABLES=ON \
      -DQUENVAR_SANITIZE=address,undefined >/dev/null
    cmake --build build-asan -j "$jobs"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
      ctest --test-dir build-asan --output-on-failure -j "$test_jobs" --timeout 600 -LE no-sanitizer
    ;;
  tsan)
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENVAR_GUI=OFF -DQUENVAR_LINE_TABLES=ON \
      -DQUENVAR_BENCH=OFF -DQUENVAR_SANITIZE=thread >/dev/null
    cmake --build build-tsan -j "$jobs"
    TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$test_jobs" \
      --timeout 600 -L threads
    ;;
  fuzz)
    CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DQUENVAR_GUI=OFF -DQUENVAR_BENCH=OFF -DQUENVAR_FUZZ=ON -DQUENVAR_LINE_TABLES=ON \
      -DQUENVAR_SANITIZE=address,undefined >/dev/null
    cmake --build build-fuzz -j "$jobs" --target PipelineFuzz UbxFuzz ScannerFuzz
    ctest --test-dir build-fuzz --output-on-failure -j "$jobs" --timeout 900 -L fuzz
    ;;
  package)
    QUENVAR_JOBS=$jobs scripts/package.sh build-package -DQUENVAR_PACKAGE_TESTS=ON >/dev/null
    ctest --test-dir build-package --output-on-failure --timeout 600 -L package
    ;;
  *)
    echo "usage: scripts/test.sh [plain|asan|tsan|fuzz|package]" >&2
    exit 2
    ;;
esac
