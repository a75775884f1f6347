#!/usr/bin/env bash
# A backup of a 1 GB server folder on a loopback sshd through the backup
# command's SSH branch, against `tar -czf` of the same folder run over ssh
# directly; then that folder, as a server of this computer, copied onto the
# host with upload_instance_to_host, against `scp -r` to a real folder of the
# same host. One run each, in the same run; both sides' peak RSS, and what the
# copy adds to our process's own (which holds the whole application).
# BENCH_WORLD_FILES sets the number of small files (4,000 by default).
set -euo pipefail
. "$(dirname "$0")/common.bash"
bin=$build/bench/ostrivelkane_bench
. "$(dirname "$0")/loopback_sshd.bash"

srv=$dir/root/big
mkdir -p "$srv/world/region" "$srv/world/data" "$dir/servers" "$dir/data"
python3 "$(dirname "$0")/make_world.py" "$srv/world" "${BENCH_WORLD_FILES:-4000}"
printf "server-port=25565\nmotd=bench\n" >"$srv/server.properties"
bytes=$(du -sb "$srv" | cut -f1)
echo "folder: $(find "$srv" -type f | wc -l) files, $((bytes / 1024 / 1024)) MiB; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
cat "$srv"/world/region/* >/dev/null  # every run reads from the cache

run_ours() {  # $1 the benchmark; prints its milliseconds, leaves the peak RSS in $dir/rss
  XDG_DATA_HOME=$dir/data OV_BENCH_SSH_PORT=$port OV_BENCH_SSH_KEY=$dir/id OV_BENCH_SSH_FP=$fingerprint \
    OV_BENCH_SSH_USER=$user OV_BENCH_FOLDER=$srv OV_BENCH_LOCAL_SERVER=$srv OV_BENCH_ROOT=$dir/servers \
    /usr/bin/time -f %M -o "$dir/rss" "$bin" --benchmark_filter="^$1/" --benchmark_out="$dir/out.json" \
    --benchmark_out_format=json >/dev/null 2>"$dir/bench.err" || { cat "$dir/bench.err" >&2; exit 1; }
  jq '.benchmarks[0] | if .error_occurred then error(.error_message) else .real_time end' "$dir/out.json"
}
ssh_opts=(-p "$port" -i "$dir/id" -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null)

backup_ms=$(run_ours SshBackup)
backup_rss=$(cat "$dir/rss")
archive=$(ls "$dir/root/.ostrivelkane-backups/big/"*-manual.tar.gz)
tar -tzf "$archive" >/dev/null || { echo "our archive does not list" >&2; exit 1; }
start=$(now)
ssh -q "${ssh_opts[@]}" "$user@127.0.0.1" "tar -czf '$dir/peer.tar.gz' -C '$srv' --exclude=./.ostrivelkane-trash --exclude=session.lock ."
tar_ms=$(ms_since "$start")

upload_ms=$(run_ours UploadInstanceToHost)
upload_rss=$(cat "$dir/rss")
upload_before=$(jq '.benchmarks[0].rss_before_kib' "$dir/out.json")
upload_added=$(jq '.benchmarks[0].rss_peak_kib - .benchmarks[0].rss_before_kib | floor' "$dir/out.json")
copy=$(dirname "$(find "$dir/servers" -path "*/world/level.dat" -print -quit)")
[ -n "$copy" ] && [ "$copy" != . ] || { echo "the copied server is missing" >&2; exit 1; }
copy=$(dirname "$copy")
scp_timed "$srv" "$user@127.0.0.1:$dir/scp-copy"
scp_ms=$took
scp_rss=$rss
diff -r "$srv" "$copy" >/dev/null || { echo "our copy differs from the folder" >&2; exit 1; }
diff -r "$srv" "$dir/scp-copy" >/dev/null || { echo "scp's copy differs from the folder" >&2; exit 1; }

awk -v b="$backup_ms" -v t="$tar_ms" -v br="$backup_rss" -v u="$upload_ms" -v s="$scp_ms" -v ur="$upload_rss" \
  -v ub="$upload_before" -v ua="$upload_added" -v sr="$scp_rss" -v ob="$(file_bytes "$copy")" \
  -v sb="$(file_bytes "$dir/scp-copy")" 'BEGIN {
  printf "backup on the host: ours %.0f ms, ssh tar -czf %.0f ms; we take %.2fx the time of tar; peak RSS %d KiB\n", b, t, b / t, br
  printf "server copied onto the host: ours %.0f ms, scp -r %.0f ms; we take %.2fx the time of scp; file bytes there ours %d, scp %d\n", u, s, u / s, ob, sb
  printf "  peak RSS: ours %d KiB (%d KiB before the copy, so the copy adds %d KiB), scp %d KiB\n", ur, ub, ua, sr
}'
goal_time "upload_instance_to_host of a 1 GB server folder, ms" "$upload_ms" "$scp_ms" 1.1
goal_time "memory upload_instance_to_host adds, KiB, against scp -r's whole peak" "$upload_added" "$scp_rss" 4
