#!/usr/bin/env bash
# A 2 GiB folder of a server trashed through trash_server_path from one disk
# to another (the server folder on a tmpfs, the data folder on the disk the
# scratch folder lies on), against `mv` of the same folder between the same
# two disks, in the same run: on a quiet disk, beside a program saving
# 150 MiB/s to that disk, beside dd writing to it as fast as it takes, and
# beside dd writing to it with oflag=direct (each write waits for the disk).
# Each side's every byte is moved and its source removed; ours is on the
# disk before it takes its name, mv's is left to the kernel. Goal: within
# 1.5x of mv, each way; the same beside mv followed by a sync of every file
# and folder it moved, and beside mv followed by `sync -f` (one sync of the
# file system), the peer doing the whole work. Beside them, the disk's own
# time for the same bytes written as one file and synced: what no move that
# has them on the disk before it names them can beat.
# Then the same folder trashed on one disk: a rename.
set -euo pipefail
. "$(dirname "$0")/common.bash"

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: a tmpfs for the server folder needs root"
  exit 0
fi
src=$dir/server-disk
mkdir -p "$src"
mount -t tmpfs -o size=3g tmpfs "$src"
on_exit "umount -l '$src'"
target_fs="$(df -T "$dir" | awk 'NR == 2 { print $1 " (" $2 ")" }')"
device=$(basename "$(df "$dir" | awk 'NR == 2 { print $1 }')")
# what the disk is writing for others meanwhile, MB/s over 3 s
written_by_others() {
  local a b
  a=$(awk -v d="$device" '$3 == d { print $10 }' /proc/diskstats)
  sleep 3
  b=$(awk -v d="$device" '$3 == d { print $10 }' /proc/diskstats)
  echo $(( (${b:-0} - ${a:-0}) * 512 / 3 / 1000000 ))
}
echo "server folder on tmpfs, data folder on $target_fs; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"

# A world's worth of files: 448 region files of 4 MiB, 300 libraries of
# 200 KiB to 1.4 MiB, 4,000 small data files; 2 GiB in all.
server=$src/big
python3 - "$server/world" <<'PY'
import os, random, sys
top = sys.argv[1]
rng = random.Random(3)
for sub in ("region", "libraries", "data"):
    os.makedirs(f"{top}/{sub}", exist_ok=True)
block = os.urandom(1 << 20)
for i in range(448):
    with open(f"{top}/region/r.{i // 32}.{i % 32}.mca", "wb") as f:
        for _ in range(4):
            f.write(block[rng.randrange(1 << 19):][: 1 << 19] * 2)
for i in range(300):
    with open(f"{top}/libraries/lib-{i}.jar", "wb") as f:
        f.write(os.urandom(200 * 1024 * (1 + i % 7)))
for i in range(4000):
    with open(f"{top}/data/map_{i}.dat", "wb") as f:
        f.write(os.urandom(512 + 64 * (i % 16)))
PY
files=$(find "$server/world" -type f | wc -l)
bytes=$(file_bytes "$server/world")
echo "folder: $files files, $((bytes / 1024 / 1024)) MiB"

data=$dir/data
mkdir -p "$data/com.ostrivelkane.desktop"
jq -n --arg p "$server" '[{id: "big", name: "big", path: $p, core: "vanilla", version: "1.21", javaPath: "",
  maxMemoryMib: 1024, jvmArgs: "", port: 25565, createdAt: 0}]' > "$data/com.ostrivelkane.desktop/instances.json"
trash=$data/com.ostrivelkane.desktop/server-data/big/trash
peer_to=$dir/peer
mkdir -p "$peer_to"

