#!/usr/bin/env bash
# A backup of a 1 GB server folder made on a loopback SSH host, against
# `ssh host tar -czf` of the same folder run directly; and a copy of that
# folder as a server of this computer onto the host (upload_instance_to_host),
# against `scp -r`. One run each, in the same run, with each side's peak RSS.
set -euo pipefail
. "$(dirname "$0")/common.bash"
bin=$build/bench/ostrivelkane_bench
. "$(dirname "$0")/loopback_sshd.bash"

# The server: 240 region files of 4 MiB (random sectors among repeated block
# text, as chunk data reads), 2,000 small data files, level.dat.
srv=$dir/local/server
mkdir -p "$srv/world/region" "$srv/world/data" "$dir/hostroot"
python3 "$(dirname "$0")/make_world.py" "$srv/world" 2000
printf 'server-port=25565\n' >"$srv/server.properties"
bytes=$(du -sb "$srv" | cut -f1)
echo "folder: $(find "$srv" -type f | wc -l) files, $((bytes / 1024 / 1024)) MiB; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"

run_ours() {  # filter -> json file; peak RSS in KiB on stdout's last line via time
  mkdir -p "$dir/data-$1"
  XDG_DATA_HOME=$dir/data-$1 OV_BENCH_SSH_PORT=$port OV_BENCH_SSH_KEY=$dir/id OV_BENCH_SSH_FP=$fingerprint \
    OV_BENCH_SSH_USER=$user OV_BENCH_ROOT=$dir/hostroot OV_BENCH_FOLDER=$srv \
    /usr/bin/time -f '%M' -o "$dir/$1.rss" "$bin" --benchmark_filter="^$1/" \
    --benchmark_out="$dir/$1.json" --benchmark_out_format=json >/dev/null 2>"$dir/$1.err" || { cat "$dir/$1.err" >&2; exit 1; }
}
ms() { jq '.benchmarks[0].real_time' "$dir/$1.json"; }
ssh_opts=(-p "$port" -i "$dir/id" -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -q)
scp_opts=(-q -P "$port" -i "$dir/id" -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null)
peak() { /usr/bin/time -f '%M' -o "$dir/peer.rss" "$@"; cat "$dir/peer.rss"; }

run_ours SshHostBackup
ours_backup=$(ms SshHostBackup)
archive=$(ls "$dir/local/.ostrivelkane-backups/server/"*.tar.gz)
tar -tzf "$archive" >/dev/null
start=$(now)
peer_backup_rss=$(peak ssh "${ssh_opts[@]}" "$user@127.0.0.1" "tar -czf '$dir/peer.tar.gz' -C '$srv' .")
peer_backup=$(ms_since "$start")

run_ours SshHostUpload
ours_upload=$(ms SshHostUpload)
[ -f "$dir/hostroot/bench_upload/world/level.dat" ] || { echo "the upload left no server on the host" >&2; exit 1; }
start=$(now)
peer_upload_rss=$(peak scp -r "${scp_opts[@]}" "$srv" "$user@127.0.0.1:$dir/hostroot/scp-copy")
peer_upload=$(ms_since "$start")

awk -v o="$ours_backup" -v p="$peer_backup" -v orss="$(cat "$dir/SshHostBackup.rss")" -v prss="$peer_backup_rss" 'BEGIN {
  printf "backup on the host: ours %.0f ms, ssh tar -czf %.0f ms; we take %.2fx the time; peak RSS ours %.1f MiB, ssh %.1f MiB\n", o, p, o / p, orss / 1024, prss / 1024 }'
awk -v o="$ours_upload" -v p="$peer_upload" -v orss="$(cat "$dir/SshHostUpload.rss")" -v prss="$peer_upload_rss" 'BEGIN {
  printf "server onto the host: ours %.0f ms, scp -r %.0f ms; we take %.2fx the time; peak RSS ours %.1f MiB, scp %.1f MiB\n", o, p, o / p, orss / 1024, prss / 1024 }'
