#!/usr/bin/env bash
# The README's front door on a new machine: a Debian 12 root made with
# debootstrap --variant=minbase, in which "Try it" and "Test it" run exactly as
# written, as root and as a user with sudo, each from a terminal (whose keys
# are never typed) and from none, with no locale set; try.sh is judged by its
# window on a private Xvfb whose socket is bound in. First a user without sudo
# must be told what is missing. Prints each step's time (FOLDER/summary.txt;
# each step's output in FOLDER/logs/). It tests the checkout's commit, not
# its uncommitted changes. Too slow for every CI run: about 25 minutes on a
# machine of 15 CPUs, and 11 GB of disk.
# Usage: bash scripts/fresh-root.sh [--quick] [FOLDER]   as root; FOLDER is
#        fresh-root/ of the checkout unless named, its root/ made anew each time.
#   --quick  test.sh only twice: the user with sudo from a terminal, root from
#            none (try.sh still in all four ways); about half the time
set -euo pipefail
# The mounts of the run live in a mount namespace of its own: they end with
# it however it ends, and no other process sees them. A copy of this script
# runs there, as bash reads a script while it runs and the checkout may change.
if [ -z "${FRESH_ROOT_SOURCE:-}" ]; then
  . "$(dirname "$0")/lib.sh"
  [ "$(id -u)" -eq 0 ] || { echo "fresh-root.sh makes a root with debootstrap: run it as root" >&2; exit 2; }
  quick=0
  if [ "${1:-}" = --quick ]; then quick=1; shift; fi
  folder=$(realpath -m "${1:-$root/fresh-root}")
  mkdir -p "$folder"
  exec {lock}>"$folder/lock"
  flock --nonblock "$lock" || { echo "another fresh-root.sh runs in $folder" >&2; exit 3; }
  cp "$0" "$folder/run.sh"
  exec env FRESH_ROOT_SOURCE="$root" FRESH_ROOT_QUICK=$quick unshare --mount --propagation private \
    bash "$folder/run.sh" "$folder"
fi
root=$FRESH_ROOT_SOURCE
quick=$FRESH_ROOT_QUICK
folder=$1
rootfs=$folder/root
python3=/usr/bin/python3
logs=$folder/logs
summary=$folder/summary.txt

# What this machine needs to make the root and look at the window.
host_tools=(debootstrap xvfb xdotool python3-xlib git)
missing=()
for p in "${host_tools[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing on this machine: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >/dev/null ||
    { apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >/dev/null; }
