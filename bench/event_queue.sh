#!/usr/bin/env bash
# The web event queue under a console flood: 10 local servers (fake-java)
# printing 2,000 lines a second each for 60 s, once with the web panel off
# and once with it on. The peer is the run with the panel off: the back end's
# resident size at its peak and after every server stopped, and, with the
# panel on, a page's first poll (/api-events?after=0) at the end of the flood.
# EVENT_QUEUE_SERVERS, EVENT_QUEUE_RATE (lines a second a server) and
# EVENT_QUEUE_SECONDS size the run.
set -euo pipefail
. "$(dirname "$0")/common.bash"
servers=${EVENT_QUEUE_SERVERS:-10}
rate=${EVENT_QUEUE_RATE:-2000}
seconds=${EVENT_QUEUE_SECONDS:-60}
fake=$build/fake-java
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  pkill_groups
  rm -rf "$dir"
}
# the fakes lead process groups of their own; their pid files name them
pkill_groups() {
  for f in "$dir"/*/servers/*/fake-java-pid.txt; do
    [ -e "$f" ] && kill -9 -- "-$(cut -d' ' -f2 "$f")" 2>/dev/null || true
  done
}
trap cleanup EXIT

rss_mib() { awk '/^VmRSS:/ { printf "%d", $2 / 1024 }' "/proc/$1/status" 2>/dev/null || echo 0; }

# run NAME PANEL: prints "peak after first_ms first_bytes lines"
run() {
  local name=$1 panel=$2 root=$dir/$1
  export XDG_DATA_HOME=$root/data HOME=$root/home
  mkdir -p "$XDG_DATA_HOME/com.ostrivelkane.desktop" "$HOME" "$root/bin"
  ln -sf "$fake" "$root/bin/java"
  local list="[]"
  for i in $(seq "$servers"); do
    local folder=$root/servers/s$i
    mkdir -p "$folder"
    echo stand-in > "$folder/server.jar"
    echo "server-port=$(free_port)" > "$folder/server.properties"
    {
      echo "lifetime $((seconds + 300))"
      echo boot
      echo done
      for _ in $(seq $((seconds * 10))); do echo "flood $((rate / 10))"; echo "sleep 100"; done
    } > "$folder/fake-scenario.txt"
    list=$(jq --arg id "s$i" --arg path "$folder" --arg java "$root/bin/java" \
      '. + [{id: $id, name: $id, path: $path, core: "Paper", version: "1.21.1", serverJar: ($path + "/server.jar"),
             javaPath: $java, maxMemoryMib: 1024, jvmArgs: "", port: 25565, createdAt: 0}]' <<<"$list")
  done
  echo "$list" > "$XDG_DATA_HOME/com.ostrivelkane.desktop/instances.json"

  mkfifo "$root/in"
  # console batches are counted, not kept
  "$call" < "$root/in" 2> "$root/err" > >(grep --line-buffered -v '^{"event":"log:batch"' > "$root/out") &
  local backend=$!
  pids+=("$backend")
  exec 3> "$root/in"
  local port
  port=$(free_port)
  if [ "$panel" = on ]; then
    echo '{"cmd":"save_web_account","args":{"name":"bench","password":"bench password","role":"관리자","servers":[]}}' >&3
    echo "{\"cmd\":\"set_web_panel\",\"args\":{\"on\":true,\"port\":$port}}" >&3
  fi
  for i in $(seq "$servers"); do echo "{\"cmd\":\"start_instance\",\"args\":{\"id\":\"s$i\"}}" >&3; done
  for _ in $(seq 300); do
    [ "$(grep -c '"status":"running"' "$root/out" || true)" -ge "$servers" ] && break
    sleep 0.1
  done

  local peak=0 started
  started=$(now)
  while (( $(ms_since "$started") < seconds * 1000 )); do
    local rss
    rss=$(rss_mib "$backend")
    (( rss > peak )) && peak=$rss
    sleep 1
  done

  local first_ms=0 first_bytes=0
  if [ "$panel" = on ]; then
    local base=http://127.0.0.1:$port token
    token=$(curl -sf -X POST -H 'Content-Type: application/json' -d '{"name":"bench","password":"bench password"}' "$base/login" | jq -r .session)
    read -r first_ms first_bytes < <(curl -sf -o "$root/first.json" -H "x-qd-session: $token" \
      -w '%{time_total} %{size_download}\n' "$base/api-events?after=0" | awk '{ printf "%.1f %d\n", $1 * 1000, $2 }')
    jq -e 'has("at") and (.events | length == 0)' "$root/first.json" > /dev/null ||
      { echo "first poll: $(head -c 200 "$root/first.json")" >&2; return 1; }
  fi

  for i in $(seq "$servers"); do echo "{\"cmd\":\"stop_instance\",\"args\":{\"id\":\"s$i\"}}" >&3; done
  for _ in $(seq 600); do
    [ "$(grep -c '"status":"stopped"' "$root/out" || true)" -ge "$servers" ] && break
    sleep 0.1
  done
  sleep 5
  local after
  after=$(rss_mib "$backend")
  exec 3>&-
  wait "$backend" || true
  local lines
  lines=$(cat "$root"/servers/*/logs/latest.log | wc -l)
  echo "$peak $after $first_ms $first_bytes $lines"
}

read -r off_peak off_after _ _ off_lines < <(run off off)
read -r on_peak on_after first_ms first_bytes on_lines < <(run on on)
echo "$servers servers, $rate lines/s each, $seconds s; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "panel off: peak $off_peak MiB, after the stop $off_after MiB, $off_lines lines printed"
echo "panel on:  peak $on_peak MiB, after the stop $on_after MiB, $on_lines lines printed"
echo "first poll with the panel on: $first_ms ms, $first_bytes bytes"
verdict() { if [ "$1" = 1 ]; then echo met; else echo "not met"; fi; }
_goal_line "event queue: peak with the panel on $((on_peak - off_peak)) MiB above off (goal at most 150): $(verdict $(( on_peak - off_peak <= 150 )))"
_goal_line "event queue: after the stop with the panel on $((on_after - off_after)) MiB above off (goal at most 150): $(verdict $(( on_after - off_after <= 150 )))"
_goal_line "event queue: first poll $first_ms ms (goal under 100): $(verdict "$(awk -v t="$first_ms" 'BEGIN { print (t < 100) }')")"
_goal_line "event queue: first poll $first_bytes bytes (goal under 1 MiB): $(verdict $(( first_bytes < 1048576 )))"
