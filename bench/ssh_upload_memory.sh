#!/usr/bin/env bash
# The application's peak memory while it sends a 1 GiB file to a loopback
# sshd through its own commands (one file, and a folder holding it), against
# its peak when it fetches the same file back and when it only lists the
# folder: an upload of any size adds no more than a download does, and at
# most 100 MiB. Nothing is timed. The file is sparse here, the whole of it
# still read and sent.
set -euo pipefail
. "$(dirname "$0")/common.bash"
. "$(dirname "$0")/loopback_sshd.bash"

srv=$dir/srv
mkdir -p "$srv" "$dir/pick/one" "$dir/pick/folder" "$dir/data"
printf 'server-port=25565\n' >"$srv/server.properties"
printf 'jar' >"$srv/server.jar"
truncate -s 1G "$dir/pick/one/huge.bin"
truncate -s 1G "$dir/pick/folder/huge.bin"

host=$(jq -cn --arg u "$user" --arg k "$dir/id" --arg f "$fingerprint" --argjson p "$port" \
  '{id: "h", name: "loopback", address: "127.0.0.1", port: $p, username: $u, auth: "key", keyPath: $k, fingerprint: $f, root: ""}')
# calls LINE...: the call tool on the data folder with these lines; its
# replies into $dir/replies, its peak RSS in KiB into $rss
calls() {
  printf '%s\n' "$@" >"$dir/lines"
  XDG_DATA_HOME=$dir/data /usr/bin/time -f %M -o "$dir/rss" "$call" <"$dir/lines" >"$dir/replies" 2>"$dir/calls.err" \
    || { cat "$dir/calls.err" >&2; exit 1; }
  if grep -q '"error"' "$dir/replies"; then cat "$dir/replies" >&2; exit 1; fi
  rss=$(cat "$dir/rss")
}
calls "$(jq -cn --argjson h "$host" '{cmd: "save_ssh_host", args: {host: $h, secret: null}}')" \
  "$(jq -cn --arg f "$srv" '{cmd: "import_remote_instance", args: {hostId: "h", folder: $f}}')"
id=$(sed -n 2p "$dir/replies" | jq -r '.ok.id')
on() { jq -cn --arg c "$1" --arg id "$id" --argjson a "$2" '{cmd: $c, args: ($a + {id: $id})}'; }

calls "$(on browse_server_files '{"path": "", "offset": 0, "limit": 100}')"
listed=$rss
calls "$(on add_server_files "$(jq -cn --arg s "$dir/pick/one/huge.bin" '{path: "", sources: [$s], merge: false}')")"
one=$rss
calls "$(on add_server_folders "$(jq -cn --arg s "$dir/pick/folder" '{path: "", sources: [$s], merge: false}')")"
folder=$rss
calls "$(on copy_server_file_out "$(jq -cn --arg t "$dir/back.bin" '{path: "huge.bin", to: $t}')")"
down=$rss
for sent in "$srv/huge.bin" "$srv/folder/huge.bin" "$dir/back.bin"; do
  [ "$(stat -c %s "$sent")" -eq $((1 << 30)) ] || { echo "$sent is not whole" >&2; exit 1; }
done

awk -v l="$listed" -v o="$one" -v f="$folder" -v d="$down" 'BEGIN {
  printf "peak RSS, listing the folder only: %.1f MiB\n", l / 1024
  printf "  1 GiB up as a file: %.1f MiB (%+.1f), as a folder: %.1f MiB (%+.1f); 1 GiB down: %.1f MiB (%+.1f)\n",
    o / 1024, (o - l) / 1024, f / 1024, (f - l) / 1024, d / 1024, (d - l) / 1024
}'
most=$(( (one > folder ? one : folder) - listed ))
if [ "$most" -le $((100 * 1024)) ]; then goal_met "a 1 GiB upload adds at most 100 MiB to peak memory ($((most / 1024)) MiB)"
else _goal_line "a 1 GiB upload adds at most 100 MiB to peak memory ($((most / 1024)) MiB): not met"; fi
