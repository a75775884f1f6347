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
set -euo pipefail
. "$(dirname "$0")/common.bash"
bin=$build/bench/ostrivelkane_bench
. "$(dirname "$0")/loopback_sshd.bash"
quiet=${QUIET:-180} busy_secs=${BUSY_SECS:-30} churn=${CHURN:-350}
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

restart_sshd() {
  [ -z "$sshd_pid" ] || { kill "$sshd_pid" && wait "$sshd_pid" 2>/dev/null || true; }
  # VERBOSE: the log says "Starting session" for every session
  { cat "$dir/sshd_config.base"; echo "LogLevel VERBOSE"; echo "SetEnv HOME=$dir/home${1:+ PATH=$1:/usr/bin:/bin}"; } \
    >"$dir/sshd_config"
  # the sshd is the first process of the host: ending it ends the host (unshare passes no signal on)
  sh -c 'if [ -n "$1" ]; then echo $$ >"$1/cgroup.procs"; fi; shift; exec "$@"' sh "$cg" \
    unshare --pid --fork --kill-child --mount-proc \
    sh -c 'mount --bind "$0" /etc/passwd && exec /usr/sbin/sshd -D -f "$1" -E "$2"' \
    "$dir/passwd" "$dir/sshd_config" "$dir/sshd.log" &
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
  python3 - "$sshd_pid" >"$1" <<'PY'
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
PY
}
verdict() { if eval "$2"; then _goal_line "$1: met"; else _goal_line "$1: not met"; fi; }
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
  app_env "$dir/data$run" OV_BENCH_ROOT="$root" OV_BENCH_CONSOLES=$n OV_BENCH_QUIET_SECS=$quiet OV_BENCH_MARKS="$marks" \
    "$bin" --benchmark_filter='^SshQuietConsoles/' \
    --benchmark_out="$dir/ours$run.json" --benchmark_out_format=json >/dev/null 2>"$dir/ours$run.err" &
  ours=$!
  wait_for "$marks/quiet" $ours || { cat "$dir/ours$run.err" >&2; exit 1; }
  snapshot "$dir/before$run"
  before=$(cpu_ns "$dir/before$run")
  sessions_before=$(grep -c "Starting session: " "$dir/sshd.log" || true)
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
  logs=()
  for ((i = 0; i < n; i++)); do logs+=("$root/srv$i/logs/latest.log"); done
  peer_start "$dir/peer-quiet$run.out" "${logs[@]}"
  sleep 3
  snapshot "$dir/peer-before$run"
  before=$(cpu_ns "$dir/peer-before$run") start=$(now)
  sleep "$quiet"
  snapshot "$dir/peer-after$run"
  used=$(($(cpu_ns "$dir/peer-after$run") - before))
  peer_secs=$(awk -v ms="$(ms_since "$start")" 'BEGIN { print ms / 1000 }')
  peer_stop
  peer_share=$(share "$used" "$peer_secs")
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
