#!/usr/bin/env bash
# 200 short commands one after another on one logged-in connection to a
# loopback sshd: ours as every call runs them (the host's sh fed once the
# login is ready), ours handing the text to the login shell alone (one round
# trip fewer), and OpenSSH's client on a shared master connection
# (ControlMaster), in the same run, best of three each.
set -euo pipefail
. "$(dirname "$0")/common.bash"
bin=$build/bench/ostrivelkane_bench
. "$(dirname "$0")/loopback_sshd.bash"
commands=200

mkdir -p "$dir/data"
XDG_DATA_HOME=$dir/data OV_BENCH_SSH_PORT=$port OV_BENCH_SSH_KEY=$dir/id OV_BENCH_SSH_FP=$fingerprint \
  OV_BENCH_SSH_USER=$user OV_BENCH_COMMANDS=$commands \
  "$bin" --benchmark_filter='^Ssh(Run|Exec)Commands' --benchmark_repetitions=3 --benchmark_out="$dir/commands.json" \
  --benchmark_out_format=json >/dev/null 2>"$dir/bench.err" || { cat "$dir/bench.err" >&2; exit 1; }
ms() { jq --arg n "$1" '[.benchmarks[] | select(.run_name == $n and .run_type == "iteration") | .real_time] | min' "$dir/commands.json"; }
ours=$(ms SshRunCommands/iterations:1/real_time)
plain=$(ms SshExecCommands/iterations:1/real_time)

ssh_opts=(-p "$port" -i "$dir/id" -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -q
  -o ControlPath="$dir/master" -o ControlMaster=auto -o ControlPersist=60)
on_exit "ssh ${ssh_opts[*]} -O exit $user@127.0.0.1 2>/dev/null"
ssh "${ssh_opts[@]}" "$user@127.0.0.1" true
many() { for ((i = 0; i < commands; i++)); do ssh "${ssh_opts[@]}" "$user@127.0.0.1" "echo $i"; done; }
peer_ms=$(best_ms 3 "$dir/peer.out" many)
[ "$(wc -l <"$dir/peer.out")" -eq "$commands" ] || { echo "the peer ran $(wc -l <"$dir/peer.out") commands" >&2; exit 1; }

awk -v o="$ours" -v p="$plain" -v s="$peer_ms" -v n="$commands" 'BEGIN {
  printf "%d commands on one connection: ours %.0f ms (%.2f ms each), the text to the login shell alone %.0f ms (%.2f ms each), ssh on a ControlMaster %.0f ms (%.2f ms each)\n", n, o, o / n, p, p / n, s, s / n
  printf "  the ready mark costs %.2f ms a command here; we take %.2fx the time of ssh\n", (o - p) / n, o / s }'
goal_time "$commands commands on one connection, ms against ssh with a ControlMaster" "$ours" "$peer_ms" 1.0
