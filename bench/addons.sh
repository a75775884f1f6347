#!/usr/bin/env bash
# scan_addons of a Fabric server whose mods folder holds 300 jars (each with
# fabric.mod.json, an icon and some classes), against a shell loop of
# `unzip -p "$f" fabric.mod.json` over the same jars, in the same run.
set -euo pipefail
. "$(dirname "$0")/common.bash"

mods=$dir/servers/fab/mods
mkdir -p "$mods"
python3 - "$mods" <<'PY'
import json, os, random, sys, zipfile
mods = sys.argv[1]
rng = random.Random(3)
for i in range(300):
    with zipfile.ZipFile(f"{mods}/mod-{i:03d}.jar", "w", zipfile.ZIP_DEFLATED) as z:
        for c in range(40):
            z.writestr(f"net/example/m{i}/C{c}.class", os.urandom(2048) + b"\0" * 2048)
        z.writestr("fabric.mod.json", json.dumps({"schemaVersion": 1, "id": f"mod{i}", "name": f"Mod {i}",
                                                  "version": f"1.{i}", "icon": f"assets/m{i}/icon.png"}))
        z.writestr(f"assets/m{i}/icon.png", b"\x89PNG\r\n\x1a\n" + os.urandom(8192))
PY
echo "mods: 300 jars, $(du -sb "$mods" | cut -f1) bytes; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"

data=$dir/data
mkdir -p "$data/com.ostrivelkane.desktop"
jq -n --arg p "$dir/servers/fab" '[{id: "fab", name: "fab", path: $p, core: "Fabric", version: "1.21.4",
  javaPath: "", maxMemoryMib: 1024, jvmArgs: "", port: 25565, createdAt: 0}]' \
  > "$data/com.ostrivelkane.desktop/instances.json"
cat "$mods"/*.jar > /dev/null  # both read from the cache

# one process, so its start-up is paid once: a warm call, then the timed one
start=$(now)
replies=$(printf '%s\n' '{"cmd":"scan_addons","args":{"id":"fab"}}' '{"cmd":"scan_addons","args":{"id":"fab"}}' |
          XDG_DATA_HOME=$data "$call")
total_ms=$(ms_since "$start")
rows=$(tail -n 1 <<<"$replies" | jq '.ok | length')
[ "$rows" = 300 ] || { echo "scan_addons gave $rows rows: $(tail -c 300 <<<"$replies")" >&2; exit 1; }
start=$(now)
printf '%s\n' '{"cmd":"scan_addons","args":{"id":"fab"}}' | XDG_DATA_HOME=$data "$call" > "$dir/one.out"
one_ms=$(ms_since "$start")
scan_ms=$(( total_ms - one_ms ))
[ "$scan_ms" -gt 0 ] || scan_ms=1

start=$(now)
for f in "$mods"/*.jar; do unzip -p "$f" fabric.mod.json; done > "$dir/unzip.out"
unzip_ms=$(ms_since "$start")
echo "unzip -p wrote $(grep -o schemaVersion "$dir/unzip.out" | wc -l) fabric.mod.json files; ours gave $rows rows"
awk -v s="$scan_ms" -v u="$unzip_ms" -v o="$one_ms" 'BEGIN {
  printf "scan_addons (300 jars, metadata and icons) %d ms (one call with process start-up %d ms); unzip -p loop %d ms\n", s, o, u
  printf "speed-up over the unzip loop: %.2fx\n", u / s
}'
