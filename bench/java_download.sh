#!/usr/bin/env bash
# download_java of a 200 MB JDK archive (tar.gz) from the loopback HTTPS fake,
# through the whole program, against `curl -o` + `sha256sum` + `tar -xzf` of
# the same archive. One run each, in the same run.
set -euo pipefail
. "$(dirname "$0")/common.bash"
. "$(dirname "$0")/https_fake.bash"

# A JDK-shaped archive: bin/java and 200 MB that gzip cannot shrink.
mkdir -p "$dir/jdk/jdk-21.0.5/bin" "$dir/jdk/jdk-21.0.5/lib"
printf '#!/bin/sh\necho '\''openjdk version "21.0.5"'\'' >&2\n' >"$dir/jdk/jdk-21.0.5/bin/java"
chmod 755 "$dir/jdk/jdk-21.0.5/bin/java"
for i in 1 2 3 4; do head -c $((50 * 1024 * 1024)) /dev/urandom >"$dir/jdk/jdk-21.0.5/lib/modules-$i"; done
tar -C "$dir/jdk" -czf "$dir/jdk.tar.gz" jdk-21.0.5
rm -rf "$dir/jdk"
sum=$(sha256sum "$dir/jdk.tar.gz" | cut -d' ' -f1)
link=https://github.com/adoptium/temurin21-binaries/jdk.tar.gz
printf '[{"binary":{"package":{"link":"%s","checksum":"%s","name":"jdk.tar.gz"}}}]' "$link" "$sum" >"$dir/answer.json"

start_https_fake "/v3/assets/latest/21/hotspot=$dir/answer.json" \
  "/adoptium/temurin21-binaries/jdk.tar.gz=$dir/jdk.tar.gz"

mkdir -p "$dir/home"
start=$(now)
echo '{"cmd":"download_java","args":{"major":21},"road":"window"}' |
  XDG_DATA_HOME=$dir/home OSTRIVELKANE_CALL_CONNECT_TO=":443:127.0.0.1:$port" OSTRIVELKANE_CALL_CA=$dir/ca.pem \
    "$build/ostrivelkane-call" >"$dir/reply.jsonl" 2>"$dir/call.err"
ours_ms=$(ms_since "$start")
grep -q '"ok"' "$dir/reply.jsonl" || { cat "$dir/reply.jsonl" "$dir/call.err" >&2; exit 1; }
[ -x "$dir/home/com.ostrivelkane.desktop/runtimes/temurin-21/jdk-21.0.5/bin/java" ] ||
  { echo "no bin/java after our download" >&2; exit 1; }
rm -rf "$dir/home"

mkdir -p "$dir/peer"
start=$(now)
curl -sS --cacert "$dir/ca.pem" --connect-to "::127.0.0.1:$port" -o "$dir/peer/jdk.tar.gz" "$link"
echo "$sum  $dir/peer/jdk.tar.gz" | sha256sum -c --status
tar -C "$dir/peer" -xzf "$dir/peer/jdk.tar.gz"
peer_ms=$(ms_since "$start")
[ -x "$dir/peer/jdk-21.0.5/bin/java" ] || { echo "no bin/java after the peer's run" >&2; exit 1; }

awk -v o="$ours_ms" -v p="$peer_ms" 'BEGIN {
  printf "download_java of a 200 MB tar.gz: ours %.0f ms, curl -o + sha256sum + tar -xzf %.0f ms; the peer takes %.2fx our time\n", o, p, p / o
}'
