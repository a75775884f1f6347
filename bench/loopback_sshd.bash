# Sourced after common.bash by the SSH benchmarks: throwaway keys in $dir,
# an sshd on a free loopback port (stopped on exit), $port, $fingerprint and
# $user for the clients, and scp_timed for the peer.
sshd_pid=
on_exit '[ -n "$sshd_pid" ] && kill "$sshd_pid" 2>/dev/null && wait "$sshd_pid" 2>/dev/null'

ssh-keygen -q -t ed25519 -N "" -C bench -f "$dir/host"
ssh-keygen -q -t ed25519 -N "" -C bench -f "$dir/id"
cp "$dir/id.pub" "$dir/authorized_keys"
port=$(free_port)
[ "$(id -u)" -eq 0 ] && mkdir -p /run/sshd
cat >"$dir/sshd_config" <<CONF
Port $port
ListenAddress 127.0.0.1
HostKey $dir/host
PidFile none
AuthorizedKeysFile $dir/authorized_keys
StrictModes no
UsePAM no
PermitRootLogin yes
Subsystem sftp internal-sftp
CONF
/usr/sbin/sshd -D -f "$dir/sshd_config" -E "$dir/sshd.log" &
sshd_pid=$!
for _ in $(seq 100); do (exec 3<>/dev/tcp/127.0.0.1/"$port") 2>/dev/null && break; sleep 0.05; done
fingerprint=$(ssh-keygen -lf "$dir/host.pub" | cut -d' ' -f2)
user=$(id -un)
scp_opts=(-q -r -P "$port" -i "$dir/id" -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null)
# scp_timed FROM TO: one scp (of a file or a folder); $took in ms, $rss its peak RSS in KiB
scp_timed() {
  local start
  start=$(now)
  /usr/bin/time -f %M -o "$dir/scp.rss" scp "${scp_opts[@]}" "$1" "$2"
  took=$(ms_since "$start")
  rss=$(cat "$dir/scp.rss")
}
