# Sourced after common.bash by the benchmarks that fetch over HTTPS:
# start_https_fake ROUTE..., which runs the loopback HTTPS fake with those
# routes (stopped on exit) and sets $port; its CA is $dir/ca.pem.
fake_pid=
on_exit '[ -n "$fake_pid" ] && kill "$fake_pid" 2>/dev/null && wait "$fake_pid" 2>/dev/null'

start_https_fake() {
  "$build/ov-https-fake" "$dir/ca.pem" "$@" >"$dir/ports" &
  fake_pid=$!
  for _ in $(seq 100); do [ -s "$dir/ports" ] && break; sleep 0.05; done
  read -r port _ <"$dir/ports"
}
