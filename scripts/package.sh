#!/usr/bin/env bash
# Builds every artefact of a release into one folder (dist/ unless named):
# the Debian 12 package, the Windows installer and the portable Windows zip,
# with their SHA-256 sums in SHA256SUMS (check them with sha256sum -c).
# Usage: bash scripts/package.sh [FOLDER]
set -euo pipefail
. "$(dirname "$0")/lib.sh"
cd "$root"
out=$(realpath -m "${1:-dist}")
bash scripts/setup.sh

# The Debian package from a Release build with Debian's own hardening flags.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
configure build-package -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --build build-package >/dev/null
rm -f build-package/*.deb
(cd build-package && cpack -G DEB >/dev/null)

# The installer and the zip, made by the Windows build.
bash scripts/build-windows.sh >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-package/CMakeCache.txt)

rm -rf "$out"
mkdir -p "$out"
cp build-package/vormix1_"$version"_*.deb build-windows/vormix1-"$version"-setup.exe \
   build-windows/vormix1-"$version"-windows.zip "$out/"
(cd "$out" && sha256sum -- *.deb *.exe *.zip >SHA256SUMS)
ls "$out"/*
