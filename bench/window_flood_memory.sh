#!/usr/bin/env bash
# The program's own memory through the window's ten-server console flood
# (bench/window_flood.sh's run, its flood held longer): once its buffers
# are full it should hold still. Its growth a minute over the flood's last
# minutes against its first minute, and against the same run with the C
# library's allocator held to two arenas (MALLOC_ARENA_MAX=2), whose
# memory does not grow with the threads that allocate.
# WINDOW_FLOOD_SERVERS, WINDOW_FLOOD_RATE and WINDOW_FLOOD_MEMORY_SECONDS
# (at least 180) size the runs.
set -euo pipefail
source "$(dirname "$0")/common.bash"
servers=${WINDOW_FLOOD_SERVERS:-10}
rate=${WINDOW_FLOOD_RATE:-2000}
seconds=${WINDOW_FLOOD_MEMORY_SECONDS:-240}
cd "$bench_root/frontend"
node e2e/window-flood-bench/measure.mjs "$servers" "$rate" "$seconds" | tee "$dir/ours.txt"
env MALLOC_ARENA_MAX=2 node e2e/window-flood-bench/measure.mjs "$servers" "$rate" "$seconds" | tee "$dir/bounded.txt"
value() { sed -E "s/.*[ ]$1=(-?[0-9.]+).*/\\1/" <<<"$(grep '^figure-memory ' "$2")"; }
first=$(value first_minute_mib "$dir/ours.txt")
last=$(value last_minutes_mib "$dir/ours.txt")
bounded=$(value last_minutes_mib "$dir/bounded.txt")
threads=$(value most_threads "$dir/ours.txt")
# flat: the last minutes grow at most 2 MiB a minute more than the bounded run's
verdict=$(awk -v l="$last" -v b="$bounded" 'BEGIN { print (l <= b + 2) ? "met" : "not met" }')
_goal_line "window under a console flood: the program's growth over the flood's last minutes $last MiB a minute (its first minute $first; the same run with MALLOC_ARENA_MAX=2 $bounded; at most $threads threads), goal within 2 MiB a minute of the bounded run: $verdict"
