#!/usr/bin/env bash
# Reading and writing instances.json with 2,000 servers, against jq on the
# same file in the same run.
set -euo pipefail
. "$(dirname "$0")/common.bash"
bin=$build/bench/ostrivelkane_bench

OV_BENCH_DIR=$dir "$bin" --benchmark_filter='^Instances' \
  --benchmark_out="$dir/ours.json" --benchmark_out_format=json
file=$dir/instances.json
echo "instances.json: $(stat -c %s "$file") bytes"

# jq . reads, parses and writes the file pretty, like our file round trip
if [ -n "$(command -v hyperfine)" ]; then
  hyperfine --warmup 3 --min-runs 20 --export-json "$dir/jq.json" "jq . '$file' > '$dir/jq.out'"
  jq_ms=$(jq '.results[0].mean * 1000' "$dir/jq.json")
else
  runs=20
  jq . "$file" >/dev/null  # warm the cache
  start=$(now)
  for _ in $(seq $runs); do peer "$dir/jq.out" jq . "$file"; done
  end=$(now)
  jq_ms=$(awk -v ns=$((end - start)) -v n=$runs 'BEGIN { printf "%.3f", ns / n / 1e6 }')
  echo "jq . instances.json: ${jq_ms} ms (mean of $runs runs, hyperfine not installed)"
fi

echo "jq . writes $(read_by "$dir/jq.out") from $(read_by "$file")"
ms() { jq --arg n "$1" '.benchmarks[] | select(.name == $n) | .real_time' "$dir/ours.json"; }
read_ms=$(ms InstancesRead)
write_ms=$(ms InstancesWrite)
round_ms=$(ms InstancesFileRoundTrip)
awk -v r="$read_ms" -v w="$write_ms" -v t="$round_ms" -v j="$jq_ms" 'BEGIN {
  printf "read %.2f ms, write %.2f ms, file round trip %.2f ms; jq . %.2f ms\n", r, w, t, j
  printf "jq . takes %.1fx our file round trip, %.1fx our read\n", j / t, j / r
}'
