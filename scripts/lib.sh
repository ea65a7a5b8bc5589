# What the scripts share, sourced by each: the checkout's root, a build
# directory configured once, and the line naming the machine figures come from.
# Usage: . "$(dirname "$0")/lib.sh"

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# configure DIR [CMAKE OPTIONS...]: a Ninja build of the checkout in DIR,
# configured the first time only; later builds keep the options it has.
configure() {
  local dir=$1
  shift
  [ -f "$dir/build.ninja" ] || cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
}

# The processor and how many, for the head of a measurement.
print_machine() {
  echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) CPUs"
}
