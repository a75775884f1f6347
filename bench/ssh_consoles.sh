#!/usr/bin/env bash
# Consoles on one loopback host, followed by the host watcher as the app does,
# against `tail -F` on the same logs over one login of the same sshd, in one
# run. The host is an sshd and the servers' stand-ins in a process namespace
# of their own, logged into as an account of its own (not root, so that its
# processes are its own), with everything below the sshd in a cgroup whose
# CPU is what the host paid: the logins, the followers, the watcher's shell
# and all they started. (Without a cgroup to make: the ticks of the sshd's
# processes and of the children they waited for.)
#
# Busy: 10 consoles whose logs get 5, 50 and 1,000 lines a second each
# (RATES), one write a line as log4j flushes, for BUSY_SECS (30) seconds;
# every line once, in order, and each within 0.25 s; the host's CPU against
# 10 `tail -F` of the same logs with the same writers.
#
# Quiet: 10 and then 20 servers whose logs stay quiet for QUIET (180)
# seconds, on GNU tools and on BusyBox (RUNS), while CHURN (350) processes of
# another account come and go on the host: the host's CPU, the sessions
# (each a login shell with its start-up files) started while quiet, the
# processes of each console, whether any follower was started again, and how
# long a line written after the quiet took to reach the last console.
#
# Busy host: 10 quiet consoles for BUSY_QUIET (60) seconds while the host's
# other account starts RATE processes a second with about ALIVE alive
# (LOADS, RATE:ALIVE[:PID_MAX]: 100, 1,000 and 2,000 a second with 500 and
# with 1,500 alive, and 600 a second in a namespace whose process numbers go
# round at 400), and runs a Java of its own in the folder of a server of the
# account's that is not running: the host's CPU against 10 `tail -F` under
# the same load, whether that Java was ever taken for the account's server,
# and how soon a Java started or ended by hand in that folder, in a login of
# the account's (BY_HAND, 5, times each), was seen so.
set -euo pipefail
. "$(dirname "$0")/common.bash"
bin=$build/bench/ostrivelkane_bench
. "$(dirname "$0")/loopback_sshd.bash"
quiet=${QUIET:-180} busy_secs=${BUSY_SECS:-30} churn=${CHURN:-350}
busy_quiet=${BUSY_QUIET:-60} by_hand=${BY_HAND:-5}
[ "$(id -u)" -eq 0 ] || { echo "ssh_consoles: the host's account and namespace need root; left out"; exit 0; }

# The host's account: another uid than this one's, named in a passwd of the host's own. A home of
# its own, as a host's account for servers has; the bench's folders readable by it.
uid=$(awk -F: '{ used[$3] = 1 } END { for (u = 61000; u < 62000; u++) if (!(u in used)) { print u; exit } }' /etc/passwd)
user=ovbench
{ cat /etc/passwd; echo "$user:x:$uid:$uid::$dir/home:/bin/bash"; } >"$dir/passwd"
mkdir -p "$dir/home" "$dir/busybox" "$dir/jdk/bin"
chown "$uid:$uid" "$dir/home"
chmod 755 "$dir"
cp /bin/sleep "$dir/jdk/bin/java"  # a JVM's name, as the watcher looks for
cp "$dir/sshd_config" "$dir/sshd_config.base"

# The host's CPU: a cgroup of its own for everything below its sshd.
cg=
for base in /sys/fs/cgroup/cpuacct /sys/fs/cgroup/cpu,cpuacct /sys/fs/cgroup; do
  if [ -f "$base/cpuacct.usage" ] || [ -f "$base/cgroup.controllers" ]; then
    if mkdir "$base/ov-bench-$$" 2>/dev/null; then cg=$base/ov-bench-$$; break; fi
  fi
