#!/usr/bin/env bash
# The Claude tab's terminal in the program's own window (the test build under
# a private Xvfb, driven by WebKitWebDriver) taking 20 MB of output from the
# stand-in agent through its pty, the window's bridge and xterm.js in WebKit,
# from the Enter that starts it until the last line is drawn, against
# script(1) running cat on the same bytes through a pty of its own, in the
# same run. Both sides' output is counted: script's in a file, the page's as
# the bridge hands it over. Each side is timed as the best of three runs (the
# pane's each in a window of its own, started cold), and the pane's longest
# frame is the longest of all three. Then the same three again beside a
# server running (the stand-in java), the home screen's rounds of calls for
# it standing on through the flood.
set -euo pipefail
source "$(dirname "$0")/common.bash"
file="$dir/flood.txt"
marker="END-OF-FLOOD-7f3a"
awk -v marker="$marker" 'BEGIN {
  line = "[12:00:00 INFO]: the quick brown fox jumps over the lazy dog 0123456789 abcdefghij"
  for (i = 0; size < 20 * 1024 * 1024; i++) { s = sprintf("%07d %s", i, line); print s; size += length(s) + 1 }
  print marker
}' > "$file"
best=$(best_ms 3 "$dir/script.out" script -qc "cat $file" /dev/null)
bytes=$(stat -c %s "$dir/script.out")
echo "script(1) passed on $bytes bytes of $(read_by "$file")"
cd "$bench_root/frontend"
for beside in alone running; do
  : > "$dir/out-$beside.txt"
  for run in 1 2 3; do
    node e2e/terminal-bench/measure.mjs "$file" "$marker" "$best" "$bytes" "$beside" | tee -a "$dir/out-$beside.txt"
  done
  figures=$(grep '^figure ' "$dir/out-$beside.txt")
  ours=$(sed -E 's/.*pane_ms=([0-9.]+).*/\1/' <<<"$figures" | sort -n | head -1)
  longest=$(sed -E 's/.*longest_frame_ms=([0-9.]+).*/\1/' <<<"$figures" | sort -n | tail -1)
  waited=$(sed -E 's/.*page_waited_ms=([0-9]+).*/\1/' <<<"$figures" | paste -sd/ -)
  what=$([ "$beside" = running ] && echo ", beside a server running and the home screen's rounds" || true)
  echo "the pane's best of three$what: $ours ms; the longest frame of all three: $longest ms"
  goal_time "terminal pane$what, 20 MB through the pty until drawn, ms" "$ours" "$best" 3
  # a machine with more runnable threads than cores puts the page aside mid-frame
  goal_time "terminal pane's longest frame during it$what (the page's main thread waited $waited ms for a core in the three runs) against a 50 ms budget, ms" "$longest" 50 1
done
