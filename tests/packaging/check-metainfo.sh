#!/usr/bin/env bash
# The AppStream metadata: valid, launches the desktop entry the package
# installs, provides every program, and shows screenshots that exist in
# docs/screenshots/.
#   check-metainfo.sh METAINFO SOURCE_DIR PROGRAM_NAME...
set -u
metainfo=$1 source=$2
shift 2
status=0
fail() {
    echo "FAIL: $*"
    status=1
}
appstreamcli validate --no-net --explain "$metainfo" || fail "appstreamcli validate"
desktop=$(sed -nE 's|.*<launchable type="desktop-id">(.*)</launchable>.*|\1|p' "$metainfo")
[[ -n $desktop && -f $source/res/$desktop ]] || fail "launchable \"$desktop\" is not res/$desktop"
for program in "$@"; do
    grep -q "<binary>$program</binary>" "$metainfo" || fail "$program is not in <provides>"
done
shots=$(sed -nE 's|.*<image>.*/([^/<]+)</image>.*|\1|p' "$metainfo")
[[ -n $shots ]] || fail "no screenshots"
for shot in $shots; do
    [[ -f $source/docs/screenshots/$shot ]] || fail "screenshot $shot is not in docs/screenshots/"
done
exit $status
