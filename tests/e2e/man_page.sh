#!/usr/bin/env bash
# The manual page renders without a single warning from groff, holds every
# section a reader looks for, and man(1) shows it from the file.
# Usage: man_page.sh PAGE        Exit 77 (skipped) when groff is missing.
set -uo pipefail
page=$1
# man picks its output's character set by the locale: the Russian texts need UTF-8.
export LC_ALL=C.UTF-8
command -v groff >/dev/null || { echo "SKIP: groff is not installed"; exit 77; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# -k reads the UTF-8 of the Russian texts; -ww turns every warning on.
timeout 30 groff -k -man -Tutf8 -ww "$page" >"$out/page.txt" 2>"$out/warnings.txt"
status=$?
if [ $status -ne 0 ] || [ -s "$out/warnings.txt" ]; then
    echo "groff failed (status $status) or warned:"
    cat "$out/warnings.txt"
    exit 1
fi
sed 's/.\x08//g' "$out/page.txt" >"$out/plain.txt" # overstrike bold and underline away
tr -s ' \n' '  ' <"$out/plain.txt" >"$out/flowing.txt" # filling and line breaks away

failed=0
for section in NAME SYNOPSIS DESCRIPTION KEYS "IN A TERMINAL" COLUMNS "FILE FORMAT" "SAFE SAVE" "EXIT STATUS" ENVIRONMENT FILES; do
    grep -qx "$section" "$out/plain.txt" || { echo "missing section: $section"; failed=1; }
done
# Texts the user types or reads, as they must appear on the page.
for text in "vormix1 file" "ЗАКОНЧИТЬ РЕДАКТИРОВАНИЕ ? (Д/Н)" "ИСХОДНЫЕ ДАННЫЕ" "ГРАНИЧНЫЕ УСЛОВИЯ" \
            "ПАРАМЕТРЫ ПЕЧАТИ" "УСЛОВИЯ РАСЧЕТА" "Новый файл:" "Файл не записан:" "file.bak" \
            "PgUp, PgDn" "Home, End" "Tab, Shift+Tab" "Ctrl+V, Shift+Insert" \
            "Ctrl+C, Ctrl+Insert" "255"; do
    grep -qF -- "$text" "$out/flowing.txt" || { echo "missing text: $text"; failed=1; }
done

if command -v man >/dev/null; then
    MANWIDTH=80 timeout 30 man --warnings -l "$page" >"$out/man.txt" 2>"$out/man-warnings.txt" </dev/null
    status=$?
    if [ $status -ne 0 ] || [ -s "$out/man-warnings.txt" ] || ! grep -q "EXIT STATUS" "$out/man.txt"; then
        echo "man -l failed (status $status):"
        cat "$out/man-warnings.txt"
        failed=1
    fi
else
    echo "note: man is not installed; rendered with groff only"
fi
[ $failed -eq 0 ] && echo "manual page renders cleanly"
exit $failed
