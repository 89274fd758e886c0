#!/usr/bin/env bash
# Builds the Debian package from a clean build folder (build-package/, or the
# folder given): a Release build of the programs with Debian's hardening
# flags, linked by the compiler's own linker, installed under /usr, then
# cpack. Prints the path of the package:
#   build-package/quenvar_<version>_<arch>.deb
# Further arguments go to cmake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

dir=${1:-build-package}
shift $(( $# > 0 ? 1 : 0 ))
rm -rf "$dir"

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DQUENVAR_TESTS=OFF -DQUENVAR_BENCH=OFF -DQUENVAR_LLD=OFF \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  "$@" >/dev/null
cmake --build "$dir" -j "${QUENVAR_JOBS:-$(nproc)}"
(cd "$dir" && cpack -G DEB >cpack.log 2>&1) || { cat "$dir/cpack.log" >&2; exit 1; }
ls "$PWD/$dir"/quenvar_*.deb
