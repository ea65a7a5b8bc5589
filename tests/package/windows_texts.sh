#!/usr/bin/env bash
# The Windows texts as shipped (readme.txt and vormix1.txt, the manual in its
# Windows form): the manual names no Linux place, signal or library and
# names Windows' own; the readme tells nothing the manual does not: its
# options, prompts, files, folders and exit statuses are the manual's.
# Usage: windows_texts.sh README.txt MANUAL.txt
set -uo pipefail
readme=$(tr -d '\r' <"$1") manual=$(tr -d '\r' <"$2")
failed=0
fail() { echo "FAIL: $*"; failed=1; }
# Lines joined, so a phrase that the page breaks over two lines is found.
flowing() { tr -s ' \n' '  ' | sed 's/‐ //g'; }
manual_flowing=$(printf '%s' "$manual" | flowing) readme_flowing=$(printf '%s' "$readme" | flowing)

for linux in SDL2 XDG_STATE_HOME .local/state TMPDIR /tmp /var/tmp SIGHUP SIGTERM 'ssh -X' 'kill -9' \
             protected_symlinks setuid 'for s in' --terminal; do
    grep -qF -- "$linux" <<<"$manual" && fail "the Windows manual speaks of $linux"
done
for windows in '%LOCALAPPDATA%\vormix1' '%TEMP%\vormix1-XXXXXX.txt' 'Ctrl+Break' 'Task Manager' \
               'ПОВТОРИТЬ ЗАПИСЬ ? (Д/Н)' 'Copy-Item'; do
    grep -qF -- "$windows" <<<"$manual_flowing" || fail "the Windows manual does not speak of $windows"
done

# Whatever the readme names, the manual names the same way.
for said in $(grep -o -- '--[a-z][a-z-]*' <<<"$readme" | sort -u); do
    grep -qF -- "$said" <<<"$manual" || fail "the readme's option $said is not in the manual"
done
for said in 'ЗАКОНЧИТЬ РЕДАКТИРОВАНИЕ ? (Д/Н)' 'ПОВТОРИТЬ ЗАПИСЬ ? (Д/Н)' 'ВЗЯТЬ ЗНАЧЕНИЯ ЖУРНАЛА ? (Д/Н)' \
            .vormix1-journal.txt .vormix1-kept.txt '%LOCALAPPDATA%\vormix1' '%TEMP%'; do
    readme_says=$(grep -cF -- "$said" <<<"$readme_flowing")
    manual_says=$(grep -cF -- "$said" <<<"$manual_flowing")
    [ "$readme_says" -gt 0 ] && [ "$manual_says" -eq 0 ] && fail "the readme's $said is not in the manual"
done
grep -qi 'rescue file in %TEMP%' <<<"$readme_flowing" && fail "the readme sends the values of a failed save to %TEMP%"
# The editor's exit statuses: the readme's line against the manual's list.
readme_statuses=$(grep -A1 '^Exit status:' <<<"$readme" | grep -o '\b[0-9]\+ [a-z]' | cut -d' ' -f1 | sort -n | xargs)
manual_statuses=$(sed -n '/^EXIT STATUS/,/^ *With an option/p' <<<"$manual" | grep -o '^ \{7\}[0-9]\+\b' |
    tr -d ' ' | sort -n | xargs)
[ -n "$manual_statuses" ] && [ "$readme_statuses" = "$manual_statuses" ] ||
    fail "the readme's exit statuses ($readme_statuses) are not the manual's ($manual_statuses)"
[ $failed -eq 0 ] && echo "the Windows readme and manual agree and speak of Windows"
exit $failed
