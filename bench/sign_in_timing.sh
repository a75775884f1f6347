#!/usr/bin/env bash
# Whether a sign-in's time tells a name that is an account from one that is
# not, in the patterns an attacker on the home network can shape. Each try
# is POST /login {"name": X, "password": "guess-<random>"} from a loopback
# address never used before, timed from its connection to the first byte of
# its 401; real names and made-up ones alternate at random within a pattern,
# so that a drifting machine weighs on both alike:
#   one at a time;
#   after 8 wrong sign-ins for other real names at once (all answered), the
#     candidate alone;
#   knowing no name: a quiet while, 8 made-up names at once (all answered),
#     then the candidate;
#   4 sign-ins for other real names fill the checks, the candidate 3 ms later.
# For each, the medians and the two-sample Kolmogorov-Smirnov distance D of
# the two kinds' times against its 5 % critical value (1.358 sqrt(2/n) for n
# tries of each), and what a best threshold on the time guesses right per
# try ((1 + D) / 2). A name fails at most six times in a row here (a real
# one then signs in once, a made-up one is replaced), so that no lock-out
# answers in place of a check.
# SIGN_IN_TIMING_TRIES (of each kind, one at a time), SIGN_IN_TIMING_BURSTS
# (of each kind, in each burst pattern) and SIGN_IN_TIMING_QUIET_MS size it.
set -euo pipefail
. "$(dirname "$0")/common.bash"
tries=${SIGN_IN_TIMING_TRIES:-1000}
bursts=${SIGN_IN_TIMING_BURSTS:-400}
quiet_ms=${SIGN_IN_TIMING_QUIET_MS:-2000}
accounts=96

port=$(free_port)

# The accounts are made from the window, as a user makes them.
start_program
for i in $(seq "$accounts"); do
  jq -cn --arg name "member$((1000 + i))" '{cmd: "save_web_account", args: {name: $name, password: ("right " + $name), role: "매니저", servers: []}}' >&3
done
echo "{\"cmd\":\"set_web_panel\",\"args\":{\"on\":true,\"port\":$port}}" >&3
for _ in $(seq 600); do curl -sf -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done

python3 - "$port" "$accounts" "$tries" "$bursts" "$quiet_ms" <<'PY' | tee "$dir/figures.txt"
import json, math, random, socket, sys, threading, time

port, accounts, tries, bursts, quiet_ms = (int(a) for a in sys.argv[1:6])
rng = random.Random(99)
real = ["member%d" % (1000 + i) for i in range(1, accounts + 1)]

# every try from a loopback address never used before
def addresses():
    for b in range(10, 250):
        for c in range(256):
            for d in range(1, 255):
                yield "127.%d.%d.%d" % (b, c, d)
fresh = addresses()

def request(name, password):
    body = json.dumps({"name": name, "password": password})
    return ("POST /login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
            "Content-Length: %d\r\n\r\n%s" % (len(body.encode()), body)).encode()

def attempt(name, password, source=None):
    """The seconds to the first byte of the reply, and its status."""
    s = socket.socket()
    s.bind((source or next(fresh), 0))
    began = time.perf_counter()
    s.connect(("127.0.0.1", port))
    s.sendall(request(name, password))
    first = s.recv(65536)
    took = time.perf_counter() - began
    got = first
    while True:
        more = s.recv(65536)
        if not more:
            break
        got += more
    s.close()
    return took, int(got[9:12]) if got.startswith(b"HTTP/1.1 ") else 0

# Names in use, each of a pool that goes round (so that no name's pace of
# 250 ms holds its next check), each failing at most six times in a row:
# between rounds a real one then signs in once (which ends its series), a
# made-up one is replaced.
failures = {}
pools = {"real": list(real), "made-up": ["member%d" % rng.randrange(100000, 999999) for _ in real]}
def take(kind, avoid=()):
    pool = pools[kind]
    while True:
        name = pool.pop(0)
        pool.append(name)
        if name not in avoid:
            failures[name] = failures.get(name, 0) + 1
            return name
