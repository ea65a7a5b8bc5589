#!/usr/bin/env bash
# The Debian package as Debian checks it and as a user meets it: lintian finds
# no error, the desktop entry and the AppStream metadata validate, and in a
# throwaway dpkg root the package installs exactly its files, the installed
# program edits a file in a real window, and the removal leaves nothing.
# Usage: debian.sh PACKAGE.deb SOURCE_DIR
set -uo pipefail
deb=$(realpath "$1") source=$(realpath "$2")
for tool in lintian desktop-file-validate appstreamcli dpkg; do
    command -v $tool >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
# dpkg sets the files' owner to root: as another user, in a namespace of its own.
if [ "$(id -u)" -ne 0 ]; then exec unshare --map-root-user bash "$0" "$@"; fi
# and with root's PATH, where dpkg finds ldconfig and start-stop-daemon.
PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "$*"; failed=1; }

lintian --fail-on error "$deb" >"$work/lintian.txt" 2>&1 || { cat "$work/lintian.txt"; fail "lintian found errors"; }
dpkg-deb -x "$deb" "$work/unpacked"
desktop-file-validate "$work/unpacked/usr/share/applications/vormix1.desktop" || fail "the desktop entry is not valid"
appstreamcli validate --no-net "$work/unpacked/usr/share/metainfo/"*.metainfo.xml >"$work/appstream.txt" 2>&1 ||
    { cat "$work/appstream.txt"; fail "the AppStream metadata is not valid"; }
grep -qx 'Exec=vormix1 %f' "$work/unpacked/usr/share/applications/vormix1.desktop" || fail "Exec is not 'vormix1 %f'"
grep -q '^MimeType=' "$work/unpacked/usr/share/applications/vormix1.desktop" && fail "the desktop entry claims a type"
readelf -d "$work/unpacked/usr/bin/vormix1" | grep -E 'NEEDED.*(SDL|X11|Xrender|dbus|png)' &&
    fail "the installed command needs a display library"

# The throwaway root: an empty dpkg database of its own, which knows none of
# the libraries the package depends on (the machine's own serve the program).
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
(cd "$root" && find . ! -path './var/lib/dpkg*' | sort) >"$work/before.txt"
dpkg=(dpkg --root="$root" --log="$work/dpkg.log" --force-depends)
"${dpkg[@]}" --install "$deb" >"$work/dpkg.txt" 2>&1 || { cat "$work/dpkg.txt"; fail "dpkg --install failed"; }
(cd "$root" && find . -type f ! -path './var/lib/dpkg*' | sed 's|^\.||' | sort) >"$work/installed.txt"
sort >"$work/expected.txt" <<'FILES'
/usr/bin/vormix1
/usr/lib/vormix1/vormix1-editor
/usr/share/applications/vormix1.desktop
/usr/share/doc/vormix1/changelog.gz
/usr/share/doc/vormix1/copyright
/usr/share/doc/vormix1/examples/steel.dat
/usr/share/icons/hicolor/128x128/apps/vormix1.png
/usr/share/icons/hicolor/16x16/apps/vormix1.png
/usr/share/icons/hicolor/22x22/apps/vormix1.png
/usr/share/icons/hicolor/24x24/apps/vormix1.png
/usr/share/icons/hicolor/256x256/apps/vormix1.png
/usr/share/icons/hicolor/32x32/apps/vormix1.png
/usr/share/icons/hicolor/48x48/apps/vormix1.png
/usr/share/icons/hicolor/64x64/apps/vormix1.png
/usr/share/man/man1/vormix1.1.gz
/usr/share/metainfo/org.vormix1.vormix1.metainfo.xml
FILES
diff -u "$work/expected.txt" "$work/installed.txt" || fail "the package installs other files than these"
cmp -s "$root/usr/share/doc/vormix1/examples/steel.dat" "$source/examples/steel.dat" ||
    fail "the installed example is not examples/steel.dat"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
case $maintainer in *.example\>) fail "the Maintainer is a placeholder: $maintainer" ;; esac
# The manual page is docs/vormix1.1 with the package's version on its title line.
version=$(dpkg-deb -f "$deb" Version)
gzip -dc "$root/usr/share/man/man1/vormix1.1.gz" >"$work/manual.1"
grep -v '^\.TH ' "$work/manual.1" | cmp -s - <(grep -v '^\.TH ' "$source/docs/vormix1.1") ||
    fail "the installed manual page is not docs/vormix1.1"
grep -q "^\.TH VORMIX1 1 \"[0-9-]*\" \"vormix1 $version\" " "$work/manual.1" ||
    fail "the manual page's title line does not name version $version: $(grep '^\.TH' "$work/manual.1")"

# The installed program, started from its installed path, edits and saves a
# file in a real window (skipped with the e2e sessions when X tools are missing).
if [ -x "$root/usr/bin/vormix1" ]; then
    /usr/bin/python3 "$source/tests/e2e/e2e.py" "$root/usr/bin/vormix1" "$source/tests/golden" us_layout
    case $? in
        0) echo "the installed vormix1 edited a file" ;;
        77) echo "the installed vormix1 was not started: a tool of the e2e sessions is missing" ;;
        *) fail "the installed vormix1 did not edit the file" ;;
    esac
fi

"${dpkg[@]}" --purge vormix1 >"$work/dpkg.txt" 2>&1 || { cat "$work/dpkg.txt"; fail "dpkg --purge failed"; }
(cd "$root" && find . ! -path './var/lib/dpkg*' | sort) >"$work/after.txt"
diff -u "$work/before.txt" "$work/after.txt" || fail "the removal left these behind"
ls "$root/var/lib/dpkg/info" | grep -vx format && fail "the removal left dpkg's records of the package"
grep -q '^Package: vormix1$' "$root/var/lib/dpkg/status" && fail "dpkg's status still lists vormix1"
[ $failed -eq 0 ] && echo "lintian, desktop-file-validate, appstreamcli, install, edit and purge passed"
exit $failed
