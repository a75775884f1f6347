#!/usr/bin/env bash
# The files tab over a folder of 10,000 entries (all pages loaded and sorted
# in the page), in headless Chromium against the web panel of the real
# program and then in the program's own window under Xvfb, each against the
# bare round trips of the same pages on its own road (the same calls made
# one after another from the page, each reply read whole, nothing drawn), in
# the same run; beside `ls -1 | sort` of the same folder into a file, and
# the frame times while scrolling it and a catalog of 1,000 cards.
set -euo pipefail
source "$(dirname "$0")/common.bash"
cd "$bench_root/frontend"
field() { sed -E "s/.* $1=([0-9.]+).*/\\1/" <<<"$2"; }
node e2e/content-bench/measure.mjs | tee "$dir/out.txt"
figure=$(grep '^figure ' "$dir/out.txt")
goal_time "files tab in the browser, 10,000 entries loaded and sorted, against the bare round trips of its 20 pages, ms" \
  "$(field files_tab_ms "$figure")" "$(field bare_pages_ms "$figure")" 2
node e2e/content-bench/window.mjs | tee "$dir/window.txt"
figure=$(grep '^figure ' "$dir/window.txt")
goal_time "files tab in the window, 10,000 entries loaded and sorted, against the bare round trips of its 20 pages, ms" \
  "$(field files_tab_ms "$figure")" "$(field bare_pages_ms "$figure")" 2
