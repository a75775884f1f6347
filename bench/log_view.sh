#!/usr/bin/env bash
# The logs tab's reader over a 100,000-line log (levels, error blocks, the
# short prefix, virtual rows) in headless Chromium, against grep counting
# the error and warning lines of the same file in the same run, its count
# written to a file (into /dev/null it would stop at the first match). Goal:
# at most 5x grep, until the first screen is drawn; the time until the rows
# above it are grouped too, in the task after, is printed beside it.
set -euo pipefail
source "$(dirname "$0")/common.bash"
log="$dir/latest.log"
awk 'BEGIN {
  for (i = 0; i < 100000; i++) {
    t = sprintf("[%02d:%02d:%02d]", int(i / 3600) % 24, int(i / 60) % 60, i % 60)
    k = i % 40
    if (k == 5) print t " [Server thread/WARN]: Can\x27t keep up! Is the server overloaded? Running " i % 5000 "ms behind"
    else if (k == 17) print t " [Server thread/ERROR]: Could not pass event PlayerMoveEvent to Plugin" i % 4
    else if (k == 18) print "java.lang.NullPointerException: value is null"
    else if (k == 19) print "\tat com.example.plugin.Listener.onMove(Listener.java:42) ~[plugin.jar:?]"
    else if (k == 23) print t " [Server thread/INFO]: <Player" i % 9 "> hello number " i
    else print t " [Server thread/INFO]: Preparing spawn area: " i % 100 "% (line " i ")"
  }
}' > "$log"
# each side's best of as many runs, after one that warms it up
runs=10
peer "$dir/count" grep -cE 'ERROR|WARN' "$log"  # warm the cache
best=$(best_ms "$runs" "$dir/count" grep -cE 'ERROR|WARN' "$log")
echo "grep -cE 'ERROR|WARN' read $(read_by "$log") and counted $(cat "$dir/count") lines: ${best} ms (best of $runs)"
(cd "$bench_root/frontend" && node e2e/log-bench/measure.mjs "$log" "$best" "$dir/figures.json" "$runs")
goal_time "log view of 100,000 lines against grep -cE, ms" "$(jq -r '.drawnMs * 10 | round / 10' "$dir/figures.json")" "$best" 5
