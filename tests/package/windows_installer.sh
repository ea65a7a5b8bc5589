#!/usr/bin/env bash
# The Windows installer under Wine, in a prefix of its own, and the zip, as a
# user and a deployment would use them: the silent install puts the zip's
# files, the example in Documents, the Start menu entry and the registry
# entries of "Open with" and Apps & features in place, with vormix1's icon on
# the installer and the uninstaller; a /D it cannot use, a running vormix1 and
# a second copy elsewhere fail with their statuses and change nothing; an
# upgrade keeps the user's example; the silent uninstall takes away all it
# made and no file of the user's, and is done when it returns; /D with
# spaces and /AllUsers the same way; the zip's texts are in Notepad's form.
# Usage: windows_installer.sh INSTALLER.exe ZIP SOURCE_DIR
set -uo pipefail
installer=$(realpath "$1") zip=$(realpath "$2") source=$(realpath "$3")
for tool in wine wineserver; do
    command -v $tool >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
work=$(mktemp -d)
prefix=$work/prefix
held_pid= xvfb_pid=
trap '[ -z "$held_pid" ] || kill -9 $held_pid 2>/dev/null; WINEPREFIX=$prefix wineserver -k 2>/dev/null
      [ -z "$xvfb_pid" ] || kill $xvfb_pid 2>/dev/null; rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }
# run PROGRAM ARGS...: in the prefix, without waiting for what it leaves running.
run() { env -u DISPLAY bash "$source/scripts/wine.sh" "$prefix" "$@"; }
# win PROGRAM ARGS...: run, then wait until Wine has ended.
win() { run "$@"; local status=$?; WINEPREFIX=$prefix wineserver -w; return $status; }
# The registry of a key as reg prints it, without the blank lines (and
# nothing for a missing key, where reg prints its refusal); while a
# vormix1 is held running, without the wait for it.
query() {
    if [ -n "$held_pid" ]; then run reg query "$1" /s; else win reg query "$1" /s; fi 2>/dev/null | tr -d '\r' | grep -v '^reg: ' | grep .
}
# expect STATUS WHAT COMMAND...: the command ends with that status.
expect() {
    local want=$1 what=$2; shift 2
    "$@"; local got=$?
    [ $got -eq "$want" ] || fail "$what: status $got, not $want"
}

win cmd /c 'echo %LOCALAPPDATA%&echo %APPDATA%&echo %USERPROFILE%&echo %PUBLIC%&echo %ProgramFiles%&echo %ProgramData%' \
    >"$work/folders.txt" || { echo "Wine does not start"; exit 1; }
# Wine links a user's Documents, Desktop and the like to the home folder; the
# installer's example and the tests' clean-up would reach the real home (and a
# checkout named vormix1 in it): folders of the prefix's own instead.
for link in "$prefix"/drive_c/users/*/*; do
    [ -L "$link" ] || continue
    rm "$link" && mkdir "$link"
done
home_before=$(ls -la --time-style=full-iso "$HOME/vormix1" 2>&1)
windows_folder() { sed -n "$1p" "$work/folders.txt" | tr -d '\r'; }
unix_folder() { WINEPREFIX=$prefix winepath -u "$(windows_folder "$1")" 2>/dev/null; }
win_folder=$(windows_folder 1)'\Programs\vormix1'
folder=$(unix_folder 1)/Programs/vormix1
shortcut=$(unix_folder 2)/Microsoft/Windows/Start\ Menu/Programs/vormix1.lnk
documents=$(unix_folder 3)/Documents/vormix1
classes='HKCU\Software\Classes'
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\vormix1'
all_folder=$(unix_folder 5)/vormix1
all_win_folder=$(windows_folder 5)'\vormix1'
all_shortcut=$(unix_folder 6)/Microsoft/Windows/Start\ Menu/Programs/vormix1.lnk
all_documents=$(unix_folder 4)/Documents/vormix1
all_keys=('HKLM\Software\Classes\Applications\vormix1.exe' 'HKLM\Software\Classes\.dat'
          'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\vormix1')
cp "$installer" "$prefix/drive_c/setup.exe" # for command lines typed through cmd

# Another program's .dat type, which the installer must leave its own.
win reg add "$classes\\.dat" /ve /d other.datfile /f >/dev/null
# The prefix's files but Wine's own and %TEMP% (see leftovers), and the keys
# the installer writes in.
snapshot() {
    (cd "$prefix/drive_c" && find . -path ./windows -prune -o -path './users/*/Temp' -prune -o -print | sort)
    query "$classes"; query "$uninstall_key"
    for key in "${all_keys[@]}"; do query "$key"; done
}
unchanged() { snapshot >"$work/now.txt"; diff -u "$work/$1" "$work/now.txt" || fail "$2 changed these"; }
snapshot >"$work/before.txt"

