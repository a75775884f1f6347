#!/usr/bin/env bash
# The 16 tiles at z=0 of one full region (32 x 32 chunks), cold, through
# render_map_tile, against a Python standard-library reading and colouring of
# the same region file, in one run: time per chunk of each and their ratio
# (goal: 5x or more). Then one warm tile, answered from the tile cache
# (goal: under 3 ms).
set -euo pipefail
. "$(dirname "$0")/common.bash"
src=$bench_root

srv=$dir/servers/map
region=$srv/plugins/Ostrivelkane/map/overworld
mkdir -p "$region"
# every column set: 40 block names, 8 biomes, hills, lakes, light
python3 - "$dir/spec.json" <<'PY'
import json, random, sys
rng = random.Random(7)
blocks = ["minecraft:grass_block", "minecraft:stone", "minecraft:water", "minecraft:sand", "minecraft:oak_leaves",
          "minecraft:poppy", "minecraft:tall_grass", "minecraft:snow", "minecraft:podzol", "minecraft:vine"] + \
         [f"mod:block_{i}" for i in range(30)]
biomes = ["minecraft:plains", "minecraft:forest", "minecraft:swamp", "minecraft:dark_forest", "minecraft:desert",
          "minecraft:ocean", "minecraft:taiga", "minecraft:jungle"]
cols = []
for z in range(512):
    for x in range(512):
        h = 64 + (x // 16 + z // 23) % 9
        wet = (x // 40 + z // 40) % 5 == 0
        cols.append([x, z, 2 if wet else rng.randrange(len(blocks)), 1 if wet else 0xFFFF,
                     (x // 64 + z // 64) % len(biomes), h, rng.randrange(1, 12) if wet else 0, rng.randrange(16)])
json.dump({"blocks": blocks, "biomes": biomes, "columns": cols}, open(sys.argv[1], "w"))
PY
python3 "$src/tests/map/mnm_writer.py" region "$dir/spec.json" "$region/r.0.0.mnm"
python3 "$src/tests/map/mnm_writer.py" png 256 256 145 189 89 "$srv/plugins/Ostrivelkane/map/grass.png"
python3 "$src/tests/map/mnm_writer.py" png 256 256 72 181 24 "$srv/plugins/Ostrivelkane/map/foliage.png"
cat > "$srv/plugins/Ostrivelkane/map/palette.json" <<'JSON'
{"blocks": {"minecraft:grass_block": ["7fb238", "grass"], "minecraft:stone": ["707070"],
            "minecraft:water": ["ffffff", "water"], "minecraft:oak_leaves": ["ffffff", "foliage"]},
 "biomes": {"minecraft:plains": [0.8, 0.4, "3f76e4"], "minecraft:swamp": [0.8, 0.9, "617b64", null, null, "swamp"],
            "minecraft:dark_forest": [0.7, 0.8, "3f76e4", null, null, "dark_forest"]}}
JSON
echo "region: $(stat -c %s "$region/r.0.0.mnm") bytes; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"

data=$dir/data
mkdir -p "$data/com.ostrivelkane.desktop"
jq -n --arg p "$srv" '[{id: "map", name: "map", path: $p, core: "Paper", version: "1.21",
    javaPath: "", maxMemoryMib: 1024, jvmArgs: "", port: 25565, createdAt: 0}]' \
  > "$data/com.ostrivelkane.desktop/instances.json"
line() { printf '{"cmd":"%s","args":%s,"road":"executor"}\n' "$1" "$2"; }
run() { XDG_DATA_HOME=$data "$call"; }

bounds=$(line world_map_bounds '{"id":"map"}')
tiles=$(for ty in 0 1 2 3; do for tx in 0 1 2 3; do
  line render_map_tile "{\"id\":\"map\",\"z\":0,\"tx\":$tx,\"ty\":$ty}"; done; done)
warm=$(for i in $(seq 1000); do line render_map_tile '{"id":"map","z":0,"tx":1,"ty":1}'; done)

cat "$region/r.0.0.mnm" > /dev/null
start=$(now); echo "$bounds" | run > "$dir/base.out"; base_ms=$(ms_since "$start")
start=$(now); out=$(printf '%s\n%s\n' "$bounds" "$tiles" | run); cold_ms=$(( $(ms_since "$start") - base_ms ))
[ "$(grep -c '"ok":"data:image/png;base64,' <<<"$out")" = 16 ] || { echo "tiles failed: ${out:0:300}" >&2; exit 1; }
start=$(now); printf '%s\n%s\n' "$bounds" "$tiles" | run > "$dir/without.out"; without_us=$(( ($(now) - start) / 1000 ))
start=$(now); printf '%s\n%s\n%s\n' "$bounds" "$tiles" "$warm" | run > "$dir/with.out"; with_us=$(( ($(now) - start) / 1000 ))
warm_us=$(( with_us - without_us ))

start=$(now)
python3 - "$region/r.0.0.mnm" "$srv/plugins/Ostrivelkane/map/palette.json" <<'PY'
import gzip, json, struct, sys
raw = gzip.decompress(open(sys.argv[1], "rb").read())
palette = json.load(open(sys.argv[2]))["blocks"]
at = 4
tables = []
for _ in range(2):
    (count,) = struct.unpack_from(">H", raw, at); at += 2
    names = []
    for _ in range(count):
        (n,) = struct.unpack_from(">H", raw, at); at += 2
        names.append(raw[at:at + n].decode("utf-8", "replace")); at += n
    tables.append(names)
colours = [int(palette[n][0], 16) if n in palette else 0x808080 for n in tables[0]]
out = bytearray(512 * 512 * 4)
prev = [0] * 512
for i in range(512 * 512):
    block, floor, biome, height, depth, light = struct.unpack_from(">HHHhBB", raw, at + i * 10)
    if block >= len(colours):
        continue
    c = colours[block]
    x = i & 511
    f = 1.0 if height == prev[x] else (1.18 if height > prev[x] else 0.57)
    prev[x] = height
    if depth:
        f = 0.9
    out[i * 4:i * 4 + 4] = bytes((min(255, int((c >> 16) * f)), min(255, int(((c >> 8) & 255) * f)),
                                  min(255, int((c & 255) * f)), 255))
PY
py_ms=$(ms_since "$start")

echo "cold 16 tiles at z=0 (1024 chunks): ours ${cold_ms} ms ($(awk "BEGIN{printf \"%.1f\", $cold_ms*1000/1024}") us/chunk); python ${py_ms} ms ($(awk "BEGIN{printf \"%.1f\", $py_ms*1000/1024}") us/chunk); ratio $(awk "BEGIN{printf \"%.1f\", $py_ms/($cold_ms>0?$cold_ms:1)}")x (goal >= 5x)"
echo "warm tile at z=0: $(awk "BEGIN{printf \"%.3f\", $warm_us/1000/1000}") ms each over 1000 calls (goal < 3 ms)"
