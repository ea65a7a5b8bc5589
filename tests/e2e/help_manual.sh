#!/usr/bin/env bash
# --help and the manual page name the same options: every option the help
# gives, in Russian and in English, has its entry in the manual's OPTIONS,
# and every entry there is in the help. W is the manual's form (1: Windows).
# Usage: help_manual.sh PAGE W PROGRAM [ARGS...]    Exit 77 when groff is missing.
set -uo pipefail
page=$1 form=$2
shift 2
export LC_ALL=C.UTF-8
command -v groff >/dev/null || { echo "SKIP: groff is not installed"; exit 77; }

# The options an entry of OPTIONS starts with: its tag, the page's first indent.
manual=$(timeout 30 groff -k -man -Tutf8 -rW"$form" "$page" 2>/dev/null | sed 's/.\x08//g' |
    sed -n '/^OPTIONS$/,/^[A-Z][A-Z ]*$/p' | grep -E '^ {7}--' | grep -oE -- '--[a-z][a-z-]*' | sort -u)
[ -n "$manual" ] || { echo "FAIL: no option found in the manual's OPTIONS"; exit 1; }

failed=0
for language in ru_RU.UTF-8 en_US.UTF-8; do
    text=$(LC_ALL= LC_MESSAGES= LANG=$language "$@" --help 2>&1 | tr -d '\r')
    status=$?
    [ $status -eq 0 ] || { echo "FAIL: --help ($language) ended with status $status"; failed=1; continue; }
    help=$(grep -oE -- '--[a-z][a-z-]*' <<<"$text" | sort -u)
    for option in $(comm -23 <(echo "$help") <(echo "$manual")); do
        echo "FAIL: --help ($language) gives $option, which the manual's OPTIONS lacks"
        failed=1
    done
    for option in $(comm -13 <(echo "$help") <(echo "$manual")); do
        echo "FAIL: the manual's OPTIONS has $option, which --help ($language) does not give"
        failed=1
    done
done
[ $failed -eq 0 ] && echo "--help and the manual name the same options:" $manual
exit $failed
