#!/usr/bin/env bash
# Every long list of the app (the files tab's folder of 10,000 entries, the
# add-on catalog of 1,000 cards, the logs tab, a console of 10,000 lines,
# 1,000 players, a transfer pane of 10,000 entries) scrolled from end to end,
# 120 px a frame, in headless Chromium and in the program's own window, against
# a 60 Hz frame of 16.7 ms at the 95th percentile and no frame over 50 ms.
# Chromium draws as fast as it can, so its frames' gaps are their cost; the
# window's display paces its frames at 60 Hz, so there a frame's cost is the
# time from its start until the page has drawn it, and the longest gap still
# counts every task between frames.
set -euo pipefail
source "$(dirname "$0")/common.bash"
cd "$bench_root/frontend"
node e2e/scroll-bench/measure.mjs | tee "$dir/out.txt"
field() { sed -E "s/.* $1=([0-9.]+).*/\\1/" <<<"$2"; }
for road in browser window; do
  for list in files catalog logs console players transfers; do
    figure=$(grep "^figure road=$road list=$list " "$dir/out.txt" || true)
    if [ -z "$figure" ]; then
      _goal_line "scrolling $list in the $road: not measured: not met"
      continue
    fi
    if [ "$road" = window ]; then p95=$(field cost_p95 "$figure"); else p95=$(field p95 "$figure"); fi
    goal_time "scrolling $list in the $road, 95th percentile frame against a 60 Hz frame, ms" "$p95" 16.7 1
    goal_time "scrolling $list in the $road, longest frame against a 50 ms budget, ms" "$(field longest "$figure")" 50 1
  done
done
