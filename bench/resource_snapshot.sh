#!/usr/bin/env bash
# get_resource_snapshot of a running server with at least 500 processes on
# the machine, 100 calls, against `ps -e -o pid,ppid,rss,%cpu` run 100 times
# in the same run (ps also reads every process's parent, memory and CPU).
set -euo pipefail
. "$(dirname "$0")/common.bash"
bin=$build/bench/ostrivelkane_bench
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
}
on_exit cleanup

# the server: a shell with two children
mkdir -p "$dir/server" "$dir/data"
sh -c 'sleep 300 & sleep 300 & wait' &
server=$!
pids+=("$server")
while [ "$(ps -e --no-headers | wc -l)" -lt 500 ]; do
  sleep 300 &
  pids+=("$!")
done
echo "processes: $(ps -e --no-headers | wc -l)"

XDG_DATA_HOME=$dir/data OV_BENCH_SERVER=$dir/server OV_BENCH_PID=$server "$bin" \
  --benchmark_filter='^ResourceSnapshot' --benchmark_out="$dir/ours.json" --benchmark_out_format=json >/dev/null

runs=100
start=$(now)
for _ in $(seq $runs); do peer "$dir/ps.out" ps -e -o pid,ppid,rss,%cpu; done
end=$(now)
echo "ps wrote $(wc -l < "$dir/ps.out") lines a run"
ps_ms=$(awk -v ns=$((end - start)) -v n=$runs 'BEGIN { printf "%.3f", ns / n / 1e6 }')

ours=$(jq '.benchmarks[] | select(.name | startswith("ResourceSnapshot")) | .real_time' "$dir/ours.json")
awk -v o="$ours" -v p="$ps_ms" 'BEGIN {
  printf "get_resource_snapshot: %.2f ms per call; ps -e -o pid,ppid,rss,%%cpu: %.2f ms (goal: under 20 ms a call)\n", o, p
  printf "ratio to ps: %.2fx\n", o / p
}'