# Back where it came from, not timed: a trashed copy or mv's, the disk
# written out before the next run starts.
put_back() {
  mv "$1" "$server/world"
  sync -f "$dir"
}
check_moved() {
  [ ! -e "$server/world" ] || { echo "the folder is still there" >&2; exit 1; }
  [ "$(file_bytes "$1")" -eq "$bytes" ] || { echo "$1 holds $(file_bytes "$1") bytes of $bytes" >&2; exit 1; }
}
trash_once() {
  local start reply stored
  start=$(now)
  reply=$(printf '{"cmd":"trash_server_path","args":{"id":"big","path":"world"},"road":"window"}\n' |
    XDG_DATA_HOME=$data "$call")
  ours_ms=$(ms_since "$start")
  jq -e 'has("ok")' <<<"$reply" > "$dir/reply.check" || { echo "trash_server_path failed: $reply" >&2; exit 1; }
  stored=$(find "$trash" -mindepth 1 -maxdepth 1 -type d -name '*-world' | head -1)
  check_moved "$stored"
  put_back "$stored"
  rm -f "$trash/목록.json"
}
mv_once() {
  local start
  start=$(now)
  mv "$server/world" "$peer_to/world"
  mv_ms=$(ms_since "$start")
  check_moved "$peer_to/world"
  put_back "$peer_to/world"
}
# mv doing the whole work: every file and folder it moved synced after it,
# as ours is before it takes its name
mv_synced_once() {
  local start
  start=$(now)
  mv "$server/world" "$peer_to/world"
  find "$peer_to/world" -print0 | xargs -0 sync --
  synced_ms=$(ms_since "$start")
  check_moved "$peer_to/world"
  put_back "$peer_to/world"
}
# mv and one sync of the file system it moved onto, as `sync -f` makes it
mv_syncfs_once() {
  local start
  start=$(now)
  mv "$server/world" "$peer_to/world"
  sync -f "$peer_to/world"
  syncfs_ms=$(ms_since "$start")
  check_moved "$peer_to/world"
  put_back "$peer_to/world"
}
# The disk's own time for the same bytes: every file of the folder written
# into one file there and synced, the least any move that has them on the
# disk before it names them can take.
disk_once() {
  local start
  start=$(now)
  find "$server/world" -type f -exec cat {} + > "$peer_to/all"
  sync -- "$peer_to/all"
  disk_ms=$(ms_since "$start")
  rm -f "$peer_to/all"
  sync -f "$dir"
}
median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }

# RUNS rounds of both, taking turns; sets ours and theirs (medians, ms).
rounds() {
  local ours_runs=() mv_runs=() synced_runs=() syncfs_runs=() disk_runs=() i
  for ((i = 0; i < $1; i++)); do
    trash_once
    ours_runs+=("$ours_ms")
    mv_once
    mv_runs+=("$mv_ms")
    mv_synced_once
    synced_runs+=("$synced_ms")
    mv_syncfs_once
    syncfs_runs+=("$syncfs_ms")
    disk_once
    disk_runs+=("$disk_ms")
  done
  ours=$(median "${ours_runs[@]}")
  theirs=$(median "${mv_runs[@]}")
  synced=$(median "${synced_runs[@]}")
  syncfs=$(median "${syncfs_runs[@]}")
  disk=$(median "${disk_runs[@]}")
  echo "  trash_server_path: ${ours} ms (runs: ${ours_runs[*]}); mv: ${theirs} ms (runs: ${mv_runs[*]});" \
    "mv and a sync of what it moved: ${synced} ms (runs: ${synced_runs[*]});" \
    "mv and sync -f: ${syncfs} ms (runs: ${syncfs_runs[*]});" \
    "the same bytes written to the disk as one file and synced: ${disk} ms (runs: ${disk_runs[*]})"
}

sync -f "$dir"
echo "quiet disk (others write $(written_by_others) MB/s to it):"
rounds 3
goal_time "a 2 GiB folder trashed across disks against mv of it, quiet, ms" "$ours" "$theirs" 1.5
goal_time "a 2 GiB folder trashed across disks against mv and a sync of what it moved, quiet, ms" "$ours" "$synced" 1.5
goal_time "a 2 GiB folder trashed across disks against mv and sync -f, quiet, ms" "$ours" "$syncfs" 1.5

