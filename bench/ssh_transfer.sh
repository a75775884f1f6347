#!/usr/bin/env bash
# 64 MiB up and down over SFTP to a loopback sshd through our SSH core,
# against scp of the same file to and from the same sshd. One run each, in
# the same run.
set -euo pipefail
. "$(dirname "$0")/common.bash"
bin=$build/bench/ostrivelkane_bench
. "$(dirname "$0")/loopback_sshd.bash"

head -c $((64 * 1024 * 1024)) /dev/urandom >"$dir/source.bin"
mkdir -p "$dir/data"
XDG_DATA_HOME=$dir/data OV_BENCH_SSH_PORT=$port OV_BENCH_SSH_KEY=$dir/id OV_BENCH_SSH_FP=$fingerprint \
  OV_BENCH_SSH_USER=$user OV_BENCH_FILE=$dir/source.bin OV_BENCH_REMOTE=$dir/ours-up.bin OV_BENCH_BACK=$dir/ours-down.bin \
  "$bin" --benchmark_filter='^Sftp' --benchmark_out="$dir/sftp.json" --benchmark_out_format=json \
  >/dev/null 2>"$dir/bench.err" || { cat "$dir/bench.err" >&2; exit 1; }
cmp -s "$dir/source.bin" "$dir/ours-up.bin" || { echo "our upload differs" >&2; exit 1; }
cmp -s "$dir/source.bin" "$dir/ours-down.bin" || { echo "our download differs" >&2; exit 1; }

scp_opts=(-q -P "$port" -i "$dir/id" -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null)
start=$(now); scp "${scp_opts[@]}" "$dir/source.bin" "$user@127.0.0.1:$dir/scp-up.bin"; scp_up=$(ms_since "$start")
start=$(now); scp "${scp_opts[@]}" "$user@127.0.0.1:$dir/source.bin" "$dir/scp-down.bin"; scp_down=$(ms_since "$start")
cmp -s "$dir/source.bin" "$dir/scp-down.bin" || { echo "scp's download differs" >&2; exit 1; }

ms() { jq --arg n "$1" '.benchmarks[] | select(.name == $n) | .real_time' "$dir/sftp.json"; }
up=$(ms SftpUpload/iterations:1/real_time)
down=$(ms SftpDownload/iterations:1/real_time)
awk -v u="$up" -v su="$scp_up" -v d="$down" -v sd="$scp_down" 'BEGIN {
  printf "64 MiB up over SFTP: ours %.0f ms, scp %.0f ms; we take %.2fx the time of scp\n", u, su, u / su
  printf "64 MiB down over SFTP: ours %.0f ms, scp %.0f ms; we take %.2fx the time of scp\n", d, sd, d / sd
}'
