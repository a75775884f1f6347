#!/usr/bin/env bash
# Importing a .mrpack whose overrides hold 20,000 small files into a local
# server with import_mrpack, against `unzip -q` of the same archive, in the
# same run and on the same file system. Reports the ratio.
set -euo pipefail
source "$(dirname "$0")/common.bash"

pack=$dir/pack.mrpack
python3 - "$pack" <<'PY'
import json, os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("modrinth.index.json", json.dumps({"formatVersion": 1, "game": "minecraft", "name": "Bench",
                                                  "files": [], "dependencies": {"minecraft": "1.21.1"}}))
    for i in range(20000):
        z.writestr(f"overrides/config/p{i // 200}/c{i}.toml", os.urandom(384).hex())
PY
srv=$dir/server
mkdir -p "$srv"
home=$dir/home
mkdir -p "$home"
id=$(printf '{"cmd":"import_instance","args":{"folder":"%s","copy":false},"road":"window"}\n' "$srv" |
  XDG_DATA_HOME=$home "$call" | jq -r '.ok.id')
[ -n "$id" ] && [ "$id" != null ] || { echo "could not register the server" >&2; exit 1; }

ours=() peer=()
for run in 1 2 3; do
  start=$(now)
  printf '{"cmd":"import_mrpack","args":{"input":{"id":"%s","path":"%s","includeClientOnly":false}},"road":"window"}\n' \
    "$id" "$pack" | XDG_DATA_HOME=$home "$call" | grep -q '"ok":0' || { echo "import failed" >&2; exit 1; }
  ours+=($(ms_since "$start"))
  start=$(now)
  unzip -q -o -d "$dir/peer" "$pack"
  peer+=($(ms_since "$start"))
  [ "$(find "$srv/config" -type f | wc -l)" -eq 20000 ] || { echo "the import left out files" >&2; exit 1; }
  rm -rf "$srv/config" "$dir/peer"
done

median() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
o=$(median "${ours[@]}") p=$(median "${peer[@]}")
echo "import_mrpack (20,000 override files): ${o} ms (runs: ${ours[*]}); unzip -q: ${p} ms (runs: ${peer[*]})"
awk -v o="$o" -v p="$p" 'BEGIN { printf "ratio to unzip -q: %.2fx\n", o / p }'
