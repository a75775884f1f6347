#!/usr/bin/env bash
# The look Start takes for the server running outside the app, on a machine
# with 500 more processes (each holding a few files), against fuser asking
# which process uses the folder, its jar or its world's lock, in one run.
set -euo pipefail
source "$(dirname "$0")/common.bash"
bin=$build/bench/ostrivelkane_bench
extra=500

touch "$dir/a" "$dir/b" "$dir/c"
pids=()
for _ in $(seq $extra); do
  sleep 600 3<"$dir/a" 4<"$dir/b" 5<"$dir/c" &
  pids+=($!)
done
on_exit 'kill ${pids[*]} 2>/dev/null; wait 2>/dev/null'
echo "processes now: $(ls -d /proc/[0-9]* | wc -l)"

OV_BENCH_DIR=$dir "$bin" --benchmark_filter='^StartCheck' \
  --benchmark_out="$dir/ours.json" --benchmark_out_format=json

folder=$dir/server
# fuser says 1 when no process uses them, which is the case timed
uses() { fuser "$folder" "$folder/server.jar" "$folder/world/session.lock" 2>&1 || [ $? -eq 1 ]; }
fuser_ms=$(best_ms 10 "$dir/fuser.out" uses)
ours_ms=$(jq '.benchmarks[] | select(.name | startswith("StartCheck")) | .real_time * 100 | round / 100' "$dir/ours.json")
echo "Start's look: $ours_ms ms; fuser over the same three files: $fuser_ms ms (best of 10)"
goal_time "Start's look for a server running outside the app, $extra more processes, against fuser, ms" \
  "$ours_ms" "$fuser_ms" 1
