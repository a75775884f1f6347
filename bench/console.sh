#!/usr/bin/env bash
# Console throughput: a server printing 200,000 lines at once, through the
# output reader, the line handler, the console log and the batcher, against
# the same fake server piped to `wc -l` in the same run.
set -euo pipefail
source "$(dirname "$0")/common.bash"
bin=$build/bench/ostrivelkane_bench
fake=$build/fake-java
lines=200000

OV_BENCH_DIR=$dir OV_FAKE_JAVA=$fake "$bin" --benchmark_filter='^ConsoleFlood' \
  --benchmark_out="$dir/ours.json" --benchmark_out_format=json

# the same flood counted by wc: a server that prints and a reader that reads it all
peer=$dir/peer
mkdir -p "$peer"
echo stand-in > "$peer/server.jar"
printf 'flood %d\nexit 0\n' "$lines" > "$peer/fake-scenario.txt"
runs=5
peer_lines=0
start=$(now)
for _ in $(seq $runs); do
  peer_lines=$(cd "$peer" && "$fake" -jar server.jar nogui </dev/null | wc -l)
done
end=$(now)
[ "$peer_lines" -ge "$lines" ] || { echo "wc -l saw $peer_lines lines"; exit 1; }
# the size of what both read, taken once outside the timing
peer_bytes=$(cd "$peer" && "$fake" -jar server.jar nogui </dev/null | wc -c)

ours_ms=$(jq '.benchmarks[] | select(.name | startswith("ConsoleFlood")) | .real_time * 10 | round / 10' "$dir/ours.json")
ours_lines=$(jq '.benchmarks[] | select(.name | startswith("ConsoleFlood")) | .lines' "$dir/ours.json")
peer_ms=$(awk -v ns=$((end - start)) -v n=$runs 'BEGIN { printf "%.1f", ns / n / 1e6 }')
awk -v ours="$ours_ms" -v peer="$peer_ms" -v lines="$ours_lines" -v pl="$peer_lines" -v pb="$peer_bytes" 'BEGIN {
  printf "ours: %d flood lines reached the window'"'"'s batches in %.1f ms = %.0f lines/s, none lost\n", lines, ours, lines / ours * 1000
  printf "fake | wc -l: %d lines (%d bytes) in %.1f ms = %.0f lines/s\n", pl, pb, peer, pl / peer * 1000
}'
goal_time "console flood of $lines lines, ms" "$ours_ms" "$peer_ms" 5
