#!/usr/bin/env bash
# The file panes' transfers, each against a peer tool in the same run:
# pulling a 200 MiB file and a tree of 10,000 small files from a loopback
# sshd through sftp_transfer against `scp` and `scp -r` of the same, and
# pushing a 1 GiB file to the loopback panel's daemon against
# `curl -F files=@f` to the same upload address. Both sides' peak RSS is
# reported; the start-up of each side (a process, a login) is measured with
# an empty file and taken off for the 200 MiB figure.
set -euo pipefail
. "$(dirname "$0")/common.bash"
src=$bench_root
panel_pid=
source "$(dirname "$0")/loopback_sshd.bash"
on_exit '[ -n "$panel_pid" ] && kill "$panel_pid" 2>/dev/null && wait "$panel_pid" 2>/dev/null'

# 100 folders of 100 files of 1 KiB
python3 - "$dir/remote/tree" <<'PY'
import os, sys
root = sys.argv[1]
for d in range(100):
    os.makedirs(f"{root}/d{d:03}")
    for f in range(100):
        with open(f"{root}/d{d:03}/f{f:03}.txt", "wb") as out:
            out.write(os.urandom(1024))
PY

data=$dir/data
mkdir -p "$data" "$dir/ours" "$dir/scp"
invoke() {
  printf '{"cmd":"%s","args":%s,"road":"window"}\n' "$1" "$2" |
    XDG_DATA_HOME=$data /usr/bin/time -f %M -o "$dir/rss" "$call" | grep -v '"event"' | tail -n 1
}
host=$(jq -nc --arg port "$port" --arg user "$user" --arg key "$dir/id" --arg fp "$fingerprint" \
  '{id: "h", name: "bench", address: "127.0.0.1", port: ($port | tonumber), username: $user, auth: "key",
    keyPath: $key, fingerprint: $fp, root: ""}')
reply=$(invoke save_ssh_host "{\"host\":$host,\"secret\":null}")
jq -e 'has("ok")' <<<"$reply" >/dev/null || { echo "save_ssh_host failed: $reply" >&2; exit 1; }

# pull NAME: sftp_transfer of one item into $dir/ours; its milliseconds in
# $took, its peak RSS in KiB in $rss, the files it sent in $sent
jobs=0
pull() {
  jobs=$((jobs + 1))
  local start reply
  start=$(now)
  reply=$(invoke sftp_transfer "{\"job\":\"b$jobs\",\"from\":{\"kind\":\"ssh\",\"host_id\":\"h\"},\"fromDir\":\"$dir/remote\",\"names\":[\"$1\"],\"to\":{\"kind\":\"local\"},\"toDir\":\"$dir/ours\"}")
  took=$(ms_since "$start")
  rss=$(cat "$dir/rss")
  sent=$(jq '.ok.sent' <<<"$reply")
}
# scp_pull NAME: the same with scp; $took and $rss alike
scp_pull() { scp_timed "$user@127.0.0.1:$dir/remote/$1" "$dir/scp/"; }

head -c $((200 * 1024 * 1024)) /dev/urandom >"$dir/remote/big.bin"
: >"$dir/remote/empty.bin"
pull empty.bin; ours_empty=$took; ours_empty_rss=$rss
pull big.bin; ours_big=$took; ours_big_rss=$rss
[ "$sent" = 1 ] || { echo "the pull did not send the file" >&2; exit 1; }
scp_pull empty.bin; scp_empty=$took
scp_pull big.bin; scp_big=$took; scp_big_rss=$rss
cmp -s "$dir/remote/big.bin" "$dir/ours/big.bin" || { echo "our pull differs" >&2; exit 1; }
cmp -s "$dir/remote/big.bin" "$dir/scp/big.bin" || { echo "scp's pull differs" >&2; exit 1; }
big_bytes=$(stat -c %s "$dir/ours/big.bin")
awk -v o="$ours_big" -v oe="$ours_empty" -v s="$scp_big" -v se="$scp_empty" -v b="$big_bytes" -v sb="$(stat -c %s "$dir/scp/big.bin")" \
  -v orss="$ours_big_rss" -v oerss="$ours_empty_rss" -v srss="$scp_big_rss" 'BEGIN {
  printf "200 MiB pulled through the pane: ours %d ms (%d ms past start-up), scp %d ms (%d ms past start-up); ", o, o - oe, s, s - se
  printf "we take %.2fx the time of scp past start-up; bytes written ours %d, scp %d\n", (o - oe) / (s - se), b, sb
  printf "  peak RSS: ours %.1f MiB (%.1f MiB more than an empty pull), scp %.1f MiB\n", orss / 1024, (orss - oerss) / 1024, srss / 1024
}'
goal_time "200 MiB download through the transfer pane, ms past start-up" $((ours_big - ours_empty)) $((scp_big - scp_empty)) 1.1
goal_time "memory a 200 MiB pane download adds, KiB, against scp's whole peak" $((ours_big_rss - ours_empty_rss)) "$scp_big_rss" 4

