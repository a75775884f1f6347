#!/usr/bin/env bash
# The program's own window at rest (the test build under a private Xvfb,
# driven by WebKitWebDriver only to set it up): twelve local servers of the
# stand-in java, two of them running, the home screen open and untouched.
# What the program's process and its WebKit page process cost in CPU and in
# wakeups a second, beside an idle `sleep` and a quiet desktop app (WebKit's
# MiniBrowser on a still page) in the same run; then how soon a player
# joining and a server stopping show on the home screen.
# WINDOW_IDLE_SECONDS sizes the span measured.
set -euo pipefail
source "$(dirname "$0")/common.bash"
seconds=${WINDOW_IDLE_SECONDS:-60}
cd "$bench_root/frontend"
node e2e/window-idle-bench/measure.mjs "$seconds" | tee "$dir/out.txt"
figure=$(grep '^figure ' "$dir/out.txt")
value() { sed -E "s/.*[ ]$1=([0-9.]+).*/\\1/" <<<"$figure"; }
below() { awk -v a="$1" -v b="$2" 'BEGIN { print (a < b) ? "met" : "not met" }'; }
peers="idle sleep $(value sleep_cpu) % and $(value sleep_wakeups)/s, MiniBrowser on a still page $(value mini_cpu) % and $(value mini_wakeups)/s (its page $(value minipage_cpu) % and $(value minipage_wakeups)/s)"
for side in window page; do
  cpu=$(value "${side}_cpu")
  wakeups=$(value "${side}_wakeups")
  _goal_line "window at rest, 10 servers stopped and 2 running: the $side process's CPU $cpu % of a core (goal under 0.5; $peers): $(below "$cpu" 0.5)"
  _goal_line "window at rest, 10 servers stopped and 2 running: the $side process's wakeups $wakeups a second (goal under 10; $peers): $(below "$wakeups" 10)"
done
# the home screen's polls: the ping every fourth second, the exit watcher's look twice a second
goal_time "window at rest: a player joining shown within the ping's 4 s round, ms" "$(value join_ms)" 4000 1.25
goal_time "window at rest: a server stopping shown within the exit watcher's 500 ms, ms" "$(value stop_ms)" 500 2
