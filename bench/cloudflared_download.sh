#!/usr/bin/env bash
# Fetching a 40 MB cloudflared from the loopback release host (metadata, body,
# checks, digest record) against `curl -o f` plus `sha256sum f` of the same
# body. One run each, in the same run.
set -euo pipefail
. "$(dirname "$0")/common.bash"
bin=$build/bench/ostrivelkane_bench
. "$(dirname "$0")/https_fake.bash"

# A real program padded to 40 MB with bytes that do not compress.
cp /bin/true "$dir/cloudflared"
head -c $((40 * 1000 * 1000 - $(stat -c %s /bin/true))) /dev/urandom >>"$dir/cloudflared"
sum=$(sha256sum "$dir/cloudflared" | cut -d' ' -f1)
printf '{"tag_name":"2024.12.2","assets":[{"name":"cloudflared-linux-amd64","digest":"sha256:%s"}]}' "$sum" >"$dir/release.json"
asset=/cloudflare/cloudflared/releases/download/2024.12.2/cloudflared-linux-amd64

start_https_fake "/repos/cloudflare/cloudflared/releases/tags/2024.12.2=$dir/release.json" \
  "$asset=$dir/cloudflared"

mkdir -p "$dir/home"
XDG_DATA_HOME=$dir/home OV_BENCH_CA=$dir/ca.pem OV_BENCH_PORT=$port \
  "$bin" --benchmark_filter='^FetchCloudflared' --benchmark_out="$dir/ours.json" --benchmark_out_format=json \
  >/dev/null 2>"$dir/bench.err" || { cat "$dir/bench.err" >&2; exit 1; }
got=$dir/home/com.ostrivelkane.desktop/tunnel/cloudflared
[ "$(sha256sum "$got" | cut -d' ' -f1)" = "$sum" ] || { echo "our fetch is not the body" >&2; exit 1; }

start=$(now)
curl -sS --cacert "$dir/ca.pem" --connect-to "::127.0.0.1:$port" -o "$dir/f" "https://github.com$asset"
echo "$sum  $dir/f" | sha256sum -c --status
peer_ms=$(ms_since "$start")

ours_ms=$(jq '.benchmarks[] | select(.name == "FetchCloudflared/iterations:1/real_time") | .real_time' "$dir/ours.json")
awk -v o="$ours_ms" -v p="$peer_ms" 'BEGIN {
  printf "cloudflared fetch of 40 MB: ours %.0f ms, curl -o f + sha256sum f %.0f ms; the peer takes %.2fx our time\n", o, p, p / o
}'