# Another program writes to the same disk all along, bounded so that the
# disk keeps its room: PIECE MiB a time, each synced (or, with "direct",
# each write past the page cache, waited for by the disk), at about RATE
# MiB/s (0: as fast as the disk takes them), its file begun anew every 4 GiB.
writer=""
start_writer() {
  (
    trap 'kill "$child" 2>/dev/null; exit 0' TERM
    local piece=$1 rate=$2 how=${3:-fsync} at=0 began flags
    if [ "$how" = direct ]; then flags=(oflag=append,direct conv=notrunc); else flags=(oflag=append conv=notrunc,fsync); fi
    while :; do
      began=${EPOCHREALTIME/./}
      if ((at == 0)); then : > "$dir/filler"; fi
      dd if=/dev/zero of="$dir/filler" bs=1M count="$piece" "${flags[@]}" status=none &
      child=$!
      wait "$child"
      at=$(( (at + piece) % 4096 ))
      if ((rate > 0)); then
        left=$(( piece * 1000000 / rate - (${EPOCHREALTIME/./} - began) ))
        if ((left > 0)); then sleep "$((left / 1000000)).$(printf '%06d' $((left % 1000000)))"; fi
      fi
    done
  ) &
  writer=$!
  sleep 3
}
stop_writer() {
  kill "$writer" 2>/dev/null || true
  wait "$writer" 2>/dev/null || true
  writer=""
  rm -f "$dir/filler"
}
on_exit 'if [ -n "$writer" ]; then stop_writer; fi'

start_writer 16 150
echo "beside a program saving 150 MiB/s there, each 16 MiB synced (the disk writes $(written_by_others) MB/s in all):"
rounds 3
stop_writer
goal_time "a 2 GiB folder trashed across disks against mv of it, beside a writer at 150 MiB/s, ms" "$ours" "$theirs" 1.5
goal_time "a 2 GiB folder trashed across disks against mv and a sync of what it moved, beside a writer at 150 MiB/s, ms" "$ours" "$synced" 1.5

start_writer 64 0
echo "beside dd writing as fast as the disk takes it, 64 MiB synced at a time (the disk writes $(written_by_others) MB/s in all):"
rounds 3
stop_writer
goal_time "a 2 GiB folder trashed across disks against mv of it, beside dd at the disk's speed, ms" "$ours" "$theirs" 1.5
goal_time "a 2 GiB folder trashed across disks against mv and a sync of what it moved, beside dd at the disk's speed, ms" "$ours" "$synced" 1.5

start_writer 64 0 direct
echo "beside dd writing with oflag=direct as fast as the disk takes it (the disk writes $(written_by_others) MB/s in all):"
rounds 3
stop_writer
goal_time "a 2 GiB folder trashed across disks against mv of it, beside dd oflag=direct, ms" "$ours" "$theirs" 1.5
goal_time "a 2 GiB folder trashed across disks against mv and sync -f, beside dd oflag=direct, ms" "$ours" "$syncfs" 1.5

# On one disk the same folder is a rename: the data folder on the tmpfs too.
same=$src/data
mkdir -p "$same/com.ostrivelkane.desktop"
cp "$data/com.ostrivelkane.desktop/instances.json" "$same/com.ostrivelkane.desktop/"
start=$(now)
reply=$(printf '{"cmd":"trash_server_path","args":{"id":"big","path":"world"},"road":"window"}\n' |
  XDG_DATA_HOME=$same "$call")
same_ms=$(ms_since "$start")
jq -e 'has("ok")' <<<"$reply" > "$dir/reply.check" || { echo "trash_server_path failed: $reply" >&2; exit 1; }
echo "on one disk: trash_server_path $same_ms ms"
goal_within "a 2 GiB folder trashed on its own disk (a rename, with the app's start), ms" "$same_ms" 1000