done
on_exit '[ -z "$cg" ] || { sleep 1; rmdir "$cg"; }'
# cpu_ns FILE: what the host has used so far, in ns (and what follows from the snapshot, kept in FILE)
cpu_ns() {
  if [ -f "$cg/cpuacct.usage" ]; then cat "$cg/cpuacct.usage"
  elif [ -n "$cg" ]; then awk '$1 == "usage_usec" { printf "%d\n", $2 * 1000 }' "$cg/cpu.stat"
  else awk -v hz="$(getconf CLK_TCK)" '{ printf "%d\n", $1 * 1e9 / hz }' "$1"
  fi
}
share() { awk -v ns="$1" -v s="$2" 'BEGIN { printf "%.2f", 100 * ns / 1e9 / s }'; }

# restart_sshd [PATH]: the host again, its logins' PATH led by PATH; with $ns_pid_max set, the
# host's process numbers go up to that and round again
ns_pid_max=
restart_sshd() {
  [ -z "$sshd_pid" ] || { kill "$sshd_pid" && wait "$sshd_pid" 2>/dev/null || true; }
  # VERBOSE: the log says "Starting session" for every session
  { cat "$dir/sshd_config.base"; echo "LogLevel VERBOSE"; echo "SetEnv HOME=$dir/home${1:+ PATH=$1:/usr/bin:/bin}"; } \
    >"$dir/sshd_config"
  # the sshd is the first process of the host: ending it ends the host (unshare passes no signal on)
  sh -c 'if [ -n "$1" ]; then echo $$ >"$1/cgroup.procs"; fi; shift; exec "$@"' sh "$cg" \
    unshare --pid --fork --kill-child --mount-proc \
    sh -c '{ [ -z "$3" ] || echo "$3" >/proc/sys/kernel/pid_max; } && mount --bind "$0" /etc/passwd &&
      exec /usr/sbin/sshd -D -f "$1" -E "$2"' "$dir/passwd" "$dir/sshd_config" "$dir/sshd.log" "$ns_pid_max" &
  local wrapper=$! sshd=
  for _ in $(seq 100); do sshd=$(pgrep -P "$wrapper" -x sshd) && break; sleep 0.05; done
  sshd_pid=$sshd
  for _ in $(seq 100); do (exec 3<>/dev/tcp/127.0.0.1/"$port") 2>/dev/null && break; sleep 0.05; done
}
restart_sshd
ssh_opts=(-p "$port" -i "$dir/id" -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -q)
host() { ssh "${ssh_opts[@]}" "$user@127.0.0.1" "$@"; }
echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); the host's CPU by ${cg:-the ticks of its processes}"

