#!/usr/bin/env bash
# Quiet consoles on one loopback host with sshd's default MaxSessions 10: 10
# and then 20 servers whose logs stay quiet for $QUIET seconds (300 unless
# set), followed by the host watcher as the app does. Measured on the host:
# the CPU of every process the sshd started for the SSH user (the logins, the
# followers, the watcher's shell and its listings), the sessions (each a
# login shell with its start-up files) started while quiet, the processes
# of each console, whether any follower was started again, and how long a
# line written after the quiet took to reach the last console. The peer:
# `tail -F` on as many logs over one login of the same sshd, for the same
# while. The host is the sshd and the servers' stand-ins in a process
# namespace of their own: what else runs on this machine (a build, another
# test's Java) is no process of that host.
set -euo pipefail
. "$(dirname "$0")/common.bash"
bin=$build/bench/ostrivelkane_bench
. "$(dirname "$0")/loopback_sshd.bash"
quiet=${QUIET:-300}  # RUNS picks some of the runs: "10 20 10-busybox" unless set
# The SSH user's own start-up files (an account's .bashrc that sets up tools) would run for every
# command of the watcher: a home of their own, as a host's account for servers has. A BusyBox host:
# its applets first on the PATH.
mkdir -p "$dir/home" "$dir/busybox"
cp "$dir/sshd_config" "$dir/sshd_config.base"
restart_sshd() {
  kill "$sshd_pid" && wait "$sshd_pid" 2>/dev/null || true
  # VERBOSE: the log says "Starting session" for every session
  { cat "$dir/sshd_config.base"; echo "LogLevel VERBOSE"; echo "SetEnv HOME=$dir/home${1:+ PATH=$1:/usr/bin:/bin}"; } \
    >"$dir/sshd_config"
  unshare --pid --fork --kill-child --mount-proc /usr/sbin/sshd -D -f "$dir/sshd_config" -E "$dir/sshd.log" &
  # the sshd is the first process of the host: ending it ends the host (unshare passes no signal on)
  local ns=$! sshd=
  for _ in $(seq 100); do sshd=$(pgrep -P "$ns" -x sshd) && break; sleep 0.05; done
  sshd_pid=$sshd
  for _ in $(seq 100); do (exec 3<>/dev/tcp/127.0.0.1/"$port") 2>/dev/null && break; sleep 0.05; done
}
restart_sshd
ssh_opts=(-p "$port" -i "$dir/id" -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -q)
mkdir -p "$dir/jdk/bin"
cp /bin/sleep "$dir/jdk/bin/java"  # a JVM's name, as the watcher looks for
echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"

# snapshot FILE: the ticks of every process below the sshd (with their waited-for children's), the
# most processes of one console (its follower and all below it), and the follower of each log (the
# process that reads it whose parent does not), by pid and start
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
shells = {pid for pids in readers.values() for pid in pids if procs[pid][0] not in pids}
def in_console(pid):
    for _ in range(64):
        if pid in shells: return True
        if pid not in procs: return False
        pid = procs[pid][0]
    return False
def of_console(shell, pid):
    for _ in range(64):
        if pid == shell: return True
        if pid not in procs: return False
        pid = procs[pid][0]
    return False
most = max((sum(1 for pid in below if of_console(shell, pid)) for shell in shells), default=0)
print(sum(procs[pid][1] for pid in below), sum(procs[pid][1] for pid in below if in_console(pid)), most,
      ' '.join(sorted(f'{pid}:{procs[pid][2]}' for pid in shells)))
