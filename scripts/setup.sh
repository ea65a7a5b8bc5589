#!/usr/bin/env bash
# Installs what building and testing vormix1 need on Debian 12, and only what is
# missing; the package lists are refreshed only when an install needs them.
# Not root: through sudo; without it, names what is missing and how to install it.
# Usage: bash scripts/setup.sh [--run-only | --linux | --deb | --web]
#   --run-only  only what building and running the program needs (try.sh)
#   --web       only what building the web page needs (build-web.sh)
#   --deb       that and what builds the Debian package (package.sh deb)
#   --linux     what the Linux tests need, without Wine, MinGW and the packaging tools
set -euo pipefail

run=(cmake ninja-build g++ pkg-config libsdl2-dev libx11-dev libxrender-dev libpng-dev console-cyrillic libdbus-1-dev)
linux_tests=(
  git libgtest-dev libbenchmark-dev
  locales xvfb xdotool xclip x11-xkb-utils python3-xlib strace
  dbus-daemon python3-dbus python3-gi
  xterm xfonts-base tmux libvterm-dev screen mlterm
  groff-base man-db time
  clang libclang-rt-14-dev
  emscripten chromium chromium-driver python3-selenium
)
# The web page: Debian's emscripten (its html5.h, no port fetched).
web=(cmake ninja-build console-cyrillic emscripten)
windows_and_packages=(g++-mingw-w64-x86-64-posix googletest wine wine64 lintian desktop-file-utils appstream dpkg-dev nsis zip)
# The locales the tests use: numbers keep their point under a Russian one, and
# the options for scripts speak the locale's character set (KOI8-R, CP1251, CP866)
# and its language (English under en_US.UTF-8).
locales=('ru_RU.UTF-8 UTF-8' 'ru_RU.KOI8-R KOI8-R' 'ru_RU.CP1251 CP1251' 'ru_RU.IBM866 IBM866' 'en_US.UTF-8 UTF-8')
case "${1:-}" in
  --run-only) packages=("${run[@]}") locales=() ;;
  --linux) packages=("${run[@]}" "${linux_tests[@]}") ;;
  --deb) packages=("${run[@]}" dpkg-dev) locales=() ;;
  --web) packages=("${web[@]}") locales=() ;;
  "") packages=("${run[@]}" "${linux_tests[@]}" "${windows_and_packages[@]}") ;;
  *) echo "usage: bash scripts/setup.sh [--run-only | --linux | --deb | --web]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
missing_locales=()
for entry in "${locales[@]}"; do
  # locale -a names them in its own spelling: ru_RU.utf8, ru_RU.koi8r, ru_RU.cp1251, ru_RU.ibm866.
  name=$(sed 's/ .*//; s/-//g' <<<"${entry,,}")
  locale -a 2>/dev/null | tr -d - | grep -qixF "$name" || missing_locales+=("$entry")
done
[ ${#missing[@]} -gt 0 ] || [ ${#missing_locales[@]} -gt 0 ] || exit 0

# Who installs: root itself; another user through sudo, which asks for a
# password only where a terminal can answer it.
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null && { sudo -n true 2>/dev/null || [ -t 0 ]; }; then
    sudo=(sudo)
  else
    sudo=(none)
  fi
fi
root_command() {
  local apt="" gen=""
  [ ${#missing[@]} -eq 0 ] || apt="apt-get update && apt-get install -y ${missing[*]}"
  if [ ${#missing_locales[@]} -gt 0 ]; then
    gen="printf '%s\\n' $(printf "'%s' " "${missing_locales[@]}")>>/etc/locale.gen && locale-gen"
  fi
  echo "${apt}${apt:+${gen:+ && }}${gen}"
}
cannot_install() {
  echo "vormix1 needs what is missing here, and only root can install it:" >&2
  [ ${#missing[@]} -eq 0 ] || echo "  Debian packages: ${missing[*]}" >&2
  [ ${#missing_locales[@]} -eq 0 ] || echo "  locales: ${missing_locales[*]}" >&2
  echo "Install them as root, then run this again:" >&2
  echo "  su -c \"$(root_command)\"" >&2
  exit 1
}
[ "${sudo[*]}" != none ] || cannot_install
# sudo may ask for a password here, and a user it refuses gets the same message.
[ ${#sudo[@]} -eq 0 ] || sudo -v || cannot_install

if [ ${#missing[@]} -gt 0 ]; then
  apt_get=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get) # sudo would drop a plain export
  # apt's own count: what is named and what it pulls in; none found, the lists are old.
  count() { apt-get install -s "${missing[@]}" 2>/dev/null | grep -c '^Inst ' || true; }
  refreshed=0
  refresh() { echo "Refreshing the package lists"; "${apt_get[@]}" update -q >/dev/null; refreshed=1; }
  total=$(count)
  [ "$total" -gt 0 ] || { refresh; total=$(count); }
  echo "Installing ${#missing[@]} packages, $total with what they need (minutes): ${missing[*]}"
  start=$SECONDS
  log=$(mktemp)
  trap 'rm -f "$log"' EXIT
  until "${apt_get[@]}" install -y -q "${missing[@]}" >"$log" 2>&1; do
    if [ $refreshed -eq 1 ]; then
      tail -n 20 "$log" >&2
      echo "apt-get install failed: its last lines above" >&2
      exit 1
    fi
    refresh
  done
  echo "Installed in $((SECONDS - start)) s"
fi

if [ ${#missing_locales[@]} -gt 0 ]; then
  echo "Making the locales: ${missing_locales[*]}"
  for entry in "${missing_locales[@]}"; do
    # Debian's list has the UTF-8 one commented out; the others are added.
    "${sudo[@]}" sed -i "s/^# *\\($entry\\)\$/\\1/" /etc/locale.gen
    grep -qx "$entry" /etc/locale.gen || echo "$entry" | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
  done
  "${sudo[@]}" locale-gen >/dev/null
fi
