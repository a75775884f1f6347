# Sourced by the benchmarks: the build folder as an absolute path (so that a
# bench may change folders), the build's driver program, a scratch folder
# removed on exit, a millisecond clock, and the goals a bench reports.
bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(readlink -f "${BUILD_DIR:-$bench_root/build}")
export BUILD_DIR=$build
call=$build/ostrivelkane-call
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
now() { date +%s%N; }
ms_since() { echo $(( ($(now) - $1) / 1000000 )); }

# One goal's line, printed now and kept for bench/run's summary.
_goal_line() {
  local line="goal: $1"
  echo "$line"
  if [ -n "${BENCH_GOALS:-}" ]; then echo "$line" >> "$BENCH_GOALS"; fi
}

# goal_time WHAT OURS PEER MAX: times in one unit, lower is better; met when
# OURS is at most MAX times PEER ("at least 3x faster" is MAX 0.333).
goal_time() {
  local verdict
  verdict=$(awk -v o="$2" -v p="$3" -v m="$4" 'BEGIN {
    r = (p > 0) ? o / p : 1e9
    printf "%s against %s, %.2fx the peer (goal at most %sx): %s", o, p, r, m, (r <= m) ? "met" : "not met" }')
  _goal_line "$1: $verdict"
}

# goal_rate WHAT OURS PEER MIN: rates in one unit, higher is better; met when
# OURS is at least MIN times PEER ("within 1.5x of the peer" is MIN 0.667).
goal_rate() {
  local verdict
  verdict=$(awk -v o="$2" -v p="$3" -v m="$4" 'BEGIN {
    r = (p > 0) ? o / p : 0
    printf "%s against %s, %.2fx the peer (goal at least %sx): %s", o, p, r, m, (r >= m) ? "met" : "not met" }')
  _goal_line "$1: $verdict"
}
