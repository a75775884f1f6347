#!/usr/bin/env bash
# list_player_activity over a 200 MB latest.log, against `grep -c ' joined
# the game'` of the same file with its count written to a file (goal: at most
# 2x); list_worlds of a world of 100,000 files, against `du -sb` of the same
# folder. Both in one run, warm caches. list_player_activity is timed as a
# second call in one process, as the application calls it, so the driver
# program's start-up is not counted; the whole run is shown beside it.
set -euo pipefail
. "$(dirname "$0")/common.bash"

srv=$dir/servers/big
mkdir -p "$srv/logs" "$srv/world"
python3 - "$srv" <<'PY'
import os, random, sys
srv = sys.argv[1]
rng = random.Random(3)
names = ["Steve", "alex", "Bob", "Notch_", "jeb", "Dinnerbone"] + [f"p{i}" for i in range(200)]
with open(f"{srv}/logs/latest.log", "w") as f:
    size = 0
    while size < 200 * 1024 * 1024:
        r = rng.random()
        if r < 0.1:
            line = f"[12:00:00] [Server thread/INFO]: {rng.choice(names)} joined the game\n"
        elif r < 0.12:
            line = f"[12:00:01] [Async Chat Thread - #0/INFO]: <{rng.choice(names)}> he joined the game today\n"
        else:
            line = "[12:00:02] [Server thread/INFO]: Saving chunks for level 'ServerLevel[world]'/minecraft:overworld\n"
        f.write(line)
        size += len(line)
open(f"{srv}/world/level.dat", "wb").write(b"\x0a\x00\x00\x00")
for i in range(100000):
    d = f"{srv}/world/data/{i % 100}"
    if i < 100:
        os.makedirs(d)
    with open(f"{d}/f{i}.dat", "wb") as f:
        f.write(b"x" * (i % 4096))
PY
echo "log: $(($(stat -c %s "$srv/logs/latest.log") / 1024 / 1024)) MiB; world: $(find "$srv/world" -type f | wc -l) files; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"

data=$dir/data
mkdir -p "$data/com.ostrivelkane.desktop"
jq -n --arg big "$srv" '[{id: "big", name: "big", path: $big, core: "vanilla", version: "1.21",
    javaPath: "", maxMemoryMib: 1024, jvmArgs: "", port: 25565, createdAt: 0}]' \
  > "$data/com.ostrivelkane.desktop/instances.json"
invoke() { printf '{"cmd":"%s","args":%s,"road":"window"}\n' "$1" "$2" | XDG_DATA_HOME=$data "$call"; }

log=$srv/logs/latest.log
cat "$log" > /dev/null  # both read from the cache
request='{"cmd":"list_player_activity","args":{"id":"big"},"road":"window"}'
ours=() whole=() peer=()
for _ in 1 2 3; do
  start=$(now)
  printf '%s\n%s\n' "$request" "$request" | XDG_DATA_HOME=$data "$call" > "$dir/two.out"
  two_ms=$(ms_since "$start")
  start=$(now)
  reply=$(invoke list_player_activity '{"id":"big"}')
  whole+=($(ms_since "$start"))
  ours+=($(( two_ms - whole[-1] )))
  jq -e '.ok | length > 0' <<<"$reply" > /dev/null || { echo "list_player_activity failed: $reply" >&2; exit 1; }
  [ "$(tail -n 1 "$dir/two.out")" = "$reply" ] || { echo "the second call answered otherwise" >&2; exit 1; }
  start=$(now)
  peer "$dir/count" grep -c ' joined the game' "$log"
  peer+=($(ms_since "$start"))
done
median() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
ours_ms=$(median "${ours[@]}") grep_ms=$(median "${peer[@]}")
echo "both read $(read_by "$log"); grep counted $(cat "$dir/count") lines, ours $(jq '[.ok[].sessions] | add' <<<"$reply") joins"
echo "list_player_activity: ${ours_ms} ms a call (runs: ${ours[*]}; one call with the program's start-up: ${whole[*]} ms); grep -c: ${grep_ms} ms (runs: ${peer[*]})"
goal_time "list_player_activity of a 200 MiB log against grep -c, ms" "$ours_ms" "$grep_ms" 2

peer "$dir/du" du -sb "$srv/world"
start=$(now)
reply=$(invoke list_worlds '{"id":"big"}')
ours_ms=$(ms_since "$start")
jq -e '.ok | length == 1' <<<"$reply" > /dev/null || { echo "list_worlds failed: $reply" >&2; exit 1; }
start=$(now)
peer "$dir/du" du -sb "$srv/world"
du_ms=$(ms_since "$start")
echo "du -sb counted $(cut -f1 "$dir/du") bytes; list_worlds $(jq '.ok[0].sizeMib' <<<"$reply") MiB"
echo "list_worlds: ${ours_ms} ms; du -sb: ${du_ms} ms; ratio $(awk "BEGIN{printf \"%.2f\", $ours_ms/($du_ms>0?$du_ms:1)}")"
