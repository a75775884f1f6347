#!/usr/bin/env bash
# An agent's tool call end to end: 500 `tools/call read_console` of 2,000
# console lines over the MCP endpoint, one curl each, against 500 curl
# fetches of a reply of the same size from `python3 -m http.server`, in the
# same run.
set -euo pipefail
. "$(dirname "$0")/common.bash"
root=$bench_root
fake=$build/fake-java
calls=${MCP_BENCH_CALLS:-500}
lines=2000

pids=()
cleanup() {
  # the end of its input lets the program stop the server and the agent itself
  exec 3>&- 2>/dev/null || true
  [ -n "${call_pid:-}" ] && timeout 20 tail --pid="$call_pid" -f /dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
on_exit cleanup
export XDG_DATA_HOME=$dir/data HOME=$dir/home XDG_CONFIG_HOME=$dir/config
mkdir -p "$XDG_DATA_HOME/com.ostrivelkane.desktop" "$HOME" "$XDG_CONFIG_HOME" "$dir/bin"


# A server whose console holds 2,000 lines, and a stand-in agent on PATH whose
# session start brings the endpoint up.
folder=$dir/servers/bench
mkdir -p "$folder"
echo stand-in >"$folder/server.jar"
echo "server-port=$(free_port)" >"$folder/server.properties"
printf 'flood %d\nsleep 600000\n' "$lines" >"$folder/fake-scenario.txt"
ln -s "$fake" "$dir/bin/java"
ln -s "$root/tests/tools/fake_claude.py" "$dir/bin/claude"
export PATH=$dir/bin:$PATH
jq -n --arg path "$folder" --arg jar "$folder/server.jar" --arg java "$dir/bin/java" '[{
  id: "bench", name: "Bench", path: $path, core: "Paper", version: "1.21.1", serverJar: $jar,
  javaPath: $java, maxMemoryMib: 1024, jvmArgs: "", port: 25565, createdAt: 1
}]' >"$XDG_DATA_HOME/com.ostrivelkane.desktop/instances.json"

mkfifo "$dir/in"
OSTRIVELKANE_CALL_MCP_PORT=$(free_port) "$call" <"$dir/in" >"$dir/out" 2>"$dir/err" &
call_pid=$!
pids+=($!)
exec 3>"$dir/in"
echo '{"cmd":"start_instance","args":{"id":"bench"}}' >&3
echo '{"wait":{"event":"log:batch","contains":"Flood line 2000 of 2000","ms":20000}}' >&3
echo '{"cmd":"claude_open","args":{"server":"bench","fresh":true,"cols":80,"rows":24}}' >&3
config=$XDG_DATA_HOME/com.ostrivelkane.desktop/claude-mcp-bench.json
for _ in $(seq 200); do [ -s "$config" ] && break; sleep 0.1; done
[ -s "$config" ] || { echo "no MCP configuration was written"; cat "$dir/err"; exit 1; }
url=$(jq -r '.mcpServers.drovank.url' "$config")
auth=$(jq -r '.mcpServers.drovank.headers.Authorization' "$config")
body='{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"read_console","arguments":{"lines":2000}}}'
fetch_tool() { curl -sf -X POST -H "Authorization: $auth" -H 'Content-Type: application/json' -d "$body" "$url"; }
fetch_tool >"$dir/reply.json"
# the 2,000 lines are read; the reply text is cut at 60,000 bytes as agents get it
text=$(jq -r '.result.content[0].text' "$dir/reply.json")
grep -q 'Flood line 1 of 2000' <<<"$text" && grep -q '(잘림: 전체 ' <<<"$text" ||
  { echo "read_console did not give the console:"; head -c 300 <<<"$text"; exit 1; }

# The peer: a static file of the same size from Python's http.server.
mkdir -p "$dir/www"
cp "$dir/reply.json" "$dir/www/reply.json"
peer_port=$(free_port)
(cd "$dir/www" && exec python3 -m http.server "$peer_port" --bind 127.0.0.1 >/dev/null 2>&1) &
pids+=($!)
peer_url=http://127.0.0.1:$peer_port/reply.json
for _ in $(seq 100); do curl -sf -o /dev/null "$peer_url" && break; sleep 0.1; done

start=$(now)
for _ in $(seq "$calls"); do fetch_tool > "$dir/ours.out"; done
ours=$(( $(now) - start ))
start=$(now)
for _ in $(seq "$calls"); do curl -sf -o "$dir/peer.out" "$peer_url"; done
peer=$(( $(now) - start ))
echo "each side's reply: ours $(stat -c %s "$dir/ours.out") bytes, the peer's $(stat -c %s "$dir/peer.out") bytes"

awk -v ours="$ours" -v peer="$peer" -v n="$calls" -v size="$(stat -c %s "$dir/reply.json")" 'BEGIN {
  printf "MCP read_console (%d lines, %d bytes): %d calls in %.0f ms = %.2f ms a call\n", 2000, size, n, ours / 1e6, ours / n / 1e6
  printf "python3 http.server, same size: %d fetches in %.0f ms = %.2f ms a fetch\n", n, peer / 1e6, peer / n / 1e6
  printf "ours takes %.2fx the time of the static peer\n", ours / peer
}'
goal_time "MCP read_console of $lines lines, $calls calls, ms" "$(( ours / 1000000 ))" "$(( peer / 1000000 ))" 1.5
