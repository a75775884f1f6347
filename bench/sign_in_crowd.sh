#!/usr/bin/env bash
# Sign-ins of tunnel visitors from elsewhere while a crowd through the tunnel
# sends guesses without pause, every connection opened again as soon as the
# last is answered or closed: 1,000 visitors of one IPv6 /64 with 3
# connections each, then 3,000 IPv4 visitors. The program runs as a desktop
# starts it (1,024 descriptors), beside two busy loops as on a loaded CI
# machine. Counts the sign-ins from elsewhere that got no status line (a
# reset, a broken pipe, a close), and those pushed out of the room as busy
# while their bodies were still coming: none of either is the goal. SIGN_IN_CROWD_SECONDS
# (60) is how long each crowd lasts.
set -euo pipefail
. "$(dirname "$0")/common.bash"
seconds=${SIGN_IN_CROWD_SECONDS:-60}

busy=()
stop_busy() { for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done; }
on_exit stop_busy
for _ in 1 2; do
  (while :; do /bin/true; done) &
  busy+=($!)
done

OV_CROWD_SECONDS=$seconds "$build/tests/ostrivelkane_tests" \
  --gtest_filter='WebFloodAtItsLimit.ACrowdOfTunnelVisitorsLeavesEverySignInOfAVisitorFromElsewhereAnswered' |
  tee "$dir/out.txt" | grep -E '^\[ crowd|^  [0-9]+ ×' || true
for crowd in "1,000 of one /64" "3,000 IPv4"; do
  line=$(grep -F "[ crowd    ] $crowd:" "$dir/out.txt")
  unanswered=$(sed -E 's/.* ([0-9]+) unanswered of ([0-9]+).*/\1/' <<<"$line")
  of=$(sed -E 's/.* unanswered of ([0-9]+).*/\1/' <<<"$line")
  goal_within "sign-ins from elsewhere with no status line under $crowd tunnel visitors, of $of" "$unanswered" 0
  pushed=$(sed -E 's/.*\(([0-9]+) before their bodies went\).*/\1/' <<<"$line")
  goal_within "sign-ins from elsewhere told busy before their bodies went, under $crowd tunnel visitors" "$pushed" 0
done
