#!/usr/bin/env bash
# cmake --install puts the program (the command and the editor it starts) and its
# (compressed) manual page in place, and the installed program runs: without an
# argument, a terminal, a session bus or a display it prints its usage line and
# how to open a file.
# Usage: install.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1 source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

timeout 60 cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || {
    cat "$prefix.log"; rm -f "$prefix.log"; echo "cmake --install failed"; exit 1; }
rm -f "$prefix.log"
failed=0
[ -x "$prefix/bin/vormix1" ] || { echo "bin/vormix1 is not installed"; failed=1; }
[ -x "$prefix/lib/vormix1/vormix1-editor" ] || { echo "lib/vormix1/vormix1-editor is not installed"; failed=1; }
gzip -dc "$prefix/share/man/man1/vormix1.1.gz" 2>/dev/null | cmp -s - "$build/vormix1.1" ||
    { echo "share/man/man1/vormix1.1.gz is missing or differs from the build's vormix1.1"; failed=1; }
if [ -x "$prefix/bin/vormix1" ]; then
    timeout 10 env -u DISPLAY -u WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS="unix:path=$prefix/no-bus" \
        "$prefix/bin/vormix1" </dev/null >"$prefix/usage.txt" 2>/dev/null
    status=$?
    printf '\n\n ИСПОЛЬЗУЙТЕ :  vormix1    имя файла содержащего данные\n\a%s\n%s\n' \
        ' Окно выбора файла не открылось. Откройте файл .dat программой vormix1' \
        ' (в менеджере файлов: "Открыть с помощью") или в терминале: vormix1 ФАЙЛ' >"$prefix/expected.txt"
    [ $status -eq 0 ] || { echo "the installed vormix1 ended with status $status"; failed=1; }
    cmp -s "$prefix/usage.txt" "$prefix/expected.txt" ||
        { echo "the installed vormix1 printed:"; od -c "$prefix/usage.txt" | head; failed=1; }
fi
[ $failed -eq 0 ] && echo "installed: bin/vormix1, lib/vormix1/vormix1-editor, share/man/man1/vormix1.1.gz"
exit $failed
