#!/usr/bin/env bash
# The masked preview of a 200,000-line log (about 30 MB) through
# preview_share_log, against `tail -n 200000 | perl -pe` with the same four
# substitutions, in the same run on the same file.
set -euo pipefail
. "$(dirname "$0")/common.bash"

server=$dir/servers/big
mkdir -p "$server/logs"
python3 - "$server/logs/latest.log" <<'PY'
import random, sys
rng = random.Random(11)
kinds = [
    "[{t}] [Server thread/INFO]: Player{n}[/{ip}:{port}] logged in with entity id {n} at ([world]{x}, 64.0, {z})",
    "[{t}] [Server thread/INFO]: <Player{n}> going to the nether portal near spawn, anyone coming along? {pad}",
    "[{t}] [Server thread/WARN]: Can't keep up! Is the server overloaded? Running {n}ms or {x} ticks behind {pad}",
    "[{t}] [Server thread/INFO]: Loading libraries from /home/user{n}/server/libraries, please wait {pad}",
    "[{t}] [Worker-Main-{n}/INFO]: Preparing spawn area: {x}% done, chunk generation continues quietly {pad}",
]
with open(sys.argv[1], "w") as f:
    for i in range(200000):
        t = "%02d:%02d:%02d" % (i // 3600 % 24, i // 60 % 60, i % 60)
        line = kinds[i % 5].format(t=t, n=rng.randrange(1000), ip="10.%d.%d.%d" % (rng.randrange(256), rng.randrange(256), rng.randrange(256)),
                                   port=rng.randrange(1024, 65535), x=rng.randrange(100), z=rng.randrange(100), pad="x" * 40)
        if i % 1000 == 0:
            line += " rcon password=hunter%d" % i
        f.write(line + "\n")
PY
log=$server/logs/latest.log
echo "log: $(wc -l < "$log") lines, $(( $(stat -c %s "$log") / 1024 / 1024 )) MiB; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"

data=$dir/data
mkdir -p "$data/com.ostrivelkane.desktop"
jq -n --arg big "$server" '[{id: "big", name: "big", path: $big, core: "vanilla", version: "1.21",
  javaPath: "", maxMemoryMib: 1024, jvmArgs: "", port: 25565, createdAt: 0}]' \
  > "$data/com.ostrivelkane.desktop/instances.json"
cat "$log" > /dev/null  # both read from the cache

best_ours=999999
for _ in 1 2 3; do
  start=$(now)
  reply=$(printf '{"cmd":"preview_share_log","args":{"id":"big","fileName":"latest.log"},"road":"window"}\n' |
    XDG_DATA_HOME=$data "$call")
  ms=$(ms_since "$start")
  [ "$(jq -r '.ok.lines' <<<"$reply")" = 200000 ] || { echo "preview failed: ${reply:0:300}" >&2; exit 1; }
  (( ms < best_ours )) && best_ours=$ms
done
echo "masked: $(jq -c '.ok.masked' <<<"$reply")"

best_perl=999999
for _ in 1 2 3; do
  start=$(now)
  tail -n 200000 "$log" | perl -pe '
    s/\b(token|password|passwd|secret|api[_-]?key|webhook)(\s*[=:]\s*)([^\s,;\]\)]+)/$1$2\[REDACTED\]/gi;
    s/([A-Z]:\\Users\\|\/home\/|\/Users\/)([^\\\/\s\]\)]+)/$1\[USER\]/gi;
    s/\b((?:\d{1,3}\.){3}\d{1,3})\b([+\-.]?)/($2 ne "" || $1 =~ m{^127\.} || $1 eq "0.0.0.0" || grep { $_ > 255 } split m{\.}, $1) ? "$1$2" : "[IP]"/ge;
    s/\b((?:[0-9a-f]{0,4}:){2,7}[0-9a-f]{0,4})\b/($1 eq "::" || $1 eq "::1" || ($1 !~ m{::} && $1 !~ m{[a-f]}i)) ? $1 : "[IP]"/gie;
  ' > "$dir/perl.out"
  ms=$(ms_since "$start")
  (( ms < best_perl )) && best_perl=$ms
done
echo "perl masked lines: $(grep -c -e '\[IP\]' -e '\[USER\]' -e '\[REDACTED\]' "$dir/perl.out")"

echo "preview_share_log: ${best_ours} ms (best of 3, whole program run included)"
echo "tail | perl -pe:   ${best_perl} ms (best of 3)"
awk -v a="$best_ours" -v b="$best_perl" 'BEGIN { printf "ratio: %.2fx (target <= 3x)\n", a / (b > 0 ? b : 1) }'