# snapshot FILE: the ticks of every process below the sshd (with their waited-for children's), the
# most processes of one console (its follower and all below it), and the follower of each log (the
# process that reads it below no other that does), by pid and start
snapshot() {
  python3 - "$sshd_pid" "$1.procs" >"$1" <<'PY'
import os, sys
procs = {}
for pid in filter(str.isdigit, os.listdir('/proc')):
    try:
        text = open(f'/proc/{pid}/stat').read()
    except OSError:
        continue
    fields = text[text.rindex(')') + 2:].split()
    procs[pid] = (fields[1], sum(int(f) for f in fields[11:15]), fields[19])
below, parents, grew = set(), {sys.argv[1]}, True
while grew:
    grew = False
    for pid, (parent, _, _) in procs.items():
        if parent in parents and pid not in parents:
            parents.add(pid); below.add(pid); grew = True
readers = {}
for pid in below:
    try:
        for fd in os.listdir(f'/proc/{pid}/fd'):
            target = os.readlink(f'/proc/{pid}/fd/{fd}')
            if target.endswith('/logs/latest.log') and 'flags:\t0100000' in open(f'/proc/{pid}/fdinfo/{fd}').read():
                readers.setdefault(target, set()).add(pid)
    except OSError:
        pass
def up_from(pid):
    for _ in range(64):
        pid = procs[pid][0] if pid in procs else None
        if pid is None: return
        yield pid
shells = {pid for pids in readers.values() for pid in pids if not any(up in pids for up in up_from(pid))}
def of_console(shell, pid):
    return pid == shell or shell in up_from(pid)
most = max((sum(1 for pid in below if of_console(shell, pid)) for shell in shells), default=0)
print(sum(procs[pid][1] for pid in below), most, ' '.join(sorted(f'{pid}:{procs[pid][2]}' for pid in shells)))
with open(sys.argv[2], 'w') as out:
    for pid in below:
        try:
            name = open(f'/proc/{pid}/comm').read().strip()
        except OSError:
            continue
        print(f'{pid}:{procs[pid][2]}', name, procs[pid][1], file=out)
PY
}
# costs BEFORE AFTER: the programs that took the most of the host's ticks between two snapshots
costs() {
  python3 - "$1.procs" "$2.procs" <<'PY'
import sys
def read(path):
    return {key: (name, int(ticks)) for key, name, ticks in (line.split() for line in open(path))}
before, after = read(sys.argv[1]), read(sys.argv[2])
by = {}
for key, (name, ticks) in after.items():
    by[name] = by.get(name, 0) + ticks - before.get(key, (name, 0))[1]
print(', '.join(f'{name} {ticks}' for name, ticks in sorted(by.items(), key=lambda e: -e[1])[:6] if ticks > 0) or 'none')
PY
}
verdict() { if eval "$2"; then _goal_line "$1: met"; else _goal_line "$1: not met"; fi; }
# ours_quiet SECS [VAR=VALUE...]: the app's $n consoles of the run in the background (ours), quiet
# for SECS once they are all open; sets before (the host's CPU then) and sessions_before
ours_quiet() {
  local secs=$1
  shift
  app_env "$dir/data$run" OV_BENCH_ROOT="$root" OV_BENCH_CONSOLES=$n OV_BENCH_QUIET_SECS="$secs" \
    OV_BENCH_MARKS="$marks" "$@" "$bin" --benchmark_filter='^SshQuietConsoles/' \
    --benchmark_out="$dir/ours$run.json" --benchmark_out_format=json >/dev/null 2>"$dir/ours$run.err" &
  ours=$!
  wait_for "$marks/quiet" $ours || { cat "$dir/ours$run.err" >&2; exit 1; }
  snapshot "$dir/before$run"
  before=$(cpu_ns "$dir/before$run")
  sessions_before=$(grep -c "Starting session: " "$dir/sshd.log" || true)
}
# peer_quiet SECS: tail -F on the run's $n logs, one process each, over one login, quiet for SECS;
# sets peer_share (% of a host core) and peer_secs
peer_quiet() {
  local logs=() i before start used
  for ((i = 0; i < n; i++)); do logs+=("$root/srv$i/logs/latest.log"); done
  peer_start "$dir/peer-quiet$run.out" "${logs[@]}"
  sleep 3
  snapshot "$dir/peer-before$run"
  before=$(cpu_ns "$dir/peer-before$run") start=$(now)
  sleep "$1"
  snapshot "$dir/peer-after$run"
  used=$(($(cpu_ns "$dir/peer-after$run") - before))
  peer_secs=$(awk -v ms="$(ms_since "$start")" 'BEGIN { print ms / 1000 }')
  peer_stop
  peer_share=$(share "$used" "$peer_secs")
}
# servers ROOT COUNT: the servers' folders, each log with its first line, and their stand-ins running
# on the host (left there by a login; their pids are the host's), in $stand_ins
servers() {
  local start_ins= i
  for ((i = 0; i < $2; i++)); do
    mkdir -p "$1/srv$i/logs"
    echo "started quiet-$i" >"$1/srv$i/logs/latest.log"
    start_ins+="(cd '$1/srv$i' && exec '$dir/jdk/bin/java' 100000) </dev/null >/dev/null 2>&1 & echo \$!; "
  done
  stand_ins=$(host "$start_ins" | tr '\n' ' ')
}
wait_for() { until [ -e "$1" ]; do kill -0 "$2" 2>/dev/null || return 1; sleep 0.1; done; }
# peer_start OUT LOG...: the peer, tail -F on the logs, one process each, over one login, its output
# to the file OUT, until peer_stop ends its login's input (and the tails with it)
peer_start() {
  local out=$1
  shift
  rm -f "$dir/peer-in"
  mkfifo "$dir/peer-in"
  host "for f in $*; do tail -n 0 -F \"\$f\" & done; read -r x; kill \$(jobs -p)" <"$dir/peer-in" >"$out" 2>&1 &
  peer_ssh=$!
  exec 8>"$dir/peer-in"
}
peer_stop() {
  exec 8>&-
  wait "$peer_ssh" 2>/dev/null || true
}
# while_writing MARKS PID NAME: the host's CPU ($used, in ns) over the $secs between the marks
# "writing" and "written" that the process PID leaves, with snapshots NAME-before and NAME-after
while_writing() {
  local before start
  wait_for "$1/writing" "$2" || return 1
  snapshot "$3-before"
  before=$(cpu_ns "$3-before") start=$(now)
  wait_for "$1/written" "$2" || return 1
  snapshot "$3-after"
  used=$(($(cpu_ns "$3-after") - before))
  secs=$(awk -v ms="$(ms_since "$start")" 'BEGIN { print ms / 1000 }')
}
app_env() {
  env XDG_DATA_HOME="$1" OV_BENCH_SSH_PORT="$port" OV_BENCH_SSH_KEY="$dir/id" OV_BENCH_SSH_FP="$fingerprint" \
    OV_BENCH_SSH_USER="$user" "${@:2}"
}

