#!/usr/bin/env bash
# Zipping a 1 GiB server tree (10,000 small text files and 18 region files
# of 50 MiB) with zip_server_paths, against `zip -r -6 -q` of the same tree,
# and unzipping our archive with unzip_server_path, against `unzip -q -d`,
# in the same run and on the same file system. Reports both ratios (goal:
# at most 1.2x) and the peak memory of our process.
set -euo pipefail
build=${BUILD_DIR:-build}
call=$(readlink -f "$build/ostrivelkane-call")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

srv=$dir/server
mkdir -p "$srv/world/region" "$srv/plugins"
# small files: configuration-like text, compressible as such files are
for d in $(seq 0 99); do
  mkdir -p "$srv/plugins/p$d"
  head -c $((100 * 10240 * 3 / 4)) /dev/urandom | base64 -w 76 | (cd "$srv/plugins/p$d" && split -b 10240 -a 3 -d - c.)
done
# region files hold compressed chunks already: random bytes stand in for them
for i in $(seq 0 17); do head -c $((50 * 1024 * 1024)) /dev/urandom > "$srv/world/region/r.$i.0.mca"; done
echo "tree: $(find "$srv" -type f | wc -l) files, $(( $(du -sb "$srv" | cut -f1) / 1024 / 1024 )) MiB"

home=$dir/home
mkdir -p "$home"
send() { XDG_DATA_HOME=$home /usr/bin/time -f '%M' -o "$dir/rss" "$call"; }
id=$(printf '{"cmd":"import_instance","args":{"folder":"%s","copy":false},"road":"window"}\n' "$srv" |
  XDG_DATA_HOME=$home "$call" | jq -r '.ok.id')
[ -n "$id" ] && [ "$id" != null ] || { echo "could not register the server" >&2; exit 1; }

now() { date +%s%N; }
ms_since() { echo $(( ($(now) - $1) / 1000000 )); }
ours_zip=() peer_zip=() ours_unzip=() peer_unzip=() zip_rss=() unzip_rss=()
for run in 1 2 3; do
  start=$(now)
  printf '{"cmd":"zip_server_paths","args":{"id":"%s","paths":["world","plugins"],"name":"bench"},"road":"window"}\n' "$id" |
    send | grep -q '"ok"' || { echo "zip failed" >&2; exit 1; }
  ours_zip+=($(ms_since "$start")); zip_rss+=($(cat "$dir/rss"))

  start=$(now)
  (cd "$srv" && zip -r -6 -q "$dir/peer.zip" world plugins)
  peer_zip+=($(ms_since "$start"))

  start=$(now)
  printf '{"cmd":"unzip_server_path","args":{"id":"%s","path":"bench.zip"},"road":"window"}\n' "$id" |
    send | grep -q '"ok":"bench"' || { echo "unzip failed" >&2; exit 1; }
  ours_unzip+=($(ms_since "$start")); unzip_rss+=($(cat "$dir/rss"))

  start=$(now)
  unzip -q -d "$dir/peer-out" "$srv/bench.zip"
  peer_unzip+=($(ms_since "$start"))

  [ "$(find "$srv/bench" -type f | wc -l)" -eq "$(find "$dir/peer-out" -type f | wc -l)" ] ||
    { echo "the unpacked trees differ" >&2; exit 1; }
  rm -rf "$srv/bench" "$srv/bench.zip" "$dir/peer.zip" "$dir/peer-out"
done

median() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
oz=$(median "${ours_zip[@]}") pz=$(median "${peer_zip[@]}")
ou=$(median "${ours_unzip[@]}") pu=$(median "${peer_unzip[@]}")
echo "zip_server_paths: ${oz} ms (runs: ${ours_zip[*]}), peak RSS $(median "${zip_rss[@]}") KiB; zip -r -6 -q: ${pz} ms (runs: ${peer_zip[*]})"
echo "unzip_server_path: ${ou} ms (runs: ${ours_unzip[*]}), peak RSS $(median "${unzip_rss[@]}") KiB; unzip -q -d: ${pu} ms (runs: ${peer_unzip[*]})"
awk -v o="$oz" -v p="$pz" -v u="$ou" -v q="$pu" 'BEGIN {
  printf "ratio to zip -r -6: %.2fx; ratio to unzip -q -d: %.2fx (goal: at most 1.2x each)\n", o / p, u / q
}'
