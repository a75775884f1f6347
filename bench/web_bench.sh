#!/usr/bin/env bash
# Requests per second of a signed-in command over the web API (list_instances,
# or app_version while the server list has no command yet), 16 connections
# with wrk, bounded in time and in count. In the same run: a static file of
# our server, and the same file from Python's threading http.server as a peer.
set -euo pipefail
. "$(dirname "$0")/common.bash"
seconds=${WEB_BENCH_SECONDS:-10}
per_thread=${WEB_BENCH_REQUESTS:-50000}  # 4 threads
command -v wrk >/dev/null || { echo "wrk is not installed (tools/debian-packages.txt)"; exit 1; }

pids=()
cleanup() {
  exec 3>&- 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
on_exit cleanup
export XDG_DATA_HOME=$dir/data HOME=$dir/home
mkdir -p "$XDG_DATA_HOME" "$HOME"

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
port=$(free_port)
base=http://127.0.0.1:$port

# The program's own road: an account from the window, then the switch.
mkfifo "$dir/in"
"$call" <"$dir/in" >"$dir/out" 2>"$dir/err" &
pids+=($!)
exec 3>"$dir/in"
echo '{"cmd":"save_web_account","args":{"name":"bench","password":"bench password","role":"관리자","servers":[]}}' >&3
echo "{\"cmd\":\"set_web_panel\",\"args\":{\"on\":true,\"port\":$port}}" >&3
for _ in $(seq 100); do curl -sf -o /dev/null "$base/" && break; sleep 0.1; done

token=$(curl -sf -X POST -d '{"name":"bench","password":"bench password"}' "$base/login" | jq -r .session)
cmd=list_instances
if curl -sf -X POST -H "x-qd-session: $token" -d '{}' "$base/api/$cmd" | jq -e .error >/dev/null; then
  cmd=app_version
fi
echo "signed-in command: $cmd -> $(curl -sf -X POST -H "x-qd-session: $token" -d '{}' "$base/api/$cmd" | head -c 120)"

# Each thread stops after its share of the requests.
cat >"$dir/get.lua" <<LUA
local done_here = 0
function response(status, headers, body)
  done_here = done_here + 1
  if done_here >= $per_thread then wrk.thread:stop() end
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

rps() { awk '/Requests\/sec/ { print $2 }' "$1"; }
run() {  # label, script, url
  wrk -t4 -c16 -d"${seconds}s" -s "$2" "$3" >"$dir/$1.txt"
  echo "== $1"
  grep -E "Requests/sec|requests in|Non-2xx|Socket errors|Latency" "$dir/$1.txt"
}
run command "$dir/post.lua" "$base/api/$cmd"
run static "$dir/get.lua" "$base/index.html"

peer=""
if command -v python3 >/dev/null; then
  mkdir -p "$dir/www"
  curl -sf "$base/index.html" >"$dir/www/index.html"
  peer_port=$(free_port)
  (cd "$dir/www" && exec python3 -m http.server "$peer_port" --bind 127.0.0.1 >/dev/null 2>&1) &
  pids+=($!)
  for _ in $(seq 100); do curl -sf -o /dev/null "http://127.0.0.1:$peer_port/index.html" && break; sleep 0.1; done
  run peer-python "$dir/get.lua" "http://127.0.0.1:$peer_port/index.html"
  peer=$(rps "$dir/peer-python.txt")
fi

echo
echo "signed-in $cmd: $(rps "$dir/command.txt") requests/s over 16 connections (one request per connection, as the server closes each)"
echo "static index.html: $(rps "$dir/static.txt") requests/s${peer:+; python3 http.server, same file: $peer requests/s}"
