# Sourced by the benchmarks: the build folder as an absolute path (so that a
# bench may change folders), the build's driver program, a scratch folder
# removed on exit (after the clean-ups given to on_exit), a millisecond
# clock, peers that must do their whole work, the goals a bench reports, and
# the program started with a data folder of the bench's own.
bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(readlink -f "${BUILD_DIR:-$bench_root/build}")
export BUILD_DIR=$build
call=$build/ostrivelkane-call
dir=$(mktemp -d)
_bench_exit_hooks=()
# on_exit COMMAND: run when the bench ends, before the scratch folder goes.
on_exit() { _bench_exit_hooks+=("$*"); }
_bench_exit() {
  local hook
  for hook in "${_bench_exit_hooks[@]}"; do eval "$hook" || true; done
  rm -rf "$dir"
}
trap _bench_exit EXIT
# The clock is bash's own: starting `date` for each reading would add a
# process start, about 1.5 ms, to every span, which is most of a short peer's
# time. A reading through $(now) still costs the subshell's fork (well under
# a millisecond); best_ms reads the clock without one.
# free_port: a port for a peer, outside the kernel's ephemeral range (where
# every connection's own port lands) and claimed for this bench while it runs.
free_port() { "$build/ostrivelkane-test-port" "$$"; }

now() { echo "${EPOCHREALTIME/./}000"; }
ms_since() { echo $(( (${EPOCHREALTIME/./} - $1 / 1000) / 1000 )); }

# peer OUT COMMAND...: runs a peer tool with its whole output in the file
# OUT. Never /dev/null nor another device: GNU grep, for one, stops at its
# first match when it sees its output is /dev/null.
peer() {
  local out=$1
  shift
  if [ -c "$out" ] || [ "$out" -ef /dev/null ]; then
    echo "peer: $out is a device; a peer writes its whole output to a file" >&2
    return 2
  fi
  "$@" > "$out"
}

# best_ms RUNS OUT COMMAND...: the best wall time of RUNS runs of a peer (as
# `peer` runs it), in milliseconds with two decimals, the clock read in this
# shell around each run and nothing else between the readings.
best_ms() {
  local runs=$1 out=$2 best="" start took i
  shift 2
  for ((i = 0; i < runs; i++)); do
    start=${EPOCHREALTIME/./}
    peer "$out" "$@" || return
    took=$((${EPOCHREALTIME/./} - start))
    if [[ -z "$best" || "$took" -lt "$best" ]]; then best=$took; fi
  done
  printf '%d.%02d\n' $((best / 1000)) $((best % 1000 / 10))
}

# file_bytes FOLDER: the bytes of the files below it (folders' own sizes,
# which differ from one file system run to the next, left out).
file_bytes() { find "$1" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }'; }

# read_by FILE: what a side read, for the lines that show both did the same work.
read_by() { echo "$(stat -c %s "$1") bytes, $(wc -l < "$1") lines"; }

# One goal's line, printed now and kept for bench/run's summary.
_goal_line() {
  local line="goal: $1"
  echo "$line"
  if [ -n "${BENCH_GOALS:-}" ]; then echo "$line" >> "$BENCH_GOALS"; fi
}

# goal_met WHAT: a goal that a bench checked and would have stopped on.
goal_met() { _goal_line "$1: met"; }

# goal_time WHAT OURS PEER MAX: times in one unit, lower is better; met when
# OURS is at most MAX times PEER ("at least 3x faster" is MAX 0.333).
goal_time() {
  local verdict
  verdict=$(awk -v o="$2" -v p="$3" -v m="$4" 'BEGIN {
    r = (p > 0) ? o / p : 1e9
    printf "%s against %s, %.2fx the peer (goal at most %sx): %s", o, p, r, m, (r <= m) ? "met" : "not met" }')
  _goal_line "$1: $verdict"
}

# goal_within WHAT OURS BOUND: a figure held to a bound set from outside (a
# user's wait), beside the ratio to its peer that a bench reports too; met
# when OURS is at most BOUND.
goal_within() {
  local verdict
  verdict=$(awk -v o="$2" -v b="$3" 'BEGIN { printf "%s, bound %s: %s", o, b, (o <= b) ? "met" : "not met" }')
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

# start_program: the build's program in a data folder and home of the
# bench's own, reading window commands (one JSON line each) from fd 3 and
# writing its replies to $dir/out; it stops when the bench ends.
start_program() {
  export XDG_DATA_HOME=$dir/data HOME=$dir/home
  mkdir -p "$XDG_DATA_HOME" "$HOME"
  mkfifo "$dir/in"
  "$call" <"$dir/in" >"$dir/out" 2>"$dir/err" &
  _program_pid=$!
  exec 3>"$dir/in"
  on_exit _stop_program
}
_stop_program() {
  exec 3>&- 2>/dev/null || true
  kill "$_program_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