def rest():
    rested = False
    for kind, pool in pools.items():
        for k, name in enumerate(pool):
            if failures.get(name, 0) < 6:
                continue
            if kind == "real":
                took, status = attempt(name, "right " + name)
                assert status == 200, (name, status)
            else:
                pool[k] = "member%d" % rng.randrange(100000, 999999)
            failures[name] = 0
            rested = True
    if rested:
        time.sleep(0.3)
def guess():
    return "guess-%d" % rng.randrange(1 << 62)

def at_once(names):
    """Wrong sign-ins for the names together; back once all are answered."""
    statuses = []
    start = threading.Barrier(len(names))
    def one(name):
        start.wait()
        statuses.append(attempt(name, guess())[1])
    threads = [threading.Thread(target=one, args=(n,)) for n in names]
    for t in threads: t.start()
    for t in threads: t.join()
    assert all(s == 401 for s in statuses), statuses

def delayed_candidate(others, name, delay):
    """The others together, the candidate `delay` seconds after them."""
    result = {}
    start = threading.Barrier(len(others) + 1)
    def other(n):
        start.wait()
        attempt(n, guess())
    def candidate():
        start.wait()
        time.sleep(delay)
        result["took"] = attempt(name, guess())
    threads = [threading.Thread(target=other, args=(n,)) for n in others] + [threading.Thread(target=candidate)]
    for t in threads: t.start()
    for t in threads: t.join()
    return result["took"]

def ks(a, b):
    a, b = sorted(a), sorted(b)
    i = j = 0
    d = 0.0
    while i < len(a) and j < len(b):
        x = min(a[i], b[j])
        while i < len(a) and a[i] <= x: i += 1
        while j < len(b) and b[j] <= x: j += 1
        d = max(d, abs(i / len(a) - j / len(b)))
    return d

def median(v):
    v = sorted(v)
    return v[len(v) // 2]

def run(label, count, one_round):
    times = {"real": [], "made-up": []}
    kinds = ["real", "made-up"] * count
    rng.shuffle(kinds)
    for kind in kinds:
        took, status = one_round(kind)
        assert status == 401, (label, kind, status)
        times[kind].append(took)
        rest()
    d = ks(times["real"], times["made-up"])
    critical = 1.358 * math.sqrt(2 / count)
    print("pattern %s: %d tries of each; medians %.1f ms (real names), %.1f ms (made-up); KS D %.3f (5 %% critical %.3f); right per try %.1f %%"
          % (label, count, median(times["real"]) * 1000, median(times["made-up"]) * 1000, d, critical, (1 + d) / 2 * 100))
    print("figure %s d=%.4f critical=%.4f" % (label.replace(" ", "-"), d, critical))
    sys.stdout.flush()

def alone(kind):
    return attempt(take(kind), guess())

def after_eight_real(kind):
    name = take(kind)
    at_once([take("real", avoid=(name,)) for _ in range(8)])
    return attempt(name, guess())

def after_quiet_and_eight_made_up(kind):
    name = take(kind)
    time.sleep(quiet_ms / 1000)
    at_once([take("made-up", avoid=(name,)) for _ in range(8)])
    return attempt(name, guess())

def three_ms_after_four_real(kind):
    name = take(kind)
    return delayed_candidate([take("real", avoid=(name,)) for _ in range(4)], name, 0.003)

# a few tries to warm the threads and the line
for _ in range(20):
    alone(rng.choice(["real", "made-up"]))
run("one at a time", tries, alone)
run("after 8 real at once", bursts, after_eight_real)
run("quiet then 8 made-up at once", bursts, after_quiet_and_eight_made_up)
run("3 ms after 4 real", bursts, three_ms_after_four_real)
PY

while read -r _ label d critical; do
  goal_within "sign-in timing, ${label//-/ }: KS D of real and made-up names' times (5 % critical value as the bound)" \
    "${d#d=}" "${critical#critical=}"
done < <(grep '^figure ' "$dir/figures.txt")
