#!/usr/bin/env bash
# The Debian package: named quenvar_<version>_<arch>.deb, with dependencies
# found from the linked libraries, every file it should carry, and no lintian
# errors (its warnings and notes are printed).
#   lint-package.sh DEB VERSION PROGRAM_NAME...
set -u
deb=$1 version=$2
shift 2
status=0
fail() {
    echo "FAIL: $*"
    status=1
}
[[ -f $deb ]] || { echo "FAIL: $deb is missing"; exit 1; }

arch=$(dpkg --print-architecture)
[[ $(basename "$deb") == "quenvar_${version}_${arch}.deb" ]] || fail "$deb is not quenvar_${version}_${arch}.deb"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "the package's version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
names=$(tr ',' '\n' <<<"$depends" | awk '{ print $1 }')
for library in libc6 libstdc++6 libqt6widgets6; do
    grep -qxF "$library" <<<"$names" || fail "Depends lacks $library: $depends"
done

contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|')
expected=(
    /usr/share/applications/quenvar.desktop
    /usr/share/icons/hicolor/scalable/apps/quenvar.svg
    /usr/share/icons/hicolor/128x128/apps/quenvar.png
    /usr/share/doc/quenvar/README.md
    /usr/share/doc/quenvar/LICENSE
    /usr/share/doc/quenvar/copyright
    /usr/share/doc/quenvar/changelog.gz
)
for program in "$@"; do
    expected+=(/usr/bin/"$program" /usr/share/man/man1/"$program".1.gz
        /usr/share/bash-completion/completions/"$program")
done
for file in "${expected[@]}"; do
    grep -qxF "$file" <<<"$contents" || fail "the package lacks $file"
done
grep -qE '^/usr/share/metainfo/.+\.metainfo\.xml$' <<<"$contents" || fail "the package lacks its metainfo"

lintian --fail-on error --display-info --pedantic "$deb" 2>&1 | grep -v '^running with root privileges'
case ${PIPESTATUS[0]} in
    0) ;;
    2) fail "lintian reports errors" ;;
    *) fail "lintian did not run" ;;
esac
exit $status