PY
}
# ticks_between BEFORE AFTER FIELD: 1 all of the SSH user's processes, 2 the followers' own
ticks_between() { echo $(($(cut -d' ' -f"$3" "$2") - $(cut -d' ' -f"$3" "$1"))); }
verdict() { if eval "$2"; then _goal_line "$1: met"; else _goal_line "$1: not met"; fi; }
share() { awk -v t="$1" -v s="$2" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.2f", 100 * t / hz / s }'; }

for run in ${RUNS:-10 20 10-busybox}; do
  count=${run%%-*} tools=${run#"$count"}
  if [ -n "$tools" ]; then
    command -v busybox >/dev/null || { echo "no busybox here: the BusyBox host is left out"; continue; }
    busybox --install -s "$dir/busybox"
    restart_sshd "$dir/busybox"
    count=$run
  fi
  n=${count%%-*}
  root=$dir/root$count marks=$dir/marks$count
  mkdir -p "$marks"
  # the stand-ins on the host, left running by a login (their pids are the host's)
  start_ins=
  for ((i = 0; i < n; i++)); do
    mkdir -p "$root/srv$i/logs"
    echo "started quiet-$i" >"$root/srv$i/logs/latest.log"
    start_ins+="(cd '$root/srv$i' && exec '$dir/jdk/bin/java' 100000) </dev/null >/dev/null 2>&1 & echo \$!; "
  done
  stand_ins=$(ssh "${ssh_opts[@]}" "$user@127.0.0.1" "$start_ins" | tr '\n' ' ')
  mkdir -p "$dir/data$count"
  logins_before=$(grep -c "Accepted publickey" "$dir/sshd.log" || true)
  XDG_DATA_HOME=$dir/data$count OV_BENCH_SSH_PORT=$port OV_BENCH_SSH_KEY=$dir/id OV_BENCH_SSH_FP=$fingerprint \
    OV_BENCH_SSH_USER=$user OV_BENCH_ROOT=$root OV_BENCH_CONSOLES=$n OV_BENCH_QUIET_SECS=$quiet \
    OV_BENCH_MARKS=$marks "$bin" --benchmark_filter='^SshQuietConsoles/' \
    --benchmark_out="$dir/ours$count.json" --benchmark_out_format=json >/dev/null 2>"$dir/ours$count.err" &
  ours=$!
  until [ -e "$marks/quiet" ]; do kill -0 $ours 2>/dev/null || { cat "$dir/ours$count.err" >&2; exit 1; }; sleep 0.2; done
  snapshot "$dir/before$count"
  sessions_before=$(grep -c "Starting session: " "$dir/sshd.log" || true)
  start=$(now)
  until [ -e "$marks/quiet-end" ]; do sleep 0.2; done
  snapshot "$dir/after$count"
  sessions=$(( $(grep -c "Starting session: " "$dir/sshd.log" || true) - sessions_before ))
  logins=$(( $(grep -c "Accepted publickey" "$dir/sshd.log" || true) - logins_before ))
  secs=$(awk -v ms="$(ms_since "$start")" 'BEGIN { print ms / 1000 }')
  touch "$marks/measured"
  wait $ours || { cat "$dir/ours$count.err" >&2; exit 1; }
  ssh "${ssh_opts[@]}" "$user@127.0.0.1" "kill $stand_ins" || true
  followers=$(cut -d' ' -f4- "$dir/before$count" | wc -w)
  most=$(cut -d' ' -f3 "$dir/after$count")
  same=no
  [ "$(cut -d' ' -f4- "$dir/before$count")" = "$(cut -d' ' -f4- "$dir/after$count")" ] && same=yes
  ours_share=$(share "$(ticks_between "$dir/before$count" "$dir/after$count" 1)" "$secs")
  consoles_share=$(share "$(ticks_between "$dir/before$count" "$dir/after$count" 2)" "$secs")
  last_ms=$(jq '.benchmarks[0].last_line_ms | round' "$dir/ours$count.json")

  # the peer: tail -F on as many logs, one process each, over one login
  logs=()
  for ((i = 0; i < n; i++)); do logs+=("$root/srv$i/logs/latest.log"); done
  ssh "${ssh_opts[@]}" "$user@127.0.0.1" \
    "for f in ${logs[*]}; do tail -n 0 -F \"\$f\" >/dev/null 2>&1 & done; sleep $((quiet + 5)); kill \$(jobs -p)" &
  peer_ssh=$!
  sleep 3
  snapshot "$dir/peer-before$count"
  start=$(now)
  sleep "$quiet"
  snapshot "$dir/peer-after$count"
  peer_secs=$(awk -v ms="$(ms_since "$start")" 'BEGIN { print ms / 1000 }')
  wait $peer_ssh 2>/dev/null || true  # the tails end with it
  peer_share=$(share "$(ticks_between "$dir/peer-before$count" "$dir/peer-after$count" 1)" "$peer_secs")

  echo "$count quiet consoles for ${secs} s: the SSH user's processes took ${ours_share} % of a core in all" \
    "(the followers ${consoles_share} %, the rest the watcher's shell and its listings every 3 s);" \
    "$sessions sessions (login shells) started while quiet, $logins logins of the app's, at most $most processes a console;" \
    "$followers followers, none started again: $same; a line after the quiet reached the last console in $last_ms ms"
  echo "tail -F on $count logs for ${peer_secs} s: ${peer_share} % of a core"
  verdict "$count quiet consoles, no follower started again" '[ "$same" = yes ] && [ "$followers" -eq "$n" ]'
  verdict "$count quiet consoles and the watcher within 1 % of a core in all (${ours_share} %)" \
    "awk -v s=$ours_share 'BEGIN { exit !(s <= 1) }'"
  verdict "$count quiet consoles and the watcher start no login shell while quiet ($sessions)" "[ $sessions -eq 0 ]"
  verdict "$count quiet consoles keep at most 3 processes each on the host ($most)" "[ $most -le 3 ]"
  # BusyBox's tail looks at its file once a second
  limit=1000
  [ -z "$tools" ] || limit=2000
  verdict "$count consoles show a line after the quiet within $limit ms ($last_ms ms)" "[ $last_ms -lt $limit ]"
  # the followers against the peer, in percent of a core with a floor of 0.1 % each: a quiet tail -F
  # on inotify can take no tick at all
  goal_time "$count quiet consoles' followers against tail -F, % of a core (floor 0.1)" \
    "$(awk -v s="$consoles_share" 'BEGIN { print (s < 0.1) ? 0.1 : s }')" \
    "$(awk -v s="$peer_share" 'BEGIN { print (s < 0.1) ? 0.1 : s }')" 5
done
