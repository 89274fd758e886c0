#!/usr/bin/env bash
# Every program prints "<name> <version>" with --version, the one version of
# the build (the package's version).
#   check-versions.sh VERSION PROGRAM...
set -u
version=$1
shift
status=0
for program in "$@"; do
    name=$(basename "$program")
    got=$("$program" --version 2>&1)
    if [[ $got != "$name $version" ]]; then
        echo "FAIL: $name --version printed \"$got\", not \"$name $version\""
        status=1
    fi
done
exit $status
