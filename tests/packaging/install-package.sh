#!/usr/bin/env bash
# Installs the package on this machine with apt-get, runs what it installed,
# and removes it again, also when a step fails. Needs root (or sudo) and a
# machine where quenvar is not installed: meant for CI's throw-away machine.
#   install-package.sh DEB VERSION LOG BUILD_DECODE PROGRAM_NAME...
# LOG is a recorded receiver log; BUILD_DECODE the build tree's quenvar-decode,
# whose summary of LOG the installed one must print too.
set -u
deb=$(realpath "$1") version=$2 log=$3 build_decode=$4
shift 4

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    sudo -n true 2>/dev/null || { echo "FAIL: installing the package needs root or sudo"; exit 1; }
    sudo=(sudo -n)
fi
if dpkg-query -W -f='${Status}' quenvar 2>/dev/null | grep -q 'ok installed'; then
    echo "FAIL: quenvar is installed on this machine already; this test would remove it"
    exit 1
fi

apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=120)
installed=0
remove() {
    [[ $installed -eq 1 ]] || return 0
    installed=0
    "${apt[@]}" remove --purge quenvar >/dev/null
}

status=0
fail() {
    echo "FAIL: $*"
    status=1
}

tmp=$(mktemp -d)
trap 'remove; rm -rf "$tmp"' EXIT
trap 'exit 1' INT TERM HUP
export HOME=$tmp XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data XDG_RUNTIME_DIR=$tmp
export QT_QPA_PLATFORM=offscreen

installed=1
"${apt[@]}" install "$deb" >"$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log"; echo "FAIL: apt-get install"; exit 1; }
[[ $(dpkg-query -W -f='${Version}' quenvar) == "$version" ]] || fail "installed version is not $version"
files=$(dpkg -L quenvar)

for program in "$@"; do
    [[ $(command -v "$program") == /usr/bin/$program ]] || fail "$program is not /usr/bin/$program"
    got=$("/usr/bin/$program" --version 2>&1)
    [[ $got == "$program $version" ]] || fail "$program --version printed \"$got\""
    page=$(man -w "$program" 2>&1)
    [[ $page == /usr/share/man/man1/$program.1.gz ]] || fail "man -w $program: $page"
    man "$program" 2>&1 | grep -q '^EXAMPLES' || fail "man $program shows no EXAMPLES"
    loaded=$(bash -c 'source /usr/share/bash-completion/bash_completion &&
        __load_completion "$1" && complete -p "$1"' _ "$program" 2>&1)
    [[ $loaded == *"-F _quenvar $program"* ]] || fail "bash-completion does not load $program's completion: $loaded"
done

expected=$("$build_decode" --summary "$log")
got=$(/usr/bin/quenvar-decode --summary "$log" 2>&1)
[[ -n $expected && $got == "$expected" ]] || fail "quenvar-decode --summary printed \"$got\", not \"$expected\""
[[ $got == "{\"bytes\":$(stat -c %s "$log"),"* ]] || fail "quenvar-decode --summary did not read all of $log: $got"

desktop=$(desktop-file-validate /usr/share/applications/quenvar.desktop 2>&1)
[[ $? -eq 0 && -z $desktop ]] || fail "desktop-file-validate: $desktop"
appstreamcli validate --no-net /usr/share/metainfo/*.metainfo.xml >/dev/null || fail "appstreamcli validate"

# The installed program finds the installed simulator and shows a fix.
if ! timeout 120 /usr/bin/quenvar --simulate --test-until-fix 90 >"$tmp/run.log" 2>&1; then
    cat "$tmp/run.log"
    fail "quenvar --simulate --test-until-fix 90"
fi

# Removing it leaves none of its files behind.
installed=0
"${apt[@]}" remove --purge quenvar >"$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log"; fail "apt-get remove"; }
dpkg-query -W -f='${Status}' quenvar 2>/dev/null | grep -q 'ok installed' && fail "quenvar is still installed"
while read -r file; do
    [[ -f $file || -L $file ]] && fail "$file is left after removal"
done <<<"$files"
exit $status
