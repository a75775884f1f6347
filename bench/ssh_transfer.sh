#!/usr/bin/env bash
# 64 MiB up and down over SFTP to a loopback sshd through our SSH core,
# against scp of the same file to and from the same sshd. One run each, in
# the same run, with each side's peak RSS.
set -euo pipefail
. "$(dirname "$0")/common.bash"
bin=$build/bench/ostrivelkane_bench
. "$(dirname "$0")/loopback_sshd.bash"

head -c $((64 * 1024 * 1024)) /dev/urandom >"$dir/source.bin"
mkdir -p "$dir/data"
XDG_DATA_HOME=$dir/data OV_BENCH_SSH_PORT=$port OV_BENCH_SSH_KEY=$dir/id OV_BENCH_SSH_FP=$fingerprint \
  OV_BENCH_SSH_USER=$user OV_BENCH_FILE=$dir/source.bin OV_BENCH_REMOTE=$dir/ours-up.bin OV_BENCH_BACK=$dir/ours-down.bin \
  /usr/bin/time -f %M -o "$dir/rss" "$bin" --benchmark_filter='^Sftp' --benchmark_out="$dir/sftp.json" --benchmark_out_format=json \
  >/dev/null 2>"$dir/bench.err" || { cat "$dir/bench.err" >&2; exit 1; }
cmp -s "$dir/source.bin" "$dir/ours-up.bin" || { echo "our upload differs" >&2; exit 1; }
cmp -s "$dir/source.bin" "$dir/ours-down.bin" || { echo "our download differs" >&2; exit 1; }

# our side runs on a connection made before its clock starts: scp's own
# start-up (a process, a login) is measured with an empty file and taken off
: >"$dir/empty.bin"
scp_timed "$dir/empty.bin" "$user@127.0.0.1:$dir/scp-empty.bin"; scp_start=$took
scp_timed "$dir/source.bin" "$user@127.0.0.1:$dir/scp-up.bin"; scp_up=$((took - scp_start)); scp_up_rss=$rss
scp_timed "$user@127.0.0.1:$dir/source.bin" "$dir/scp-down.bin"; scp_down=$((took - scp_start)); scp_down_rss=$rss
cmp -s "$dir/source.bin" "$dir/scp-up.bin" || { echo "scp's upload differs" >&2; exit 1; }
cmp -s "$dir/source.bin" "$dir/scp-down.bin" || { echo "scp's download differs" >&2; exit 1; }

ms() { jq --arg n "$1" '.benchmarks[] | select(.name == $n) | .real_time' "$dir/sftp.json"; }
up=$(ms SftpUpload/iterations:1/real_time)
down=$(ms SftpDownload/iterations:1/real_time)
bytes=$(stat -c %s "$dir/source.bin")
awk -v u="$up" -v su="$scp_up" -v d="$down" -v sd="$scp_down" -v b="$bytes" -v ss="$scp_start" -v orss="$(cat "$dir/rss")" \
  -v sur="$scp_up_rss" -v sdr="$scp_down_rss" 'BEGIN {
  printf "64 MiB up over SFTP (%d bytes each): ours %.0f ms, scp %.0f ms past its %d ms start-up; we take %.2fx the time of scp\n", b, u, su, ss, u / su
  printf "64 MiB down over SFTP (%d bytes each): ours %.0f ms, scp %.0f ms past its start-up; we take %.2fx the time of scp\n", b, d, sd, d / sd
  printf "  peak RSS: ours %.1f MiB (the whole application, both ways), scp %.1f MiB up, %.1f MiB down\n", orss / 1024, sur / 1024, sdr / 1024
}'
goal_time "64 MiB SFTP upload, ms past scp's start-up" "$up" "$scp_up" 1.1
goal_time "64 MiB SFTP download, ms past scp's start-up" "$down" "$scp_down" 1.1
