#!/usr/bin/env bash
# The Windows installer under Wine, in a prefix of its own, and the zip: the
# silent install puts exactly the zip's files, the Start menu entry and the
# registry entries of "Open with" and Apps & features in place, leaves another
# program's .dat type as it was, the installed .exe edits a file in its
# window, and the silent uninstall takes away all it made (but NSIS's copy of
# the uninstaller in %TEMP%) and nothing else; the zip's texts are in
# Notepad's form and its .exe is stripped.
# Usage: windows_installer.sh INSTALLER.exe ZIP SOURCE_DIR
set -uo pipefail
installer=$(realpath "$1") zip=$(realpath "$2") source=$(realpath "$3")
for tool in wine wineserver; do
    command -v $tool >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
work=$(mktemp -d)
prefix=$work/prefix
trap 'WINEPREFIX=$prefix wineserver -k 2>/dev/null; rm -rf "$work"' EXIT
failed=0
fail() { echo "$*"; failed=1; }
# win PROGRAM ARGS...: run in the prefix, then wait until Wine has ended, so a
# program that hands its work to a copy of itself (the uninstaller) is done.
win() { env -u DISPLAY bash "$source/scripts/wine.sh" "$prefix" "$@"; local status=$?; WINEPREFIX=$prefix wineserver -w; return $status; }
# The registry of a key as reg prints it, without the blank lines.
query() { win reg query "$1" /s 2>/dev/null | tr -d '\r' | grep . ; }

win cmd /c 'echo %LOCALAPPDATA%&echo %APPDATA%' >"$work/folders.txt" || { echo "Wine does not start"; exit 1; }
local_app=$(WINEPREFIX=$prefix winepath -u "$(sed -n 1p "$work/folders.txt" | tr -d '\r')" 2>/dev/null)
roaming=$(WINEPREFIX=$prefix winepath -u "$(sed -n 2p "$work/folders.txt" | tr -d '\r')" 2>/dev/null)
folder=$local_app/Programs/vormix1
shortcut=$roaming/Microsoft/Windows/Start\ Menu/Programs/vormix1.lnk
classes='HKCU\Software\Classes'
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\vormix1'

# Another program's .dat type, which the installer must leave its own.
win reg add "$classes\\.dat" /ve /d other.datfile /f >/dev/null
# The prefix's files but Wine's own, and the keys the installer writes in;
# NSIS's copy of the uninstaller in %TEMP% is left out (see vormix1.nsi).
snapshot() {
    (cd "$prefix/drive_c" && find . -path ./windows -prune -o -print | grep -v '/Temp/~nsu[^/]*\.tmp' | sort)
    query "$classes"; query "$uninstall_key"
}
snapshot >"$work/before.txt"

win "$installer" /S || fail "the silent install failed"
mkdir "$work/zip" && (cd "$work/zip" && cmake -E tar xf "$zip") || fail "the zip does not unpack"
(cd "$folder" 2>/dev/null && ls) >"$work/installed.txt"
printf '%s\n' readme.txt steel.dat uninstall.exe vormix1.com vormix1.exe vormix1.txt >"$work/expected.txt"
diff -u "$work/expected.txt" "$work/installed.txt" || fail "the installer put other files in $folder"
for file in vormix1.exe vormix1.com readme.txt vormix1.txt steel.dat; do
    cmp -s "$folder/$file" "$work/zip/"*/"$file" || fail "the installed $file is not the zip's"
done
[ -f "$shortcut" ] || fail "no Start menu entry"
# The zip's texts as Notepad reads them: a byte-order mark, every line CRLF;
# the .exe without its debugging sections.
for file in readme.txt vormix1.txt; do
    text=$(echo "$work/zip/"*/"$file")
    [ "$(head -c 3 "$text" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "$file has no byte-order mark"
    [ "$(tail -c 2 "$text" | od -An -tx1 | tr -d ' ')" = 0d0a ] && ! grep -q $'[^\r]$\|^$' "$text" ||
        fail "$file has lines without CRLF"
done
for program in vormix1.exe vormix1.com; do
    objdump -h "$work/zip/"*/$program | grep -q '\.debug' && fail "the zip's $program is not stripped"
done

query "$classes\\Applications\\vormix1.exe" >"$work/application.txt"
win_folder=$(sed -n 1p "$work/folders.txt" | tr -d '\r')'\Programs\vormix1'
for line in "FriendlyAppName    REG_SZ    vormix1" \
            "    (Default)    REG_SZ    \"$win_folder\\vormix1.exe\" \"%1\"" \
            "    .dat    REG_SZ    "; do
    grep -qF -- "$line" "$work/application.txt" || fail "Applications\\vormix1.exe lacks: $line"
done
query "$classes\\.dat" >"$work/dat.txt"
grep -qF '(Default)    REG_SZ    other.datfile' "$work/dat.txt" || fail ".dat no longer belongs to its program"
grep -qF 'OpenWithList\vormix1.exe' "$work/dat.txt" || fail "vormix1 is not in the Open with list of .dat"
query "$uninstall_key" >"$work/uninstall.txt"
for line in "DisplayName    REG_SZ    vormix1" "DisplayVersion    REG_SZ    " \
            "UninstallString    REG_SZ    \"$win_folder\\uninstall.exe\"" \
            "QuietUninstallString    REG_SZ    \"$win_folder\\uninstall.exe\" /S" \
            "DisplayIcon    REG_SZ    $win_folder\\vormix1.exe,0"; do
    grep -qF -- "$line" "$work/uninstall.txt" || fail "Apps & features lacks: $line"
done

# The installed program edits and saves a file in its window (the Wine
# sessions' driver, its own Xvfb; skipped as they are when a tool is missing).
if [ -f "$folder/vormix1.exe" ]; then
    /usr/bin/python3 "$source/tests/windows/wine_e2e.py" "$source/scripts/wine.sh" "$prefix" "$folder/vormix1.exe" \
        "$source/tests/golden" us_layout
    case $? in
        0) echo "the installed vormix1.exe edited a file" ;;
        77) echo "the installed vormix1.exe was not started: a tool of the Wine sessions is missing" ;;
        *) fail "the installed vormix1.exe did not edit the file" ;;
    esac
    WINEPREFIX=$prefix wineserver -w
fi

win "$folder/uninstall.exe" /S || fail "the silent uninstall failed"
snapshot >"$work/after.txt"
diff -u "$work/before.txt" "$work/after.txt" || fail "the uninstall left these changes"
(cd "$prefix/drive_c" && find . -path '*/Temp/~nsu*.tmp/*' ! -name 'Un*.exe') | grep . &&
    fail "the uninstaller left more than its own copy in %TEMP%"
[ $failed -eq 0 ] && echo "silent install, its files and registry entries, an edit, and the silent uninstall passed"
exit $failed
