# Sourced by the benchmarks: the build's driver program, a scratch folder
# removed on exit, and a millisecond clock.
build=${BUILD_DIR:-build}
call=$(readlink -f "$build/ostrivelkane-call")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
now() { date +%s%N; }
ms_since() { echo $(( ($(now) - $1) / 1000000 )); }
