#!/usr/bin/env bash
# The program's own window at rest (the test build under a private Xvfb,
# driven by WebKitWebDriver only to set it up): twelve local servers of the
# stand-in java, two of them running, the home screen open and untouched,
# then each tab of a running server's screen the same. What the program's
# process and its WebKit page process cost on each screen in CPU and in
# wakeups a second, beside an idle `sleep` and a quiet desktop app (WebKit's
# MiniBrowser on a still page) in the same run; then how soon a logged line
# shows on the console and logs tabs, and a player joining and a server
# stopping on the home screen.
# WINDOW_IDLE_SECONDS sizes the span measured on each screen;
# WINDOW_IDLE_TABS (comma-separated) names the tabs.
set -euo pipefail
source "$(dirname "$0")/common.bash"
seconds=${WINDOW_IDLE_SECONDS:-60}
cd "$bench_root/frontend"
node e2e/window-idle-bench/measure.mjs "$seconds" | tee "$dir/out.txt"
peers_line=$(grep '^figure peers ' "$dir/out.txt")
value() { sed -E "s/.*[ ]$1=([0-9.]+).*/\\1/" <<<"$2"; }
below() { awk -v a="$1" -v b="$2" 'BEGIN { print (a < b) ? "met" : "not met" }'; }
peers="idle sleep $(value sleep_cpu "$peers_line") % and $(value sleep_wakeups "$peers_line")/s, MiniBrowser on a still page $(value mini_cpu "$peers_line") % and $(value mini_wakeups "$peers_line")/s (its page $(value minipage_cpu "$peers_line") % and $(value minipage_wakeups "$peers_line")/s)"
while read -r line; do
  screen=$(sed -E 's/^figure screen=([a-z]+) .*/\1/' <<<"$line")
  where=$([ "$screen" = home ] && echo "the home screen" || echo "a running server's $screen tab")
  for side in window page; do
    cpu=$(value "${side}_cpu" "$line")
    wakeups=$(value "${side}_wakeups" "$line")
    _goal_line "window at rest on $where, 10 servers stopped and 2 running: the $side process's CPU $cpu % of a core (goal under 0.5; $peers): $(below "$cpu" 0.5)"
    _goal_line "window at rest on $where, 10 servers stopped and 2 running: the $side process's wakeups $wakeups a second (goal under 10; $peers): $(below "$wakeups" 10)"
  done
done < <(grep '^figure screen=' "$dir/out.txt")
# the polls: the logs tab's every 3 s, the console's lines as they come; on the
# home screen the ping every fourth second, the exit watcher's look twice a second
goal_time "window at rest: a logged line shown on the logs tab within its 3 s poll, ms" "$(value logs_line_ms "$peers_line")" 3000 1.25
goal_time "window at rest: a logged line shown on the console tab within 500 ms, ms" "$(value console_line_ms "$peers_line")" 500 2
goal_time "window at rest: a player joining shown within the ping's 4 s round, ms" "$(value join_ms "$peers_line")" 4000 1.25
goal_time "window at rest: a server stopping shown within the exit watcher's 500 ms, ms" "$(value stop_ms "$peers_line")" 500 2
