#!/usr/bin/env bash
# The program's own window (the test build under a private Xvfb, driven by
# WebKitWebDriver) while ten local servers (the stand-in java) print 2,000
# lines a second each and one of their consoles is shown: the window's
# memory (the program with its WebKit processes), the page's longest frame
# and the slowest answer to a click (from the click's event to the frame
# after its command's reply), against the same window idle in the same run.
# WINDOW_FLOOD_SERVERS, WINDOW_FLOOD_RATE (lines a second a server) and
# WINDOW_FLOOD_SECONDS size the run.
set -euo pipefail
source "$(dirname "$0")/common.bash"
servers=${WINDOW_FLOOD_SERVERS:-10}
rate=${WINDOW_FLOOD_RATE:-2000}
seconds=${WINDOW_FLOOD_SECONDS:-30}
cd "$bench_root/frontend"
node e2e/window-flood-bench/measure.mjs "$servers" "$rate" "$seconds" | tee "$dir/out.txt"
figure=$(grep '^figure ' "$dir/out.txt")
value() { sed -E "s/.*$1=([0-9.]+).*/\\1/" <<<"$figure"; }
idle_mib=$(value idle_mib)
flood_mib=$(value flood_mib)
verdict() { if [ "$1" = 1 ]; then echo met; else echo "not met"; fi; }
grown=$((flood_mib - idle_mib))
_goal_line "window under a console flood: peak memory $grown MiB above the idle window (goal at most 200): $(verdict $((grown <= 200)))"
goal_time "window under a console flood: slowest click's answer against a 100 ms budget, ms" "$(value flood_click_ms)" 100 1
goal_time "window under a console flood: longest frame against a 100 ms budget, ms" "$(value flood_frame_ms)" 100 1
