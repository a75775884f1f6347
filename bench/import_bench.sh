#!/usr/bin/env bash
# Importing a server folder with copy (20,000 small files and 1 GB of large
# ones) through the import command, against `cp -r` of the same folder, in
# the same run and on the same file system.
set -euo pipefail
. "$(dirname "$0")/common.bash"

src=$dir/source/server
mkdir -p "$src"
# 20,000 small files of 1 to 4 KiB in 200 folders, like a world's data files
for d in $(seq 0 199); do
  mkdir -p "$src/world/region-$d"
  size=$((1024 * (1 + d % 4)))
  head -c $((size * 100)) /dev/urandom | (cd "$src/world/region-$d" && split -b "$size" -a 3 -d - r.)
done
# 1 GB in four large files
for i in 1 2 3 4; do head -c $((256 * 1024 * 1024)) /dev/urandom > "$src/big-$i.bin"; done
files=$(find "$src" -type f | wc -l)
bytes=$(du -sb "$src" | cut -f1)
echo "folder: $files files, $((bytes / 1024 / 1024)) MiB"

ours_runs=() cp_runs=()
for run in 1 2 3; do
  home=$dir/home-$run
  mkdir -p "$home"
  start=$(now)
  printf '{"cmd":"import_instance","args":{"folder":"%s","copy":true},"road":"window"}\n' "$src" |
    XDG_DATA_HOME=$home "$call" | grep -q '"ok"' || { echo "import failed" >&2; exit 1; }
  ours_runs+=($(( ($(now) - start) / 1000000 )))
  copied=$(find "$home/Ostrivelkane/servers" -type f | wc -l)
  [ "$copied" -eq "$files" ] || { echo "import copied $copied of $files files" >&2; exit 1; }
  rm -rf "$home"

  start=$(now)
  cp -r "$src" "$dir/cp-$run"
  cp_runs+=($(( ($(now) - start) / 1000000 )))
  rm -rf "$dir/cp-$run"
done

median() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
ours=$(median "${ours_runs[@]}")
theirs=$(median "${cp_runs[@]}")
echo "import with copy: ${ours} ms (runs: ${ours_runs[*]}); cp -r: ${theirs} ms (runs: ${cp_runs[*]})"
awk -v o="$ours" -v c="$theirs" 'BEGIN { printf "cp -r takes %.2fx the time of our import copy\n", c / o }'