# A /D the installer cannot use fails before it changes anything: NSIS takes
# /D only last and unquoted, and would put its default folder in its place.
touch "$prefix/drive_c/blocker"
snapshot >"$work/blocked.txt"
for d in '/D=C:\blocker\x' '/D=C:\blocker' '/D=Programs\vormix1' '"/D=C:\Tools\vormix 1"'; do
    expect 4 "setup.exe /S $d" win cmd /c "C:\\setup.exe /S $d"
    unchanged blocked.txt "setup.exe /S $d"
done
rm "$prefix/drive_c/blocker"

expect 0 "the silent install" win "$installer" /S
mkdir "$work/zip" && (cd "$work/zip" && cmake -E tar xf "$zip") || fail "the zip does not unpack"
(cd "$folder" 2>/dev/null && ls) >"$work/installed.txt"
printf '%s\n' readme.txt uninstall.exe vormix1.com vormix1.exe vormix1.txt >"$work/expected.txt"
diff -u "$work/expected.txt" "$work/installed.txt" || fail "the installer put other files in $folder"
for file in vormix1.exe vormix1.com readme.txt vormix1.txt; do
    cmp -s "$folder/$file" "$work/zip/"*/"$file" || fail "the installed $file is not the zip's"
done
cmp -s "$documents/steel.dat" "$work/zip/"*/steel.dat || fail "the example is not in Documents\\vormix1"
[ -f "$shortcut" ] || fail "no Start menu entry"
for program in "$installer" "$folder/uninstall.exe"; do
    python3 "$source/tests/package/pe_icons.py" "$program" "$source/packaging/icons/vormix1.ico" ||
        fail "$(basename "$program") does not carry vormix1's icon alone"
done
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
            "InstallLocation    REG_SZ    $win_folder" \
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
snapshot >"$work/installed-snapshot.txt"

# While the installed vormix1 edits a file (in its window on a private
# Xvfb), an upgrade and the uninstall refuse with status 3 and change
# nothing. Ready once its journal is there: editing has begun.
if command -v Xvfb >/dev/null; then
    exec 5< <(Xvfb -displayfd 6 -nolisten tcp 6>&1 2>/dev/null & echo $!)
    read -r xvfb_pid <&5
    read -r display <&5
    for program in vormix1.exe vormix1.com; do
        cp "$work/zip/"*/steel.dat "$work/held.dat"
        DISPLAY=:$display bash "$source/scripts/wine.sh" "$prefix" "$folder/$program" "Z:$work/held.dat" \
            >/dev/null 2>&1 &
        held_pid=$!
        for _ in $(seq 300); do
            [ -f "$work/held.dat.vormix1-journal.txt" ] && break
            sleep 0.1
        done
        if [ -f "$work/held.dat.vormix1-journal.txt" ]; then
            expect 3 "the upgrade while $program runs" run "$installer" /S
            expect 3 "the uninstall while $program runs" run "$win_folder\\uninstall.exe" /S
            unchanged installed-snapshot.txt "a refused upgrade or uninstall"
            cmp -s "$folder/$program" "$work/zip/"*/$program || fail "the running $program was written over"
        else
            fail "the installed $program did not start editing in its window"
        fi
        kill -9 $held_pid; wait $held_pid 2>/dev/null; held_pid=
        WINEPREFIX=$prefix wineserver -w
        rm -f "$work/held.dat"*
    done
else
    echo "the upgrade and uninstall while vormix1 runs were not tried: Xvfb is missing"
fi

# A second copy elsewhere is refused: the two would share one entry.
expect 4 "a second install with /D" win cmd /c 'C:\setup.exe /S /D=C:\Tools\v1'
unchanged installed-snapshot.txt "a refused second install"

