#!/usr/bin/env bash
# What a clean build costs: the CPU seconds the compiler spends on every
# translation unit (user + system, nothing from ccache), against the lines of
# C++ those units come from; and the seconds the notices step takes.
# An optional argument names another source tree to measure the same way.
set -euo pipefail
. "$(dirname "$0")/common.bash"
src=$(readlink -f "${1:-$bench_root}")

# Found by the build as "ccache": runs the compiler and notes its CPU time.
mkdir -p "$dir/bin"
cat > "$dir/bin/ccache" <<'LAUNCHER'
#!/usr/bin/env bash
"$@"
status=$?
out=?
while [ $# -gt 1 ]; do [ "$1" = -o ] && out=$2; shift; done
# `times` in this shell, not in a pipe's subshell, which has no children
times > "$OV_CPU_LOG.$$"
{ read -r _; read -r children; } < "$OV_CPU_LOG.$$"
rm -f "$OV_CPU_LOG.$$"
echo "$children $out" >> "$OV_CPU_LOG"
exit $status
LAUNCHER
chmod +x "$dir/bin/ccache"
export OV_CPU_LOG=$dir/cpu.log
: > "$OV_CPU_LOG"

PATH=$dir/bin:$PATH cmake -S "$src" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
start=$(date +%s.%N)
PATH=$dir/bin:$PATH ninja -C "$dir/build" > "$dir/ninja.log"
end=$(date +%s.%N)

# "1m2.500s 0m0.300s OUTPUT" a line: the compiler's user and system time
cpu=$(awk '{ for (i = 1; i <= 2; i++) { split($i, p, "m"); s += p[1] * 60 + p[2] } } END { printf "%.1f", s }' "$OV_CPU_LOG")
units=$(wc -l < "$OV_CPU_LOG")
lines=$(cd "$src" && find src tests bench -name '*.cpp' -o -name '*.hpp' | xargs cat | wc -l)
notices_start=$(date +%s.%N)
"$src/tools/notices.sh" "$dir/notices.txt" "$dir/build/ostrivelkane"
notices_end=$(date +%s.%N)
awk -v cpu="$cpu" -v units="$units" -v lines="$lines" -v wall="$end - $start" \
    -v notices="$notices_end - $notices_start" -v cores="$(nproc)" 'BEGIN {
  split(wall, w, " - "); wall = w[1] - w[2]
  split(notices, n, " - "); notices = n[1] - n[2]
  printf "clean build: %d compiled units, %.0f s compiler CPU (%.1f CPU-min), %.0f s wall on %d cores\n", units, cpu, cpu / 60, wall, cores
  printf "lines of C++ (src, tests, bench): %d; %.2f CPU-s per 1,000 lines\n", lines, cpu / lines * 1000
  printf "notices step: %.1f s\n", notices
}'
if [ -n "${BUILD_COST_UNITS:-}" ]; then  # the costliest units
  awk '{ s = 0; for (i = 1; i <= 2; i++) { split($i, p, "m"); s += p[1] * 60 + p[2] } printf "%7.1f %s\n", s, $3 }' \
    "$OV_CPU_LOG" | sort -rn | head -n "$BUILD_COST_UNITS"
fi
