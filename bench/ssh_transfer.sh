#!/usr/bin/env bash
# 64 MiB up and down over SFTP to a loopback sshd through our SSH core,
# against scp of the same file to and from the same sshd, in the same run:
# the best of three on each side (one run swings by a tenth on a shared
# machine), with each side's peak RSS.
set -euo pipefail
. "$(dirname "$0")/common.bash"
bin=$build/bench/ostrivelkane_bench
. "$(dirname "$0")/loopback_sshd.bash"

head -c $((64 * 1024 * 1024)) /dev/urandom >"$dir/source.bin"
mkdir -p "$dir/data"
XDG_DATA_HOME=$dir/data OV_BENCH_SSH_PORT=$port OV_BENCH_SSH_KEY=$dir/id OV_BENCH_SSH_FP=$fingerprint \
  OV_BENCH_SSH_USER=$user OV_BENCH_FILE=$dir/source.bin OV_BENCH_REMOTE=$dir/ours-up.bin OV_BENCH_BACK=$dir/ours-down.bin \
  /usr/bin/time -f %M -o "$dir/rss" "$bin" --benchmark_filter='^Sftp' --benchmark_repetitions=3 --benchmark_out="$dir/sftp.json" --benchmark_out_format=json \
  >/dev/null 2>"$dir/bench.err" || { cat "$dir/bench.err" >&2; exit 1; }
cmp -s "$dir/source.bin" "$dir/ours-up.bin" || { echo "our upload differs" >&2; exit 1; }
cmp -s "$dir/source.bin" "$dir/ours-down.bin" || { echo "our download differs" >&2; exit 1; }

# our side runs on a connection made before its clock starts: scp's own
# start-up (a process, a login) is measured with an empty file and taken off
: >"$dir/empty.bin"
# best_scp VAR FROM TO: the fewest ms of three scp runs into $VAR, their highest peak RSS into ${VAR}_rss
best_scp() {
  local best= most=0
  for _ in 1 2 3; do
    scp_timed "$2" "$3"
    if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
    if [ "$rss" -gt "$most" ]; then most=$rss; fi
  done
  printf -v "$1" %s "$best"
  printf -v "${1}_rss" %s "$most"
}
best_scp scp_start "$dir/empty.bin" "$user@127.0.0.1:$dir/scp-empty.bin"
best_scp scp_up "$dir/source.bin" "$user@127.0.0.1:$dir/scp-up.bin"; scp_up=$((scp_up - scp_start))
best_scp scp_down "$user@127.0.0.1:$dir/source.bin" "$dir/scp-down.bin"; scp_down=$((scp_down - scp_start))
cmp -s "$dir/source.bin" "$dir/scp-up.bin" || { echo "scp's upload differs" >&2; exit 1; }
cmp -s "$dir/source.bin" "$dir/scp-down.bin" || { echo "scp's download differs" >&2; exit 1; }

ms() { jq --arg n "$1" '[.benchmarks[] | select(.run_name == $n and .run_type == "iteration") | .real_time] | min' "$dir/sftp.json"; }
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
