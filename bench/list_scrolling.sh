#!/usr/bin/env bash
# Every long list of the app (the files tab's folder of 10,000 entries, the
# add-on catalog of 1,000 cards, the logs tab, a console of 10,000 lines,
# 1,000 players, a transfer pane of 10,000 entries) scrolled from end to end,
# 120 px a frame, in headless Chromium and in the program's own window, against
# a 60 Hz frame of 16.7 ms at the 95th percentile and no frame over 50 ms.
# Chromium draws as fast as it can, so its frames' gaps are their cost; the
# window's display paces its frames at 60 Hz, so there a frame's cost is the
# time from its start until the page has drawn it, and the longest gap still
# counts every task between frames. Beside them, as a measure and no goal, a
# plain scroller of 10,000 lines of text that never changes: the floor of what
# a scroll costs the engine on each road.
set -euo pipefail
source "$(dirname "$0")/common.bash"
cd "$bench_root/frontend"
node e2e/scroll-bench/measure.mjs | tee "$dir/out.txt"
field() { sed -E "s/.* $1=([0-9.]+).*/\\1/" <<<"$2"; }
# the window's frames are paced by its display: their cost is what counts there
p95_of() { if [ "$road" = window ]; then field cost_p95 "$1"; else field p95 "$1"; fi; }
for road in browser window; do
  floor=$(grep "^figure road=$road list=bare " "$dir/out.txt" || true)
  if [ -n "$floor" ]; then
    echo "floor: a plain scroller of 10,000 lines in the $road, 95th percentile frame $(p95_of "$floor") ms, longest $(field longest "$floor") ms"
  fi
  for list in files catalog logs console players transfers; do
    figure=$(grep "^figure road=$road list=$list " "$dir/out.txt" || true)
    if [ -z "$figure" ]; then
      _goal_line "scrolling $list in the $road: not measured: not met"
      continue
    fi
    goal_time "scrolling $list in the $road, 95th percentile frame against a 60 Hz frame, ms" "$(p95_of "$figure")" 16.7 1
    goal_time "scrolling $list in the $road, longest frame against a 50 ms budget, ms" "$(field longest "$figure")" 50 1
  done
done
