#!/usr/bin/env bash
# The transfer screen's SSH pane listing a remote folder of 10,000 entries
# through a loopback sshd, drawn and sorted in headless Chromium, against
# `sftp -b` running `ls -1` on the same folder in the same run; and the 95th
# percentile frame while scrolling the list.
set -euo pipefail
. "$(dirname "$0")/common.bash"
source "$(dirname "$0")/loopback_sshd.bash"
count=10000

mkdir -p "$dir/remote/big"
(cd "$dir/remote/big" && seq -f "entry-%05g.dat" 1 "$count" | xargs touch)

data=$dir/data
mkdir -p "$data"
host=$(jq -nc --arg port "$port" --arg user "$user" --arg key "$dir/id" --arg fp "$fingerprint" \
  '{id: "h", name: "bench", address: "127.0.0.1", port: ($port | tonumber), username: $user, auth: "key",
    keyPath: $key, fingerprint: $fp, root: ""}')
reply=$(printf '{"cmd":"save_ssh_host","args":{"host":%s,"secret":null},"road":"window"}\n' "$host" |
  XDG_DATA_HOME=$data "$call" | grep -v '"event"' | tail -n 1)
jq -e 'has("ok")' <<<"$reply" >/dev/null || { echo "save_ssh_host failed: $reply" >&2; exit 1; }

printf 'ls -1 %s\n' "$dir/remote/big" > "$dir/batch"
sftp_list() {
  /usr/bin/time -f %M -o "$dir/sftp.rss" sftp -q -b "$dir/batch" -i "$dir/id" -P "$port" -o StrictHostKeyChecking=no \
    -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR "$user@127.0.0.1" > "$dir/sftp.out"
}
sftp_list
best=""
for _ in 1 2 3; do
  start=$(now)
  sftp_list
  took=$(ms_since "$start")
  if [[ -z "$best" || "$took" -lt "$best" ]]; then best=$took; fi
done
[ "$(grep -c 'entry-' "$dir/sftp.out")" = "$count" ] || { echo "sftp listed $(grep -c 'entry-' "$dir/sftp.out") entries" >&2; exit 1; }

echo "sftp -b 'ls -1': $(grep -c 'entry-' "$dir/sftp.out") entries ($(read_by "$dir/sftp.out")), best of 3 $best ms, peak RSS $(( $(cat "$dir/sftp.rss") / 1024 )) MiB"

cd "$bench_root/frontend"
node e2e/sftp-bench/measure.mjs "$dir/remote/big" "$data" "$best" "$count" | tee "$dir/out.txt"
figure=$(grep '^figure ' "$dir/out.txt")
goal_time "transfer pane, $count remote entries listed over SSH, drawn and sorted, ms" \
  "$(sed -E 's/.*pane_ms=([0-9.]+).*/\1/' <<<"$figure")" "$best" 1.2
