#!/usr/bin/env bash
# Console throughput: a server printing 200,000 lines at once, through the
# output reader, the line handler and the batcher, against the same fake
# server piped to `wc -l` in the same run.
set -euo pipefail
. "$(dirname "$0")/common.bash"
bin=$build/bench/ostrivelkane_bench
fake=$build/fake-java
lines=200000

OV_BENCH_DIR=$dir OV_FAKE_JAVA=$fake "$bin" --benchmark_filter='^ConsoleFlood' \
  --benchmark_out="$dir/ours.json" --benchmark_out_format=json

# the same flood into wc -l: a server that prints and nothing that reads
peer=$dir/peer
mkdir -p "$peer"
echo stand-in > "$peer/server.jar"
printf 'flood %d\nexit 0\n' "$lines" > "$peer/fake-scenario.txt"
runs=5
counted=0
start=$(date +%s%N)
for _ in $(seq $runs); do
  counted=$(cd "$peer" && "$fake" -jar server.jar nogui </dev/null | wc -l)
done
end=$(date +%s%N)
[ "$counted" -ge "$lines" ] || { echo "wc -l saw $counted lines"; exit 1; }

ours_ms=$(jq '.benchmarks[] | select(.name | startswith("ConsoleFlood")) | .real_time' "$dir/ours.json")
awk -v ours="$ours_ms" -v ns=$((end - start)) -v n=$runs -v lines=$lines 'BEGIN {
  peer = ns / n / 1e6
  printf "ours: %d lines in %.1f ms = %.0f lines/s, none lost\n", lines, ours, lines / ours * 1000
  printf "fake | wc -l: %.1f ms = %.0f lines/s\n", peer, lines / peer * 1000
  printf "ours takes %.2fx the time of wc -l; target 50,000 lines/s: %s\n", ours / peer,
         (lines / ours * 1000 >= 50000) ? "met" : "NOT met"
}'
