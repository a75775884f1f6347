#!/usr/bin/env bash
# Requests per second of a signed-in list_instances over the web API with 20
# servers registered (imported folders with a server jar each), against our
# own static index.html, with wrk over 6 connections, in the same run; and
# the same file from Python's threading http.server as a second peer. Every
# connection carries one request, as the server closes each after its reply.
# One address has at most 8 requests at work at once and the next waits for
# one, so the load comes as a browser's does: 6 connections to one host.
# The command and the static file are measured in turns, a slice of a second
# each, so that a machine whose load changes from one second to the next
# weighs on both alike; each rate is all its slices' replies over all their
# time. WEB_BENCH_SECONDS (of each) and WEB_BENCH_REQUESTS (per wrk thread
# and slice) bound the runs.
set -euo pipefail
. "$(dirname "$0")/common.bash"
seconds=${WEB_BENCH_SECONDS:-10}
per_thread=${WEB_BENCH_REQUESTS:-50000}  # 4 threads
servers=20
command -v wrk >/dev/null || { echo "wrk is not installed (tools/debian-packages.txt)"; exit 1; }

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
on_exit cleanup

port=$(free_port)
base=http://127.0.0.1:$port

# Server folders as a server leaves them: a vanilla server jar (its manifest
# and version.json are what the import reads), properties and the EULA.
python3 - "$dir/server.jar" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as jar:
    jar.writestr("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: net.minecraft.bundler.Main\r\n")
    jar.writestr("version.json", '{"id": "1.21.1", "name": "1.21.1"}')
PY
for i in $(seq -w "$servers"); do
  folder=$dir/folders/server-$i
  mkdir -p "$folder"
  cp "$dir/server.jar" "$folder/server.jar"
  printf 'server-port=%s\nmotd=Server %s\nmax-players=20\n' "$((25600 + 10#$i))" "$i" >"$folder/server.properties"
  echo "eula=true" >"$folder/eula.txt"
done

# The program's own road: the servers imported and an account made from the
# window, then the switch.
start_program
for folder in "$dir"/folders/*; do
  jq -cn --arg folder "$folder" '{cmd: "import_instance", args: {folder: $folder, copy: false}}' >&3
done
echo '{"cmd":"save_web_account","args":{"name":"bench","password":"bench password","role":"관리자","servers":[]}}' >&3
echo "{\"cmd\":\"set_web_panel\",\"args\":{\"on\":true,\"port\":$port}}" >&3
for _ in $(seq 300); do curl -sf -o /dev/null "$base/" && break; sleep 0.1; done

post() {  # path, body, [session]
  curl -sf -X POST -H "Content-Type: application/json" ${3:+-H "x-qd-session: $3"} -d "$2" "$base$1"
}
token=$(post /login '{"name":"bench","password":"bench password"}' | jq -r .session)
listed=$(post /api/list_instances '{}' "$token")
count=$(jq '.value | length' <<<"$listed")
[ "$count" -eq "$servers" ] || { echo "list_instances lists $count servers, not $servers: $listed" >&2; exit 1; }
echo "signed-in list_instances: $count servers, $(printf %s "$listed" | wc -c) bytes a reply"
# The list is kept parsed in memory once its file has been still for three
# seconds (a younger file could change again unseen within its clock tick):
# measure the steady state, not the moments after the imports.
sleep 3

# Each thread stops after its share of the requests. wrk divides by its whole
# duration even when every thread stopped sooner, which caps the rate it
# prints at the share over the duration: the rate is taken here to the last
# thread's stop instead (the whole duration where a thread ran to its end).
cat >"$dir/get.lua" <<LUA
local done_here = 0
local threads = {}
local function now_us()
  local clock = io.popen("date +%s%6N")
  local at = tonumber(clock:read("*l"))
  clock:close()
  return at
end
function setup(thread) table.insert(threads, thread) end
function init(args) started_at = now_us() end
function response(status, headers, body)
  done_here = done_here + 1
  if done_here >= $per_thread and not stopped_at then
    stopped_at = now_us()
    wrk.thread:stop()
  end
end
function done(summary, latency, requests)
  local first, last = nil, 0
  for _, thread in ipairs(threads) do
    local started, stopped = thread:get("started_at"), thread:get("stopped_at")
    if not stopped then last = nil break end
    first = math.min(first or started, started)
    last = math.max(last, stopped)
  end
  local us = last and (last - first) or summary.duration
  io.write(string.format("Requests to the last reply: %d in %.3f s, %.2f a second\n", summary.requests, us / 1e6, summary.requests / (us / 1e6)))
end
LUA
{
  cat <<LUA
wrk.method = "POST"
wrk.body = "{}"
wrk.headers["Content-Type"] = "application/json"
wrk.headers["x-qd-session"] = "$token"
LUA
  cat "$dir/get.lua"
} >"$dir/post.lua"

rps() { awk '/^Requests to the last reply/ { print $(NF - 2) }' "$1"; }
run() {  # label, script, url, seconds
  wrk -t4 -c6 -d"${4:-$seconds}s" -s "$2" "$3" >"$dir/$1.txt"
  if grep -q "Non-2xx" "$dir/$1.txt"; then echo "$1: some replies were not 200" >&2; grep "Non-2xx" "$dir/$1.txt" >&2; exit 1; fi
  # its replies and its seconds
  awk '/^Requests to the last reply/ { print $6, $8 }' "$dir/$1.txt" >>"$dir/$1.slices"
}
for _ in $(seq "$seconds"); do
  run command "$dir/post.lua" "$base/api/list_instances" 1
  run static "$dir/get.lua" "$base/index.html" 1
done
for label in command static; do
  echo "== $label"
  awk '{ n += $1; t += $2; r = $1 / $2; lo = (NR == 1 || r < lo) ? r : lo; hi = (r > hi) ? r : hi }
       END { printf "slices of %.0f to %.0f a second\nRequests to the last reply: %d in %.3f s, %.2f a second\n", lo, hi, n, t, n / t }' \
    "$dir/$label.slices" | tee "$dir/$label.txt"
done

peer=""
if command -v python3 >/dev/null; then
  mkdir -p "$dir/www"
  curl -sf "$base/index.html" >"$dir/www/index.html"
  peer_port=$(free_port)
  (cd "$dir/www" && exec python3 -m http.server "$peer_port" --bind 127.0.0.1 >/dev/null 2>&1) &
  pids+=($!)
  for _ in $(seq 100); do curl -sf -o /dev/null "http://127.0.0.1:$peer_port/index.html" && break; sleep 0.1; done
  run peer-python "$dir/get.lua" "http://127.0.0.1:$peer_port/index.html"
  echo "== peer-python"
  grep -E "Requests to the last reply|Latency" "$dir/peer-python.txt"
  peer=$(rps "$dir/peer-python.txt")
fi

ours=$(rps "$dir/command.txt")
static=$(rps "$dir/static.txt")
echo
echo "signed-in list_instances ($servers servers): $ours requests/s over 6 connections"
echo "static index.html: $static requests/s${peer:+; python3 http.server, same file: $peer requests/s}"
goal_rate "signed-in list_instances (20 servers) vs static index.html" "$ours" "$static" 0.667
