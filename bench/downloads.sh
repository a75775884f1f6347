#!/usr/bin/env bash
# A 1 GiB download from the loopback HTTPS fake through our client against
# `curl -o` of the same address, then SHA-256 and SHA-512 of that file
# against sha256sum and sha512sum. One run each, in the same run.
set -euo pipefail
. "$(dirname "$0")/common.bash"
bin=$build/bench/ostrivelkane_bench
size=$((1024 * 1024 * 1024))
. "$(dirname "$0")/https_fake.bash"

start_https_fake
url="https://cdn.modrinth.com/bytes?n=$size"

OV_BENCH_CA=$dir/ca.pem OV_BENCH_PORT=$port OV_BENCH_URL=$url OV_BENCH_OUT=$dir/ours.bin \
  "$bin" --benchmark_filter='^DownloadFile' --benchmark_out="$dir/download.json" --benchmark_out_format=json \
  >/dev/null 2>"$dir/bench.err" || { cat "$dir/bench.err" >&2; exit 1; }
[ "$(stat -c %s "$dir/ours.bin")" -eq "$size" ] || { echo "our download is short" >&2; exit 1; }
rm -f "$dir/ours.bin"

start=$(now)
curl -sS --cacert "$dir/ca.pem" --connect-to "::127.0.0.1:$port" -o "$dir/curl.bin" "$url"
curl_ms=$(ms_since "$start")
[ "$(stat -c %s "$dir/curl.bin")" -eq "$size" ] || { echo "curl's download is short" >&2; exit 1; }

file=$dir/curl.bin
cat "$file" >/dev/null  # both hashers read from the page cache
OV_BENCH_FILE=$file "$bin" --benchmark_filter='^Digest' --benchmark_out="$dir/digest.json" \
  --benchmark_out_format=json >/dev/null 2>"$dir/bench.err" || { cat "$dir/bench.err" >&2; exit 1; }
start=$(now); peer "$dir/sha256" sha256sum "$file"; sha256sum_ms=$(ms_since "$start")
start=$(now); peer "$dir/sha512" sha512sum "$file"; sha512sum_ms=$(ms_since "$start")
echo "both sides hash $(stat -c %s "$file") bytes"

ms() { jq --arg n "$2" '.benchmarks[] | select(.name == $n) | .real_time' "$1"; }
ours_dl=$(ms "$dir/download.json" DownloadFile/iterations:1/real_time)
ours_256=$(ms "$dir/digest.json" Digest/Sha256/iterations:1/real_time)
ours_512=$(ms "$dir/digest.json" Digest/Sha512/iterations:1/real_time)
awk -v o="$ours_dl" -v c="$curl_ms" -v a="$ours_256" -v b="$sha256sum_ms" -v x="$ours_512" -v y="$sha512sum_ms" 'BEGIN {
  printf "1 GiB download: ours %.0f ms, curl -o %.0f ms; curl takes %.2fx our time\n", o, c, c / o
  printf "SHA-256 of 1 GiB: ours %.0f ms, sha256sum %.0f ms; sha256sum takes %.2fx our time\n", a, b, b / a
  printf "SHA-512 of 1 GiB: ours %.0f ms, sha512sum %.0f ms; sha512sum takes %.2fx our time\n", x, y, y / x
}'
