#!/usr/bin/env bash
# Browsing a server folder of 100,000 entries (1,000 folders, 99,000 files):
# the first page and the page at offset 50,000, against
# `find D -maxdepth 1 -printf '%y %s %T@ %f\n' | sort -f` on the same folder
# in the same run, which also reads every entry's type, size and time and
# sorts the names ignoring case.
set -euo pipefail
. "$(dirname "$0")/common.bash"
bin=$build/bench/ostrivelkane_bench

big=$dir/server/big
mkdir -p "$big"
(cd "$big" && seq -f 'd%05g' 1 1000 | xargs mkdir && seq -f 'File-%06g.yml' 1 99000 | xargs touch)
echo "folder: $(find "$big" -mindepth 1 -maxdepth 1 | wc -l) entries"

mkdir -p "$dir/data"
XDG_DATA_HOME=$dir/data OV_BENCH_SERVER=$dir/server "$bin" --benchmark_filter='^Browse' \
  --benchmark_out="$dir/ours.json" --benchmark_out_format=json >/dev/null

runs=10
find "$big" -maxdepth 1 -printf '%y %s %T@ %f\n' | sort -f >/dev/null  # warm the cache
start=$(now)
for _ in $(seq $runs); do find "$big" -maxdepth 1 -printf '%y %s %T@ %f\n' | sort -f > "$dir/peer.out"; done
end=$(now)
echo "find | sort -f wrote $(wc -l < "$dir/peer.out") lines a run"
find_ms=$(awk -v ns=$((end - start)) -v n=$runs 'BEGIN { printf "%.3f", ns / n / 1e6 }')

ms() { jq --arg n "$1" '.benchmarks[] | select(.name | startswith($n)) | .real_time' "$dir/ours.json"; }
first=$(ms BrowseFirstPage)
later=$(ms BrowseOffset50000)
awk -v f="$first" -v l="$later" -v p="$find_ms" 'BEGIN {
  printf "browse_server_files: first page %.1f ms, offset 50000 %.1f ms; find | sort -f %.1f ms\n", f, l, p
  printf "ratio to find | sort -f: first page %.2fx, offset 50000 %.2fx (goal: at most 2x)\n", f / p, l / p
}'
