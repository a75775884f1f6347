#!/usr/bin/env bash
# A phone's first visit to the web panel (headless Chromium, its network
# throttled, an empty cache) until the sign-in form is in the page, at
# 400 kbit/s with 400 ms and at 100 kbit/s with 600 ms: the time and the
# bytes that came before the form, against a page that is the form alone
# (no script, no style) from Python's http.server on the same links in the
# same run. FIRST_VISIT_RUNS visits of each (3), the median taken. The
# program's page takes three round trips before its form (the page, its
# script and style, the session check) where the peer's takes one; the
# bounds are a phone user's wait. Then, on the same links, the time from
# pressing 로그인 as soon as the form shows until the server list is in
# (within 10 s at 400 kbit/s, 30 s at 100 kbit/s), with no font before it.
set -euo pipefail
. "$(dirname "$0")/common.bash"

mkdir -p "$dir/www"
cat >"$dir/www/index.html" <<'HTML'
<!doctype html>
<html lang="ko"><head><meta charset="UTF-8"><meta name="viewport" content="width=device-width, initial-scale=1.0"><title>Drovank</title></head>
<body><main><form><h1>Drovank</h1><p>앱에서 만든 계정으로 로그인해주세요.</p>
<label><span>계정 이름</span><input autocomplete="username"></label>
<label><span>비밀번호</span><input type="password" autocomplete="current-password"></label>
<button type="submit">로그인</button></form></main></body></html>
HTML
peer_port=$(free_port)
(cd "$dir/www" && exec python3 -m http.server "$peer_port" --bind 127.0.0.1 >/dev/null 2>&1) &
peer_pid=$!
on_exit "kill $peer_pid"
for _ in $(seq 100); do curl -sf -o /dev/null "http://127.0.0.1:$peer_port/" && break; sleep 0.1; done

cd "$bench_root/frontend"
PEER_URL="http://127.0.0.1:$peer_port/" node e2e/first-visit-bench/measure.mjs | tee "$dir/out.txt"
figure() { grep "^figure link=$1 " "$dir/out.txt" | sed -E "s/.* $2=([0-9]+).*/\\1/"; }
for link in 400-kbit-s-400-ms:5000 100-kbit-s-600-ms:15000; do
  name=${link%%:*} bound=${link##*:}
  said=$(sed -E 's/-kbit-s-/ kbit\/s, /; s/-ms$/ ms/' <<<"$name")
  goal_within "sign-in form on a first visit at $said, ms" "$(figure "$name" ours_ms)" "$bound"
  goal_time "sign-in form on a first visit at $said, ms, vs the form alone" "$(figure "$name" ours_ms)" "$(figure "$name" peer_ms)" 6
done
list_figure() { grep "^figure list link=$1 " "$dir/out.txt" | sed -E "s/.* $2=([0-9]+).*/\\1/"; }
for link in 400-kbit-s-400-ms:10000 100-kbit-s-600-ms:30000; do
  name=${link%%:*} bound=${link##*:}
  said=$(sed -E 's/-kbit-s-/ kbit\/s, /; s/-ms$/ ms/' <<<"$name")
  goal_within "server list after 로그인 on a first visit at $said, ms" "$(list_figure "$name" list_ms)" "$bound"
  goal_within "fonts asked for before the server list at $said" "$(list_figure "$name" fonts_before)" 0
done
