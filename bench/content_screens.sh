#!/usr/bin/env bash
# The files tab over a folder of 10,000 entries (all pages loaded and sorted
# in the page) against `ls -1 | sort` of the same folder into a file, and the
# frame times while scrolling it and a catalog of 1,000 cards, in headless
# Chromium against the web panel of the real program; then the same tab in
# the program's own window under Xvfb, for the bridge's share beside it.
set -euo pipefail
source "$(dirname "$0")/common.bash"
cd "$bench_root/frontend"
node e2e/content-bench/measure.mjs | tee "$dir/out.txt"
figure=$(grep '^figure ' "$dir/out.txt")
ours=$(sed -E 's/.*files_tab_ms=([0-9.]+).*/\1/' <<<"$figure")
peer_ms=$(sed -E 's/.*ls_sort_ms=([0-9.]+).*/\1/' <<<"$figure")
goal_time "files tab, 10,000 entries loaded and sorted, ms" "$ours" "$peer_ms" 5
node e2e/content-bench/window.mjs
