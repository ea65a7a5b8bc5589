#!/bin/sh
# A text as Notepad reads it best: UTF-8 with a byte-order mark, CRLF lines;
# the manual page as text, in its Windows form (register W), when the input
# is docs/vormix1.1 (a *.1 file).
# Usage: windows_text.sh IN OUT
set -eu
in=$1 out=$2
{
    printf '\357\273\277'
    case $in in
        *.1) { echo '.nr W 1'; cat "$in"; } | LC_ALL=C.UTF-8 MANWIDTH=80 man -l - 2>/dev/null | col -bx ;;
        *) cat "$in" ;;
    esac | sed 's/$/\r/'
} >"$out.part"
mv "$out.part" "$out"
