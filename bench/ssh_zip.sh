#!/usr/bin/env bash
# zip_server_paths of a 200 MiB server folder on a loopback sshd (its SSH
# branch runs zip on the host), against `ssh host 'cd D && zip -qr -6 x.zip .'`
# of the same folder, three runs each, alternating, in the same run; reports
# the medians and their ratio.
set -euo pipefail
. "$(dirname "$0")/common.bash"
bin=$build/bench/ostrivelkane_bench
. "$(dirname "$0")/loopback_sshd.bash"

srv=$dir/root/zipme
mkdir -p "$srv/world/region" "$srv/plugins" "$dir/data"
# region files hold compressed chunks already: random bytes stand in for them
for i in $(seq 0 5); do head -c $((25 * 1024 * 1024)) /dev/urandom >"$srv/world/region/r.$i.0.mca"; done
# configuration-like text, compressible as such files are
for d in $(seq 0 49); do
  mkdir -p "$srv/plugins/p$d"
  head -c $((1024 * 1024 * 3 / 4)) /dev/urandom | base64 -w 76 | (cd "$srv/plugins/p$d" && split -b 10240 -a 3 -d - c.)
done
printf "server-port=25565\nmotd=bench\n" >"$srv/server.properties"
echo "folder: $(find "$srv" -type f | wc -l) files, $(( $(du -sb "$srv" | cut -f1) / 1024 / 1024 )) MiB; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
cat "$srv"/world/region/* >/dev/null

ssh_opts=(-p "$port" -i "$dir/id" -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null)
ours=() peer=()
for run in 1 2 3; do
  rm -f "$srv"/bench*.zip "$srv/x.zip"
  XDG_DATA_HOME=$dir/data OV_BENCH_SSH_PORT=$port OV_BENCH_SSH_KEY=$dir/id OV_BENCH_SSH_FP=$fingerprint \
    OV_BENCH_SSH_USER=$user OV_BENCH_ZIP_FOLDER=$srv OV_BENCH_ZIP_ITEMS=world,plugins,server.properties \
    "$bin" --benchmark_filter='^SshZipPaths/' --benchmark_out="$dir/out.json" --benchmark_out_format=json \
    >/dev/null 2>"$dir/bench.err" || { cat "$dir/bench.err" >&2; exit 1; }
  ours+=($(jq '.benchmarks[0] | if .error_occurred then error(.error_message) else .real_time end' "$dir/out.json"))
  unzip -tq "$srv/bench.zip" >/dev/null || { echo "our archive does not test" >&2; exit 1; }
  rm -f "$srv/bench.zip"
  start=$(now)
  ssh -q "${ssh_opts[@]}" "$user@127.0.0.1" "cd '$srv' && zip -qr -6 x.zip ."
  peer+=($(ms_since "$start"))
done
median() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
awk -v o="$(median "${ours[@]}")" -v p="$(median "${peer[@]}")" 'BEGIN {
  printf "zip of the folder on the host: ours %.0f ms, ssh zip -qr -6 %.0f ms (medians of 3); we take %.2fx the time of zip\n", o, p, o / p
}'