pull tree; pull_ms=$took; pull_rss=$rss; pull_added=$((rss - ours_empty_rss))
[ "$sent" = 10000 ] || { echo "the pull did not send 10,000 files: $sent" >&2; exit 1; }
scp_pull tree; scp_ms=$took; scp_rss=$rss
diff -r "$dir/remote/tree" "$dir/ours/tree" >/dev/null || { echo "our pull differs" >&2; exit 1; }
diff -r "$dir/remote/tree" "$dir/scp/tree" >/dev/null || { echo "scp's pull differs" >&2; exit 1; }
tree_bytes=$(file_bytes "$dir/ours/tree")
goal_time "pull of 10,000 files of 1 KiB through the transfer pane, ms" "$pull_ms" "$scp_ms" 1.1
goal_time "memory a pull of 10,000 files adds, KiB, against scp's whole peak" "$pull_added" "$scp_rss" 4
rm -rf "$dir/remote" "$dir/ours" "$dir/scp"

# the panel and one server on it
exec 4< <(python3 -W ignore "$src/tests/panel/fake_panel.py")
panel_pid=$!
read -r panel_port <&4
panel=http://127.0.0.1:$panel_port
reply=$(invoke save_panel_host "{\"host\":{\"id\":\"p\",\"name\":\"\",\"url\":\"$panel\"},\"key\":\"bench-key\"}")
jq -e 'has("ok")' <<<"$reply" >/dev/null || { echo "save_panel_host failed: $reply" >&2; exit 1; }
jq -n '[{id: "ps", name: "ps", path: "panel:abc", core: "vanilla", version: "1.21", javaPath: "", maxMemoryMib: 1024,
  jvmArgs: "", port: 25565, createdAt: 0, panelHost: "p", panelServer: "abc", panelDaemon: "wings"}]' \
  >"$data/com.ostrivelkane.desktop/instances.json"
mkdir -p "$dir/up"
head -c $((1024 * 1024 * 1024)) /dev/urandom >"$dir/up/big.bin"

start=$(now)
reply=$(invoke sftp_transfer "{\"job\":\"b2\",\"from\":{\"kind\":\"local\"},\"fromDir\":\"$dir/up\",\"names\":[\"big.bin\"],\"to\":{\"kind\":\"panel\",\"instance_id\":\"ps\"},\"toDir\":\"/\"}")
push_ms=$(ms_since "$start")
push_rss=$(cat "$dir/rss")
[ "$(jq '.ok.sent' <<<"$reply")" = 1 ] || { echo "the push did not send the file: $reply" >&2; exit 1; }
upload=$(curl -s -H "Authorization: Bearer bench-key" "$panel/api/client/servers/wings/abc/files/upload" | jq -r .attributes.url)
start=$(now)
curl -s -o "$dir/curl.out" -F "files=@$dir/up/big.bin" "$upload&directory=%2Fcurl"
curl_ms=$(ms_since "$start")
sizes=$(curl -s "$panel/__log" | jq -c '[.[] | select(.path == "/daemon/upload") | .body.size]')
[ "$sizes" = "[1073741824,1073741824]" ] || { echo "the daemon received $sizes" >&2; exit 1; }

awk -v p="$pull_ms" -v s="$scp_ms" -v pr="$pull_rss" -v sr="$scp_rss" -v tb="$tree_bytes" -v u="$push_ms" -v c="$curl_ms" -v ur="$push_rss" 'BEGIN {
  printf "pull of 10,000 files of 1 KiB over SFTP (%d bytes on each side): ours %d ms, scp -r %d ms; we take %.2fx the time of scp; peak RSS ours %.1f MiB, scp %.1f MiB\n", tb, p, s, p / s, pr / 1024, sr / 1024
  printf "push of 1 GiB to the panel daemon: ours %d ms, curl -F %d ms; we take %.2fx the time of curl; peak RSS %.1f MiB\n", u, c, u / c, ur / 1024
}'
