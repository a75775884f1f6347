#!/usr/bin/env bash
# One panel sync over 2,000 servers in 20 pages of the loopback panel (each
# server's variables and root listing name its core and version), against
# curl fetching the same 20 pages one after another, in the same run.
set -euo pipefail
. "$(dirname "$0")/common.bash"
bin=$build/bench/ostrivelkane_bench
panel_pid=
on_exit '[ -n "$panel_pid" ] && kill "$panel_pid" 2>/dev/null'

python3 -W ignore "$bench_root/tests/panel/fake_panel.py" >"$dir/port" &
panel_pid=$!
for _ in $(seq 50); do [ -s "$dir/port" ] && break; sleep 0.1; done
base=http://127.0.0.1:$(head -1 "$dir/port")

python3 - "$base" <<'PY'
import json, sys, urllib.request
servers = [{"identifier": "s%04d" % i, "name": "Server %d" % i, "server_owner": True,
            "limits": {"memory": 2048}} for i in range(2000)]
startup = {"data": [{"attributes": {"env_variable": "MINECRAFT_VERSION", "server_value": "1.21.4"}},
                    {"attributes": {"env_variable": "SERVER_JARFILE", "server_value": "paper.jar"}}], "meta": {}}
config = {"servers": servers, "startup_default": startup, "files": {"/paper.jar": "PK"}}
urllib.request.urlopen(urllib.request.Request(sys.argv[1] + "/__config", json.dumps(config).encode(), method="POST"))
PY

OV_BENCH_PANEL_URL=$base OV_BENCH_DIR=$dir "$bin" --benchmark_filter='^PanelSync' \
  --benchmark_out="$dir/ours.json" --benchmark_out_format=json
requests=$(curl -sf "$base/__log" | jq 'length')

start=$(now)
for page in $(seq 20); do
  curl -sf -H 'Authorization: Bearer bench-key' -H 'Accept: application/json' \
    "$base/api/client?include=allocations&per_page=100&page=$page" > "$dir/page-$page.json"
done
curl_ms=$(ms_since "$start")
echo "curl fetched $(cat "$dir"/page-*.json | wc -c) bytes in 20 pages"

ours_ms=$(jq '[.benchmarks[] | select(.name | startswith("PanelSyncTwoThousand")) | .real_time][0]' "$dir/ours.json")
awk -v o="$ours_ms" -v c="$curl_ms" -v r="$requests" 'BEGIN {
  printf "sync of 2,000 new servers: %.0f ms; curl, the 20 listing pages alone: %d ms\n", o, c
  printf "the sync takes %.1fx the listing pages alone; %.2f requests per server (3 runs)\n", o / c, r / 3 / 2000
}'