# ---- busy consoles
n=10
for rate in ${RATES-5 50 1000}; do
  root=$dir/busy$rate marks=$dir/busy$rate-marks
  mkdir -p "$marks" "$dir/busy$rate-data"
  servers "$root" "$n"
  app_env "$dir/busy$rate-data" OV_BENCH_ROOT="$root" OV_BENCH_CONSOLES=$n OV_BENCH_MARKS="$marks" \
    OV_BENCH_RATE="$rate" OV_BENCH_SECS="$busy_secs" "$bin" --benchmark_filter='^SshBusyConsoles/' \
    --benchmark_out="$dir/busy$rate.json" --benchmark_out_format=json >/dev/null 2>"$dir/busy$rate.err" &
  ours=$!
  while_writing "$marks" $ours "$dir/busy$rate" || { cat "$dir/busy$rate.err" >&2; exit 1; }
  wait $ours || { cat "$dir/busy$rate.err" >&2; exit 1; }
  ours_share=$(share "$used" "$secs") ours_secs=$secs
  read -r lines missing doubled late latest timed < <(jq -r '.benchmarks[0] |
    "\(.lines) \(.missing) \(.doubled) \(.late) \(.latest_ms | . * 10 | round / 10) \(.timed)"' "$dir/busy$rate.json")
  sleep 2  # the app's logins end

  # the peer: tail -F on the same logs, one process each, over one login, with the same writers
  peer_root=$dir/peer$rate peer_marks=$dir/peer$rate-marks
  mkdir -p "$peer_marks"
  for ((i = 0; i < n; i++)); do mkdir -p "$peer_root/srv$i/logs"; : >"$peer_root/srv$i/logs/latest.log"; done
  peer_start "$dir/peer$rate.out" "$peer_root"/srv*/logs/latest.log
  sleep 2
  OV_BENCH_ROOT="$peer_root" OV_BENCH_CONSOLES=$n OV_BENCH_MARKS="$peer_marks" OV_BENCH_RATE="$rate" \
    OV_BENCH_SECS="$busy_secs" "$bin" --benchmark_filter='^SshConsoleWriters/' >/dev/null 2>"$dir/writers$rate.err" &
  writers=$!
  while_writing "$peer_marks" $writers "$dir/peer$rate" || { cat "$dir/writers$rate.err" >&2; exit 1; }
  peer_secs=$secs
  wait $writers || true
  sleep 1
  peer_stop
  peer_share=$(share "$used" "$peer_secs")
  peer_lines=$(wc -l <"$dir/peer$rate.out")
  host "kill $stand_ins" || true

  echo "$n consoles at $rate lines a second each for ${ours_secs} s: the host ${ours_share} % of a core;" \
    "$lines lines, $missing missing, $doubled doubled, $late of $timed timed later than 0.25 s, the latest ${latest} ms"
  echo "tail -F on the same logs for ${peer_secs} s: ${peer_share} % of a core ($peer_lines lines to its client)"
  goal_time "$n consoles at $rate lines a second, the host's % of a core against tail -F" "$ours_share" "$peer_share" 2
  [ "$rate" -ne 5 ] || goal_within "$n consoles at 5 lines a second, the host's % of a core" "$ours_share" 5
  verdict "$n consoles at $rate lines a second show every line once, in order ($missing missing, $doubled doubled)" \
    "[ $missing -eq 0 ] && [ $doubled -eq 0 ]"
  verdict "$n consoles at $rate lines a second show each line within 0.25 s ($late later, the latest ${latest} ms)" \
    "[ $late -eq 0 ]"
done

# ---- quiet consoles
for run in ${RUNS-10 20 10-busybox}; do
  count=${run%%-*} tools=${run#"$count"}
  if [ -n "$tools" ]; then
    command -v busybox >/dev/null || { echo "no busybox here: the BusyBox host is left out"; continue; }
    busybox --install -s "$dir/busybox"
    restart_sshd "$dir/busybox"
  fi
  n=$count
  root=$dir/root$run marks=$dir/marks$run
  mkdir -p "$marks" "$dir/data$run"
  servers "$root" "$n"
  # the host's other processes: another account's, coming and going (the kernel ends them with the host)
  nsenter -t "$sshd_pid" -p -m setpriv --reuid=65534 --regid=65534 --clear-groups bash -c \
    "trap 'kill \$(jobs -p) 2>/dev/null; exit 0' TERM
    for i in \$(seq $churn); do (while :; do sleep \$((RANDOM % 16 + 5)); done) & done; wait" >/dev/null 2>&1 &
  churner=$!
  for _ in $(seq 100); do churn_shell=$(pgrep -P "$churner") && break; sleep 0.05; done
  logins_before=$(grep -c "Accepted publickey" "$dir/sshd.log" || true)
  ours_quiet "$quiet"
  start=$(now)
  wait_for "$marks/quiet-end" $ours || { cat "$dir/ours$run.err" >&2; exit 1; }
  snapshot "$dir/after$run"
  used=$(($(cpu_ns "$dir/after$run") - before))
  sessions=$(($(grep -c "Starting session: " "$dir/sshd.log" || true) - sessions_before))
  logins=$(($(grep -c "Accepted publickey" "$dir/sshd.log" || true) - logins_before))
  secs=$(awk -v ms="$(ms_since "$start")" 'BEGIN { print ms / 1000 }')
  others=$(nsenter -t "$sshd_pid" -p -m sh -c 'set -- /proc/[0-9]*; echo $#')
  touch "$marks/measured"
  wait $ours || { cat "$dir/ours$run.err" >&2; exit 1; }
  host "kill $stand_ins" || true
  followers=$(cut -d' ' -f3- "$dir/before$run" | wc -w)
  most=$(cut -d' ' -f2 "$dir/after$run")
  same=no
  [ "$(cut -d' ' -f3- "$dir/before$run")" = "$(cut -d' ' -f3- "$dir/after$run")" ] && same=yes
  ours_share=$(share "$used" "$secs")
  last_ms=$(jq '.benchmarks[0].last_line_ms | round' "$dir/ours$run.json")

  # the peer: tail -F on as many logs, one process each, over one login
  peer_quiet "$quiet"
  kill "$churn_shell" 2>/dev/null || true
  wait $churner 2>/dev/null || true

  echo "$run quiet consoles for ${secs} s among $others processes of the host: ${ours_share} % of a core in all" \
    "(the followers, the watcher's shell and its listings every 3 s, the logins);" \
    "$sessions sessions (login shells) started while quiet, $logins logins of the app's, at most $most processes a console;" \
    "$followers followers, none started again: $same; a line after the quiet reached the last console in $last_ms ms"
  echo "tail -F on $n logs for ${peer_secs} s: ${peer_share} % of a core"
  verdict "$run quiet consoles, no follower started again" '[ "$same" = yes ] && [ "$followers" -eq "$n" ]'
  # half a percent of a core for ten, in proportion for more: the watcher's share stays the same
  goal_within "$run quiet consoles and the watcher among $others processes coming and going, % of a core" "$ours_share" \
    "$(awk -v n="$n" 'BEGIN { print (n > 10 ? n : 10) * 0.05 }')"
  verdict "$run quiet consoles and the watcher start no login shell while quiet ($sessions)" "[ $sessions -eq 0 ]"
  verdict "$run quiet consoles keep at most 3 processes each on the host ($most)" "[ $most -le 3 ]"
  # BusyBox's tail looks at its file once a second
  limit=1000
  [ -z "$tools" ] || limit=2000
  verdict "$run consoles show a line after the quiet within $limit ms ($last_ms ms)" "[ $last_ms -lt $limit ]"
  goal_time "$run quiet consoles and the watcher against tail -F, % of a core (floor 0.1)" \
    "$(awk -v s="$ours_share" 'BEGIN { print (s < 0.1) ? 0.1 : s }')" \
    "$(awk -v s="$peer_share" 'BEGIN { print (s < 0.1) ? 0.1 : s }')" 5
done

# ---- quiet consoles on a busy host
# seen_later STATE SINCE_NS: how many ms after SINCE the watcher found "later" running (1) or no
# longer running (0), by the bench's later.log; nothing when it did not within 30 s
seen_later() {
  local until=$(($(now) + 30000000000)) line
  while [ "$(now)" -lt "$until" ]; do
    line=$(awk -v s="$1" -v t="$(($2 / 1000))" '$2 == s && $1 >= t { print int(($1 - t) / 1000); exit }' \
      "$marks/later.log" 2>/dev/null)
    [ -z "$line" ] || { echo "$line"; return 0; }
    sleep 0.02
  done
}
for load in ${LOADS-100:500 1000:500 2000:500 100:1500 1000:1500 2000:1500 600:50:400}; do
  IFS=: read -r rate alive ns_pid_max <<<"$load"
  restart_sshd
  # as the host's other account, inside the host (its processes end with it)
  in_host=(nsenter -t "$sshd_pid" -p -m setpriv --reuid=65534 --regid=65534 --clear-groups)
  n=10 run=busy-host-$rate-$alive${ns_pid_max:+-$ns_pid_max}
  root=$dir/root$run marks=$dir/marks$run
  mkdir -p "$marks" "$dir/data$run" "$root/later/logs"
  echo "started later" >"$root/later/logs/latest.log"
  servers "$root" "$n"
  "${in_host[@]}" "$build/ostrivelkane-host-churn" "$rate" "$alive" >"$dir/churn$run" 2>&1 &
  churner=$!
  # another account's Java in the folder of the account's server "later", through the quiet
  "${in_host[@]}" sh -c 'cd "$1" && exec "$2" 100000' sh "$root/later" "$dir/jdk/bin/java" &
  others_java=$!
  sleep 3
  logins_before=$(grep -c "Accepted publickey" "$dir/sshd.log" || true)
  ours_quiet "$busy_quiet" OV_BENCH_LATER=1
  logins_quiet=$(grep -c "Accepted publickey" "$dir/sshd.log" || true)
  start=$(now)
  # the host's processes, now and then
  alive_seen=()
  while [ ! -e "$marks/quiet-end" ]; do
    kill -0 $ours 2>/dev/null || { cat "$dir/ours$run.err" >&2; exit 1; }
    alive_seen+=("$(nsenter -t "$sshd_pid" -p -m sh -c 'set -- /proc/[0-9]*; echo $#')")
    sleep 1
  done
  snapshot "$dir/after$run"
  used=$(($(cpu_ns "$dir/after$run") - before))
  secs=$(awk -v ms="$(ms_since "$start")" 'BEGIN { print ms / 1000 }')
  sessions=$(($(grep -c "Starting session: " "$dir/sshd.log" || true) - sessions_before))
  logins=$(($(grep -c "Accepted publickey" "$dir/sshd.log" || true) - logins_quiet))
  ours_share=$(share "$used" "$secs")
  fewest=$(printf '%s\n' "${alive_seen[@]}" | sort -n | head -1)
  most_alive=$(printf '%s\n' "${alive_seen[@]}" | sort -n | tail -1)
  kill "$(pgrep -P "$others_java")" 2>/dev/null || true
  wait $others_java 2>/dev/null || true
  taken=no
  grep -q ' 1$' "$marks/later.log" 2>/dev/null && taken=yes
  touch "$marks/measured"
  wait_for "$marks/lines-done" $ours || { cat "$dir/ours$run.err" >&2; exit 1; }

  # Javas started and ended by hand in a login of the account's, at a time of no pass's choosing
  started_ms=() ended_ms=()
  for ((i = 0; i < by_hand; i++)); do
    sleep "$(awk -v r=$RANDOM 'BEGIN { print r % 3000 / 1000 }')"
    pid=$(host "cd '$root/later' && { '$dir/jdk/bin/java' 100000 </dev/null >/dev/null 2>&1 & echo \$!; }")
    at=$(now)
    started_ms+=("$(seen_later 1 "$at")")
    sleep "$(awk -v r=$RANDOM 'BEGIN { print r % 3000 / 1000 }')"
    host "kill $pid"
    at=$(now)
    ended_ms+=("$(seen_later 0 "$at")")
  done
  touch "$marks/by-hand-done"
  wait $ours || { cat "$dir/ours$run.err" >&2; exit 1; }
  host "kill $stand_ins" || true

  # the peer under the same load
  peer_quiet "$busy_quiet"
  kill "$(pgrep -P "$churner")" 2>/dev/null || true
  wait $churner 2>/dev/null || true
  read -r forks fork_secs <"$dir/churn$run" || true
  case "${forks:-}:${fork_secs:-}" in *[!0-9.:]* | :* | *:) forks=0 fork_secs=1 ;; esac
  # (a number missing is a Java never seen within 30 s)
  worst() { local w=0 v; for v in "$@"; do [ -n "$v" ] || v=30000; [ "$v" -le "$w" ] || w=$v; done; echo "$w"; }
  worst_started=$(worst "${started_ms[@]}") worst_ended=$(worst "${ended_ms[@]}")
  [ "${#started_ms[@]}" -gt 0 ] || worst_started=0 worst_ended=0

  echo "$n quiet consoles for ${secs} s on a host starting $(awk -v f="$forks" -v s="$fork_secs" 'BEGIN { printf "%d", f / s }')" \
    "processes a second (${fewest}-${most_alive} alive${ns_pid_max:+, process numbers round at $ns_pid_max}):" \
    "${ours_share} % of a core in all; $sessions sessions and $logins logins started while quiet;" \
    "another account's Java taken for the account's server: $taken; Javas started by hand seen after" \
    "${started_ms[*]} ms, ended by hand after ${ended_ms[*]} ms"
  echo "the host's ticks by program while quiet: $(costs "$dir/before$run" "$dir/after$run")"
  echo "tail -F on $n logs for ${peer_secs} s under the same load: ${peer_share} % of a core"
  what="$n quiet consoles on a host starting $rate processes a second with $alive alive${ns_pid_max:+ and numbers round at $ns_pid_max}"
  goal_within "$what, % of a core" "$ours_share" 0.5
  verdict "$what start no login and no login shell while quiet ($logins, $sessions)" \
    "[ $logins -eq 0 ] && [ $sessions -eq 0 ]"
  verdict "$what never take another account's Java for the account's server" '[ "$taken" = no ]'
  # a pass every 3 s, and the listing that finds it
  verdict "$what see a Java started by hand within 3.5 s (at worst $worst_started ms)" "[ $worst_started -le 3500 ]"
  verdict "$what see a Java ended by hand within 3.5 s (at worst $worst_ended ms)" "[ $worst_ended -le 3500 ]"
done
ns_pid_max=