fi
commit=$(git -C "$root" rev-parse HEAD)
git -C "$root" diff --quiet HEAD || echo "note: uncommitted changes are not tested; the commit is $commit"
mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
mirror=${mirror:-http://deb.debian.org/debian}

# A root of an earlier run holds nothing mounted (its namespace ended with it).
if grep -q " $rootfs[/ ]" /proc/self/mountinfo; then
  echo "something is mounted under $rootfs: not removed" >&2
  exit 1
fi
rm -rf --one-file-system "$rootfs" "$logs"
mkdir -p "$logs" "$folder/debs" "$folder/archives"
: >"$summary"
report() { printf '%-62s %-4s %5d s\n' "$1" "$2" "$3" | tee -a "$summary"; }
failed=0

start=$SECONDS
debootstrap --variant=minbase --cache-dir="$folder/debs" bookworm "$rootfs" "$mirror" >"$logs/debootstrap.log" 2>&1 ||
  { tail -n 20 "$logs/debootstrap.log"; exit 1; }
report "debootstrap --variant=minbase bookworm ($(du -sm "$rootfs" | cut -f1) MB)" ok $((SECONDS - start))

# The root is a mount of its own, so that each step can take it as its whole
# file system (pivot_root): a chroot would refuse the user namespaces the
# tests of another user make.
# As an installed machine: /etc/hosts as Debian's installer writes it,
# localhost and the machine's own name (sudo looks it up, chromedriver
# reaches the browser by localhost); debootstrap writes none.
printf '127.0.0.1\tlocalhost\n127.0.1.1\t%s\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' "$(hostname)" >>"$rootfs/etc/hosts"
mount --bind "$rootfs" "$rootfs"
mkdir -p "$rootfs/.old-root"
mount -t proc proc "$rootfs/proc"
mount --rbind /sys "$rootfs/sys"
mount --rbind /dev "$rootfs/dev"
# The packages apt downloads are kept for the next run; what is installed is not.
mount --bind "$folder/archives" "$rootfs/var/cache/apt/archives"
mkdir -p -m 1777 "$rootfs/tmp/.X11-unix"

# The users: one with sudo (no password asked, as a script cannot type one)
# and one without; each clones the checkout into their home, as root does.
chroot "$rootfs" useradd -m -s /bin/bash newcomer
chroot "$rootfs" useradd -m -s /bin/bash plain
for home in root home/newcomer home/plain; do
  git clone -q --no-local "$root" "$rootfs/$home/vormix1"
  git -C "$rootfs/$home/vormix1" checkout -q "$commit"
done
chroot "$rootfs" chown -R newcomer: /home/newcomer/vormix1
chroot "$rootfs" chown -R plain: /home/plain/vormix1

# The private X server, on a display no test in the root picks first.
for display in $(seq 70 99); do [ -e "/tmp/.X$display-lock" ] || break; done
Xvfb ":$display" -screen 0 1600x1200x24 -nolisten tcp -noreset >"$logs/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -S "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

# pivot ROOT COMMAND...: the command with ROOT as its whole file system.
pivot=$folder/pivot.sh
cat >"$pivot" <<'PIVOT'
#!/bin/bash
cd "$1" && pivot_root . .old-root && cd / && umount -l /.old-root && shift && exec "$@"
PIVOT
chmod 755 "$pivot"

# A step's time limit in the foreground: stopping this run (its process group)
# stops the step, whose PID namespace then ends with all in it.
# in_root USER TERMINAL COMMAND...: the command in the user's checkout with the
# environment of a fresh login and no locale; TERMINAL "terminal": on a
# pseudo-terminal whose keyboard is never typed on, else with no standard
# input. In a PID namespace of its own: what a step leaves running ends with it.
in_root() {
  local user=$1 terminal=$2 home=/home/$1 path=/usr/local/bin:/usr/bin:/bin
  shift 2
  [ "$user" = root ] && home=/root path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
  local login=(HOME="$home" USER="$user" LOGNAME="$user" SHELL=/bin/bash PATH="$path")
  [ -z "${DISPLAY:-}" ] || login+=(DISPLAY="$DISPLAY")
  [ "$terminal" != terminal ] || login+=(TERM=xterm)
  local inner=(unshare --mount --propagation private --pid --fork --kill-child --mount-proc="$rootfs/proc" --
               "$pivot" "$rootfs" runuser -u "$user" -- env -i "${login[@]}" bash -c 'cd ~/vormix1 && "$@"' bash "$@")
  if [ "$terminal" = terminal ]; then
    local keyboard status=0
    exec {keyboard}< <(exec sleep 100000)
    local sleeper=$!
    timeout --foreground 5400 script -qefc "$(printf '%q ' "${inner[@]}")" /dev/null <&$keyboard || status=$?
    exec {keyboard}<&-
    kill "$sleeper" 2>/dev/null || true
    return $status
  fi
  timeout --foreground 5400 "${inner[@]}" </dev/null
}

# kill_tree PID: the process and all it started.
kill_tree() {
  local child
  for child in $(ps -o pid= --ppid "$1"); do kill_tree "$child"; done
  kill -9 "$1" 2>/dev/null || true
}

# try_step USER TERMINAL: try.sh's window looked at, then ended with Esc and y.
try_step() {
  local user=$1 terminal=$2 name="$1, $2: bash scripts/try.sh" log="$logs/try-$1-$2.log" start=$SECONDS status=0
  touch "$rootfs/tmp/.X11-unix/X$display"
  mount --bind "/tmp/.X11-unix/X$display" "$rootfs/tmp/.X11-unix/X$display"
  DISPLAY=:$display in_root "$user" "$terminal" bash scripts/try.sh >"$log" 2>&1 &
  local try=$!
  "$python3" "$root/tests/e2e/try_window.py" ":$display" "$root/docs/screen.png" "$logs/try-$1-$2.png" "$try" \
    >>"$log.window" 2>&1 || status=$?
  [ $status -eq 0 ] || kill_tree "$try"
  wait "$try" || status=$((status ? status : $?))
  umount "$rootfs/tmp/.X11-unix/X$display"
  rm -f "$rootfs/tmp/.X11-unix/X$display"
  cat "$log.window" >>"$log"
  rm -f "$log.window"
  if [ $status -eq 0 ]; then report "$name" ok $((SECONDS - start)); else report "$name" FAIL $((SECONDS - start)); failed=1; fi
}

# test_step USER TERMINAL: test.sh to its end.
test_step() {
  local name="$1, $2: bash scripts/test.sh" log="$logs/test-$1-$2.log" start=$SECONDS
  if in_root "$1" "$2" bash scripts/test.sh >"$log" 2>&1; then
    report "$name" ok $((SECONDS - start))
  else
    report "$name" FAIL $((SECONDS - start))
    tail -n 30 "$log"
    failed=1
  fi
}

# A user without sudo: one message naming what is missing and the command, status non-zero.
start=$SECONDS
status=0
in_root plain none bash scripts/try.sh >"$logs/try-plain-none.log" 2>&1 || status=$?
if [ $status -ne 0 ] && grep -q '^  Debian packages: .*cmake' "$logs/try-plain-none.log" &&
   grep -q '^  su -c "apt-get update && apt-get install -y ' "$logs/try-plain-none.log"; then
  report "plain (no sudo), none: bash scripts/try.sh told what to install" ok $((SECONDS - start))
else
  report "plain (no sudo), none: bash scripts/try.sh (status $status)" FAIL $((SECONDS - start))
  cat "$logs/try-plain-none.log"
  failed=1
fi

# What a new machine's administrator does first: sudo for the user.
start=$SECONDS
chroot "$rootfs" sh -c 'apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q sudo' \
  >"$logs/sudo.log" 2>&1
echo "newcomer ALL=(ALL:ALL) NOPASSWD: ALL" >"$rootfs/etc/sudoers.d/newcomer"
chmod 440 "$rootfs/etc/sudoers.d/newcomer"
report "the administrator: sudo installed, newcomer may use it" ok $((SECONDS - start))
packages_before=$(chroot "$rootfs" dpkg-query -W -f='.\n' | wc -l)

try_step newcomer none
try_step newcomer terminal
test_step newcomer terminal
installed=$(($(chroot "$rootfs" dpkg-query -W -f='.\n' | wc -l) - packages_before))
system=$(cd "$rootfs" && du -smx --exclude=./home --exclude=./root --exclude=./var/cache/apt/archives . | cut -f1)
report "installed: $installed packages; $system MB of system, $(du -sm "$rootfs/home/newcomer/vormix1" | cut -f1) MB checkout and builds" - 0
[ "$quick" -eq 1 ] || test_step newcomer none
try_step root terminal
try_step root none
test_step root none
[ "$quick" -eq 1 ] || test_step root terminal

echo "commit $commit" | tee -a "$summary"
if [ $failed -eq 0 ]; then echo "fresh root: every step passed" | tee -a "$summary"; else echo "fresh root: a step failed" | tee -a "$summary"; fi
exit $failed
