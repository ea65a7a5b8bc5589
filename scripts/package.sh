#!/usr/bin/env bash
# Builds every artefact of a release into one folder (dist/ unless named):
# the Debian 12 package, the Windows installer and the portable Windows zip,
# the web page's folder as a zip, with their SHA-256 sums in SHA256SUMS (check
# them with sha256sum -c). The same commit gives the same bytes: each is dated
# by NEWS's newest release.
# Usage: bash scripts/package.sh [deb] [FOLDER]
#   deb  the Debian package alone, without Wine, MinGW or NSIS (a folder named
#        deb is ./deb)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
cd "$root"
only_deb=0
if [ "${1:-}" = deb ]; then only_deb=1; shift; fi
out=$(realpath -m "${1:-dist}")
if [ $only_deb -eq 1 ]; then bash scripts/setup.sh --deb; else bash scripts/setup.sh; fi

# The Debian package from a Release build with Debian's own hardening flags.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
configure build-package -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --build build-package >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-package/CMakeCache.txt)
SOURCE_DATE_EPOCH=$(sed -n 's/^VORMIX1_RELEASE_EPOCH:INTERNAL=//p' build-package/CMakeCache.txt)
export SOURCE_DATE_EPOCH # the files' times in the .deb
rm -f build-package/*.deb
(cd build-package && cpack -G DEB >/dev/null)
artefacts=(build-package/vormix1_"$version"_*.deb)

# The installer and the zip, made by the Windows build; the web page's folder
# as a zip of its own, its files dated by the release.
if [ $only_deb -eq 0 ]; then
  bash scripts/build-windows.sh >/dev/null
  artefacts+=(build-windows/vormix1-"$version"-setup.exe build-windows/vormix1-"$version"-windows.zip)
  bash scripts/build-web.sh >/dev/null
  web_zip=build-web/vormix1-"$version"-web.zip
  rm -f "$web_zip"
  touch -d "@$SOURCE_DATE_EPOCH" build-web/page/*
  (cd build-web/page && TZ=UTC zip -q -X -D "../${web_zip#build-web/}" index.html page.js vormix1.js)
  artefacts+=("$web_zip")
fi

rm -rf "$out"
mkdir -p "$out"
cp "${artefacts[@]}" "$out/"
(cd "$out" && sha256sum -- * >SHA256SUMS)
ls "$out"/*
