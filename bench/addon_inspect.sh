#!/usr/bin/env bash
# inspect_addons of a Fabric server whose mods folder holds 300 jars
# (~600 MB) against `xargs -0 -P8 sha512sum` over the same files, in the
# same run. Modrinth is a loopback stand-in that knows none of them, so the
# figure is the scan and the hashing.
set -euo pipefail
. "$(dirname "$0")/common.bash"
. "$(dirname "$0")/https_fake.bash"

mods=$dir/servers/fab/mods
mkdir -p "$mods"
python3 - "$mods" <<'PY'
import json, os, sys, zipfile
mods = sys.argv[1]
blob = os.urandom(2 * 1024 * 1024)
for i in range(300):
    with zipfile.ZipFile(f"{mods}/mod-{i:03d}.jar", "w", zipfile.ZIP_STORED) as z:
        z.writestr("fabric.mod.json", json.dumps({"schemaVersion": 1, "id": f"mod{i}", "name": f"Mod {i}",
                                                  "version": f"1.{i}"}))
        z.writestr(f"net/example/m{i}/Data.bin", blob[:-16] + os.urandom(16))
PY
echo "mods: 300 jars, $(du -sb "$mods" | cut -f1) bytes; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"

data=$dir/data
mkdir -p "$data/com.ostrivelkane.desktop"
jq -n --arg p "$dir/servers/fab" '[{id: "fab", name: "fab", path: $p, core: "Fabric", version: "1.21.1",
  javaPath: "", maxMemoryMib: 1024, jvmArgs: "", port: 25565, createdAt: 0}]' \
  > "$data/com.ostrivelkane.desktop/instances.json"
start_https_fake
cat "$mods"/*.jar > /dev/null  # both read from the cache

run_call() {
  XDG_DATA_HOME=$data OSTRIVELKANE_CALL_CONNECT_TO=":443:127.0.0.1:$port" OSTRIVELKANE_CALL_CA=$dir/ca.pem "$call"
}
# one process, so its start-up is paid once: a warm call, then the timed one
start=$(now)
replies=$(printf '%s\n' '{"cmd":"inspect_addons","args":{"id":"fab"}}' '{"cmd":"inspect_addons","args":{"id":"fab"}}' |
          run_call)
total_ms=$(ms_since "$start")
rows=$(tail -n 1 <<<"$replies" | jq '.ok.addons | length')
[ "$rows" = 300 ] || { echo "inspect_addons gave $rows rows: $(tail -c 300 <<<"$replies")" >&2; exit 1; }
start=$(now)
printf '%s\n' '{"cmd":"inspect_addons","args":{"id":"fab"}}' | run_call > "$dir/one.out"
one_ms=$(ms_since "$start")
inspect_ms=$(( total_ms - one_ms ))
[ "$inspect_ms" -gt 0 ] || inspect_ms=1

start=$(now)
find "$mods" -name '*.jar' -print0 | xargs -0 -P8 sha512sum > "$dir/sums"
sum_ms=$(ms_since "$start")
echo "sha512sum summed $(wc -l < "$dir/sums") jars; ours gave $rows rows"
awk -v s="$inspect_ms" -v u="$sum_ms" -v o="$one_ms" 'BEGIN {
  printf "inspect_addons (300 jars, ~600 MB) %d ms (one call with process start-up %d ms); xargs -0 -P8 sha512sum %d ms\n", s, o, u
  printf "ratio inspect_addons / sha512sum: %.2f\n", s / u
}'
