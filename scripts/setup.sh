#!/usr/bin/env bash
# Installs what building and testing vormix1 need on Debian 12, and only what is
# missing; the package lists are refreshed only when an install needs them.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libsdl2-dev libx11-dev libxrender-dev libpng-dev console-cyrillic libdbus-1-dev
  libgtest-dev libbenchmark-dev
  locales xvfb xdotool xclip x11-xkb-utils python3-xlib strace
  dbus-daemon python3-dbus python3-gi
  xterm xfonts-base tmux libvterm-dev
  groff-base man-db time
  clang libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix googletest wine wine64
  lintian desktop-file-utils appstream dpkg-dev nsis
)
[ "${1:-}" = "--run-only" ] && packages=(cmake ninja-build g++ pkg-config libsdl2-dev libx11-dev libxrender-dev libpng-dev console-cyrillic libdbus-1-dev)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if ! $sudo apt-get install -y -q "${missing[@]}" >/dev/null 2>&1; then
    $sudo apt-get update -q >/dev/null
    $sudo apt-get install -y -q "${missing[@]}" >/dev/null
  fi
fi

# The tests show that numbers keep their point under a Russian locale.
if [ "${1:-}" != "--run-only" ] && ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
  $sudo sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
fi
# The options for scripts speak the locale's character set and language: the
# tests run them under KOI8-R, CP1251, CP866 and English locales too.
if [ "${1:-}" != "--run-only" ] && [ "$(locale -a 2>/dev/null | grep -ci -E '^(ru_RU\.(koi8r|cp1251|ibm866)|en_US\.utf8)$')" != 4 ]; then
  for entry in 'ru_RU.KOI8-R KOI8-R' 'ru_RU.CP1251 CP1251' 'ru_RU.IBM866 IBM866' 'en_US.UTF-8 UTF-8'; do
    grep -q "^$entry\$" /etc/locale.gen || echo "$entry" | $sudo tee -a /etc/locale.gen >/dev/null
  done
  $sudo locale-gen >/dev/null
fi
