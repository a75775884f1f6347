#!/usr/bin/env bash
# Zipping a 1 GiB server tree (10,000 small text files and 18 region files
# of 50 MiB) with zip_server_paths, against `zip -r -6 -q` of the same tree,
# and unzipping our archive with unzip_server_path, against `unzip -q -d`,
# in the same run and on the same file system; medians of three runs. Goals:
# the zip at least 3x faster than zip's on 8 or more cores, its size within
# 1.01x of zip's, and every archive of ours passing `unzip -t`. Also the peak
# memory of our process.
set -euo pipefail
. "$(dirname "$0")/common.bash"

srv=$dir/server
mkdir -p "$srv/world/region" "$srv/plugins"
# small files: configuration-like text, compressible as such files are
for d in $(seq 0 99); do
  mkdir -p "$srv/plugins/p$d"
  head -c $((100 * 10240 * 3 / 4)) /dev/urandom | base64 -w 76 | (cd "$srv/plugins/p$d" && split -b 10240 -a 3 -d - c.)
done
# region files hold compressed chunks already: random bytes stand in for them
for i in $(seq 0 17); do head -c $((50 * 1024 * 1024)) /dev/urandom > "$srv/world/region/r.$i.0.mca"; done
tree_files=$(find "$srv" -type f | wc -l)
tree_bytes=$(du -sb "$srv" | cut -f1)
echo "tree: $tree_files files, $((tree_bytes / 1024 / 1024)) MiB; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"

home=$dir/home
mkdir -p "$home"
send() { XDG_DATA_HOME=$home /usr/bin/time -f '%M' -o "$dir/rss" "$call"; }
id=$(printf '{"cmd":"import_instance","args":{"folder":"%s","copy":false},"road":"window"}\n' "$srv" |
  XDG_DATA_HOME=$home "$call" | jq -r '.ok.id')
[ -n "$id" ] && [ "$id" != null ] || { echo "could not register the server" >&2; exit 1; }

cat "$srv"/world/region/* > /dev/null  # both read from the cache
ours_zip=() peer_zip=() ours_unzip=() peer_unzip=() zip_rss=() unzip_rss=() ours_size=() peer_size=()
for run in 1 2 3; do
  start=$(now)
  printf '{"cmd":"zip_server_paths","args":{"id":"%s","paths":["world","plugins"],"name":"bench"},"road":"window"}\n' "$id" |
    send > "$dir/reply" || true
  ours_zip+=($(ms_since "$start")); zip_rss+=($(cat "$dir/rss"))
  grep -q '"ok"' "$dir/reply" || { echo "zip failed: $(head -c 300 "$dir/reply")" >&2; exit 1; }
  unzip -tq "$srv/bench.zip" > "$dir/test.out" || { echo "unzip -t refused our archive" >&2; exit 1; }
  ours_size+=($(stat -c %s "$srv/bench.zip"))

  start=$(now)
  (cd "$srv" && zip -r -6 -q "$dir/peer.zip" world plugins)
  peer_zip+=($(ms_since "$start"))
  peer_size+=($(stat -c %s "$dir/peer.zip"))

  start=$(now)
  printf '{"cmd":"unzip_server_path","args":{"id":"%s","path":"bench.zip"},"road":"window"}\n' "$id" |
    send > "$dir/reply" || true
  ours_unzip+=($(ms_since "$start")); unzip_rss+=($(cat "$dir/rss"))
  grep -q '"ok":"bench"' "$dir/reply" || { echo "unzip failed: $(head -c 300 "$dir/reply")" >&2; exit 1; }

  start=$(now)
  unzip -q -d "$dir/peer-out" "$srv/bench.zip"
  peer_unzip+=($(ms_since "$start"))

  [ "$(find "$srv/bench" -type f | wc -l)" -eq "$tree_files" ] &&
    [ "$(find "$dir/peer-out" -type f | wc -l)" -eq "$tree_files" ] || { echo "the unpacked trees differ" >&2; exit 1; }
  rm -rf "$srv/bench" "$srv/bench.zip" "$dir/peer.zip" "$dir/peer-out"
done

median() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
oz=$(median "${ours_zip[@]}") pz=$(median "${peer_zip[@]}")
ou=$(median "${ours_unzip[@]}") pu=$(median "${peer_unzip[@]}")
os=$(median "${ours_size[@]}") ps=$(median "${peer_size[@]}")
echo "both zip the same $tree_files files, $tree_bytes bytes; both unzip our archive of $os bytes"
echo "zip_server_paths: ${oz} ms (runs: ${ours_zip[*]}), $os bytes, peak RSS $(median "${zip_rss[@]}") KiB; zip -r -6 -q: ${pz} ms (runs: ${peer_zip[*]}), $ps bytes"
echo "unzip_server_path: ${ou} ms (runs: ${ours_unzip[*]}), peak RSS $(median "${unzip_rss[@]}") KiB; unzip -q -d: ${pu} ms (runs: ${peer_unzip[*]})"
[ "$(nproc)" -ge 8 ] || echo "(the speed goal is for 8 or more cores; this machine has $(nproc))"
goal_time "zip_server_paths of a 1 GiB tree against zip -r -6 -q, ms" "$oz" "$pz" 0.333
goal_time "zip_server_paths archive size against zip -r -6 -q, bytes" "$os" "$ps" 1.01
goal_met "every archive of zip_server_paths passes unzip -t (3 of 3)"
awk -v u="$ou" -v q="$pu" 'BEGIN { printf "ratio to unzip -q -d: %.2fx\n", u / q }'
