# What the scripts share, sourced by each: the checkout's root, a build
# directory configured once, the Release build of the measurements, the Python
# of the X scripts, and the line naming the machine figures come from.
# Usage: . "$(dirname "$0")/lib.sh"

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# configure DIR [CMAKE OPTIONS...]: a Ninja build of the checkout in DIR,
# configured the first time only; later builds keep the options it has.
configure() {
  local dir=$1
  shift
  [ -f "$dir/build.ninja" ] || cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
}

# build_bench TARGETS...: what is missing installed, then the targets built in
# build-bench/ (Release, with the benchmarks and the bare window probe).
build_bench() {
  bash "$root/scripts/setup.sh"
  configure "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVORMIX1_BENCH=ON
  cmake --build "$root/build-bench" --target "$@" >/dev/null
}

# Debian's python3 for the scripts that drive X: it is the one with python3-xlib.
python3=/usr/bin/python3
[ -x "$python3" ] || python3=python3

# The processor and how many, for the head of a measurement.
print_machine() {
  echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) CPUs"
}
