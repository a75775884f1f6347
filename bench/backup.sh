#!/usr/bin/env bash
# A backup of a 1 GB world folder through create_backup, against
# `zip -r -q -6` of the same folder; a restore of that archive through
# restore_backup into an empty server folder, against `unzip -o -q` into an
# empty folder, and then over the server it was made of, against unzip over
# its own output; all in the same run, on the same file system. Then a
# folder holding a 5 GiB sparse file, whose archive needs Zip64 sizes,
# checked by `unzip -t` and Python's zipfile.
set -euo pipefail
. "$(dirname "$0")/common.bash"

# The world: 240 region files of 4 MiB (sectors of random bytes among
# sectors of repeated block text, as chunk data reads), 4,000 small data
# files, level.dat.
world=$dir/servers/big/world
mkdir -p "$world/region" "$world/data" "$dir/servers/empty"
python3 "$(dirname "$0")/make_world.py" "$world" 4000
bytes=$(du -sb "$dir/servers/big" | cut -f1)
echo "folder: $(find "$dir/servers/big" -type f | wc -l) files, $((bytes / 1024 / 1024)) MiB; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"

data=$dir/data
mkdir -p "$data/com.ostrivelkane.desktop"
jq -n --arg big "$dir/servers/big" --arg empty "$dir/servers/empty" '
  def server($id; $path): {id: $id, name: $id, path: $path, core: "vanilla", version: "1.21",
    javaPath: "", maxMemoryMib: 1024, jvmArgs: "", port: 25565, createdAt: 0};
  [server("big"; $big), server("empty"; $empty)]' > "$data/com.ostrivelkane.desktop/instances.json"
echo '{"keepBackupDays": 0}' > "$data/com.ostrivelkane.desktop/settings.json"
invoke() { printf '{"cmd":"%s","args":%s,"road":"window"}\n' "$1" "$2" | XDG_DATA_HOME=$data "$call"; }
# create_backup of server $1; sets backup_ms and archive
back_up() {
  local start reply name
  start=$(now)
  reply=$(invoke create_backup "{\"id\":\"$1\",\"note\":\"bench\"}")
  backup_ms=$(ms_since "$start")
  name=$(jq -r '.ok.fileName' <<<"$reply")
  [ "$name" != null ] || { echo "create_backup of $1 failed: $reply" >&2; exit 1; }
  archive=$data/com.ostrivelkane.desktop/server-data/$1/backups/$name
}

cat "$dir"/servers/big/world/region/* > /dev/null  # both read from the cache
back_up big
ours_ms=$backup_ms
name=$(basename "$archive")

start=$(now)
(cd "$dir/servers/big" && zip -r -q -6 "$dir/peer.zip" .)
zip_ms=$(ms_since "$start")
unzip -t -q "$archive" > /dev/null || { echo "unzip -t refused our archive" >&2; exit 1; }

restore_backups=$data/com.ostrivelkane.desktop/server-data/empty/backups
mkdir -p "$restore_backups"
ln "$archive" "$restore_backups/$name"
start=$(now)
reply=$(invoke restore_backup "{\"id\":\"empty\",\"fileName\":\"$name\"}")
restore_ms=$(ms_since "$start")
jq -e '.ok' <<<"$reply" > /dev/null || { echo "restore_backup failed: $reply" >&2; exit 1; }
mkdir "$dir/peer-out"
start=$(now)
unzip -o -q "$archive" -d "$dir/peer-out"
unzip_ms=$(ms_since "$start")
diff -r "$dir/servers/big/world" "$dir/servers/empty/world" > /dev/null || { echo "the restore differs" >&2; exit 1; }
# The same archive over the server it was made of (its safety backup, the
# swap and the old copy's removal included), against unzip over its own
# first output
start=$(now)
reply=$(invoke restore_backup "{\"id\":\"big\",\"fileName\":\"$name\"}")
over_ms=$(ms_since "$start")
jq -e '.ok' <<<"$reply" > /dev/null || { echo "restore_backup over the server failed: $reply" >&2; exit 1; }
start=$(now)
unzip -o -q "$archive" -d "$dir/peer-out"
unzip_over_ms=$(ms_since "$start")
diff -r "$dir/peer-out/world" "$dir/servers/big/world" > /dev/null || { echo "the restore over the server differs" >&2; exit 1; }

ours_size=$(stat -c %s "$archive")
zip_size=$(stat -c %s "$dir/peer.zip")
echo "both archive the same $(find "$dir/servers/big" -type f | wc -l) files, $bytes bytes"
awk -v o="$ours_ms" -v z="$zip_ms" -v os="$ours_size" -v zs="$zip_size" -v r="$restore_ms" -v u="$unzip_ms" 'BEGIN {
  printf "create_backup %d ms, %.1f MiB; zip -r -q -6 %d ms, %.1f MiB\n", o, os / 1048576, z, zs / 1048576
  printf "backup speed-up over zip: %.2fx (goal: at least 3x on 8 cores); size ratio %.4f (goal: at most 1)\n", z / o, os / zs
  printf "restore_backup %d ms; unzip -o -q %d ms; ratio to unzip: %.2fx\n", r, u, r / u
}'
echo "over the server: restore_backup $over_ms ms; unzip -o -q over its own output $unzip_over_ms ms"
goal_time "create_backup of a 1 GB folder against zip -r -q -6, ms" "$ours_ms" "$zip_ms" 0.333
goal_time "create_backup archive size against zip -r -q -6, bytes" "$ours_size" "$zip_size" 1
goal_time "restore_backup of the 1 GB archive into an empty server against unzip -o -q, ms" "$restore_ms" "$unzip_ms" 1
goal_time "restore_backup of the 1 GB archive over its server against unzip -o -q over its output, ms" \
  "$over_ms" "$unzip_over_ms" 1
rm -rf "$dir/servers/big" "$dir/peer.zip" "$dir/peer-out" "$dir/servers/empty"/*

# 5 GiB of holes, and a file after it
sparse=$dir/servers/sparse
mkdir -p "$sparse"
truncate -s 5G "$sparse/huge.bin"
echo "after the big one" > "$sparse/after.txt"
jq --arg p "$sparse" '. + [{id: "sparse", name: "sparse", path: $p, core: "vanilla", version: "1.21",
  javaPath: "", maxMemoryMib: 1024, jvmArgs: "", port: 25565, createdAt: 0}]' \
  "$data/com.ostrivelkane.desktop/instances.json" > "$dir/i.json"
mv "$dir/i.json" "$data/com.ostrivelkane.desktop/instances.json"
back_up sparse
sparse_ms=$backup_ms
unzip -t -q "$archive" > /dev/null || { echo "unzip -t refused the 5 GiB archive" >&2; exit 1; }
python3 - "$archive" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    sizes = {i.filename: i.file_size for i in z.infolist()}
    assert sizes["huge.bin"] == 5 << 30, sizes
    assert z.testzip() is None
PY
echo "5 GiB sparse file: create_backup $sparse_ms ms, $(stat -c %s "$archive") bytes; unzip -t and zipfile agree"
goal_met "a backup holding a 5 GiB file passes unzip -t and Python's zipfile"
