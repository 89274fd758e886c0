#!/usr/bin/env bash
# The manual page of each program: made, renders without groff warnings,
# has the added sections, names every option of the program's --help and
# every other program of the package under SEE ALSO, and carries the build's
# version.
#   check-manpages.sh MANDIR VERSION PROGRAM...
set -u
mandir=$1 version=$2
shift 2
status=0
fail() {
    echo "FAIL: $*"
    status=1
}
export MANWIDTH=80 LC_ALL=C.UTF-8
for program in "$@"; do
    name=$(basename "$program")
    page=$mandir/$name.1.gz
    if [[ ! -f $page ]]; then
        fail "$page is missing"
        continue
    fi
    warnings=$(man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "$name(1) renders with warnings: $warnings"
    text=$(man -l "$page" 2>/dev/null)
    for section in NAME SYNOPSIS DESCRIPTION FILES EXAMPLES "SEE ALSO"; do
        grep -q "^$section\$" <<<"$text" || fail "$name(1) has no $section section"
    done
    grep -q "^       $name - " <<<"$text" || fail "$name(1) has no NAME line for $name"
    zcat "$page" | grep -qF "\"$name $version\"" || fail "$name(1) is not of version $version"
    # SEE ALSO names every other program of the package.
    see_also=$(sed -n '/^SEE ALSO$/,/^[A-Z]/p' <<<"$text")
    for other in "$@"; do
        other=$(basename "$other")
        [[ $other == "$name" ]] && continue
        grep -qE "(^|[^-[:alnum:]])$other\(1\)" <<<"$see_also" ||
            fail "$name(1) does not name $other(1) under SEE ALSO"
    done
    # Each option of --help (lines beginning "  --option") is in the page.
    while read -r option; do
        grep -qe "$option" <<<"$text" || fail "$name(1) does not name $option"
    done < <("$program" --help | sed -nE 's/^ +(--[a-z][-a-z]*).*/\1/p')
done
exit $status