# An upgrade keeps the example the user edited; one from 1.0, which kept it
# in the program's folder, moves it to Documents when none is there.
echo "  the user's line" >>"$documents/steel.dat"
cp "$documents/steel.dat" "$work/edited.dat"
expect 0 "the upgrade" win "$installer" /S
cmp -s "$documents/steel.dat" "$work/edited.dat" || fail "the upgrade wrote over the user's example"
mv "$documents/steel.dat" "$folder/steel.dat"
expect 0 "the upgrade of 1.0's folder" win "$installer" /S
cmp -s "$documents/steel.dat" "$work/edited.dat" || fail "1.0's example was not moved to Documents"
[ -e "$folder/steel.dat" ] && fail "1.0's example stayed in the program's folder"
unchanged installed-snapshot.txt "the upgrades"

# The silent uninstall: when it returns, what it made is gone; the user's
# files in Documents and in the program's folder stay.
cp "$folder/uninstall.exe" "$work/uninstall.exe"
echo "notes" >"$documents/mine.txt"
echo "notes" >"$folder/mine.txt"
expect 0 "the silent uninstall" run "$win_folder\\uninstall.exe" /S
for made in "$folder/vormix1.exe" "$folder/vormix1.com" "$folder/readme.txt" "$folder/vormix1.txt" "$shortcut"; do
    [ -e "$made" ] && fail "the silent uninstall returned with $made still there"
done
[ -n "$(query "$uninstall_key")" ] && fail "the silent uninstall returned with its Apps & features entry there"
WINEPREFIX=$prefix wineserver -w
[ -f "$documents/mine.txt" ] && [ -f "$documents/steel.dat" ] && [ -f "$folder/mine.txt" ] ||
    fail "the uninstall removed a file of the user's"
rm -r "$documents" "$folder/mine.txt"
rmdir "$folder" "$(dirname "$folder")" 2>/dev/null
unchanged before.txt "the install and uninstall"

# /D as NSIS takes it: last, unquoted, spaces and all; removed the same way.
expect 0 "setup.exe /S /D=C:\\Tools\\vormix 1" win cmd /c 'C:\setup.exe /S /D=C:\Tools\vormix 1'
[ -f "$prefix/drive_c/Tools/vormix 1/vormix1.exe" ] || fail "/D with a space did not install there"
query "$uninstall_key" | grep -qF 'InstallLocation    REG_SZ    C:\Tools\vormix 1' ||
    fail "/D with a space is not the entry's folder"
expect 0 "the uninstall from C:\\Tools\\vormix 1" win 'C:\Tools\vormix 1\uninstall.exe' /S
[ -e "$prefix/drive_c/Tools/vormix 1" ] && fail "the uninstall left C:\\Tools\\vormix 1"
rm -r "$documents" "$prefix/drive_c/Tools"

# /AllUsers (Wine runs as an administrator): Program Files, HKLM, the common
# Start menu and Public Documents, nothing of the user's own.
expect 0 "the /AllUsers install" win "$installer" /S /AllUsers
(cd "$all_folder" 2>/dev/null && ls) | diff -u "$work/expected.txt" - || fail "/AllUsers put other files in $all_folder"
[ -f "$all_shortcut" ] || fail "/AllUsers made no Start menu entry for all users"
[ -f "$all_documents/steel.dat" ] || fail "/AllUsers put no example in Public Documents"
query "${all_keys[2]}" | grep -qF "InstallLocation    REG_SZ    $all_win_folder" || fail "/AllUsers has no HKLM entry"
query "${all_keys[0]}" | grep -qF "\"$all_win_folder\\vormix1.exe\" \"%1\"" || fail "/AllUsers has no HKLM Open with"
query "$uninstall_key" | grep -q . && fail "/AllUsers wrote the user's own entry"
expect 4 "a second /AllUsers install with /D" win cmd /c 'C:\setup.exe /S /AllUsers /D=C:\Tools\v1'
expect 0 "the /AllUsers uninstall" win "$all_win_folder\\uninstall.exe" /S
[ -f "$all_documents/steel.dat" ] || fail "the /AllUsers uninstall removed the example"
rm -r "$all_documents"
unchanged before.txt "the /AllUsers install and uninstall"

# %TEMP% holds at most the uninstaller's own copies (Windows cannot delete a
# running program's file; an administrator's goes at the next start).
for left in "$prefix"/drive_c/users/*/Temp/*; do
    [ -f "$left" ] && ! cmp -s "$left" "$work/uninstall.exe" && fail "the uninstaller left $left in %TEMP%"
done
[ "$(ls -la --time-style=full-iso "$HOME/vormix1" 2>&1)" = "$home_before" ] ||
    fail "the installer or its uninstall reached the home folder's vormix1"
[ $failed -eq 0 ] && echo "the installer's cases under Wine passed"
exit $failed
