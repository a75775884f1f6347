// The program's own window at rest: twelve local servers (the stand-in java),
// two of them running, the home screen open and nothing touched; then each
// tab of a running server's screen (WINDOW_IDLE_TABS, comma-separated, all
// by default), open and untouched for as long. For the program's process and
// its WebKit page process: the CPU they use (user and system time over the
// span) and how often their threads wake (voluntary and involuntary context
// switches summed over every thread, those that came and went in the span
// included). Beside them in the same run: an idle `sleep`, and a quiet
// desktop app (WebKit's MiniBrowser on a still page under the same display).
// A change still shows: a line the server logs on its console and logs tabs,
// and then a player joining one server and the other stopping on the home
// screen. Run by bench/window_idle.sh with the seconds to measure a screen.
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { spawn } from "node:child_process";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { hostEnv } from "../support/host.mjs";
import { endFakeServers, storedFakeServers } from "../support/fake-java.mjs";
import { below, nameOf, startXvfb, waitFor } from "../support/processes.mjs";
import { openHomeWindow } from "../support/webdriver.mjs";

const seconds = Number(process.argv[2] ?? 60);
const SERVERS = 12;
const RUNNING = ["s1", "s2"];
const SETTLE_MS = 45_000;
// a tab opened settles this long before its span
const TAB_SETTLE_MS = 15_000;
const TABS = (process.env.WINDOW_IDLE_TABS ?? "console,claude,properties,files,worlds,addons,players,backups,logs,monitor").split(",").filter(Boolean);
const miniBrowser = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const tmp = mkdtempSync(join(tmpdir(), "ov-window-idle-"));
const env = hostEnv(tmp, { NO_AT_BRIDGE: "1" });
delete env.DISPLAY;

// the stand-ins outlive the whole run: its settles, the peers' spans and every screen's
const lifetime = Math.ceil((TABS.length + 4) * (seconds + TAB_SETTLE_MS / 1000) + SETTLE_MS / 1000 + 600);
await storedFakeServers(tmp, SERVERS, () => [`lifetime ${lifetime}`, "ping", "players 0 20", "boot", "done"]);

const CLK_TCK = 100;
const numbers = (text) => text.replace(/^.*\) /s, "").split(" ");
const ticksOf = (pid) => {
  const f = numbers(readFileSync(`/proc/${pid}/stat`, "utf8"));
  return Number(f[11]) + Number(f[12]);
};
// [voluntary, involuntary]: the thread went to sleep and woke, or was put aside for another
const switchesOf = (pid, tid) => {
  const status = readFileSync(`/proc/${pid}/task/${tid}/status`, "utf8");
  const field = (key) => Number(new RegExp(`^${key}:\\s+(\\d+)`, "m").exec(status)?.[1] ?? 0);
  return [field("voluntary_ctxt_switches"), field("nonvoluntary_ctxt_switches")];
};
const threadName = (pid, tid) => {
  try {
    return readFileSync(`/proc/${pid}/task/${tid}/comm`, "utf8").trim();
  } catch {
    return "?";
  }
};

// Watches processes over a span: every 500 ms each thread's switches are
// noted, so a thread that began and ended within the span still counts up to
// its last note; the CPU time is the process's own, ended threads included.
function watch(pids) {
  const state = pids.map((pid) => ({ pid, name: nameOf(pid), ticks: ticksOf(pid), threads: new Map(), born: 0, ended: false }));
  // a process that ended meanwhile has no threads left to read
  const tasks = (s) => {
    try {
      return readdirSync(`/proc/${s.pid}/task`);
    } catch {
      s.ended = true;
      return [];
    }
  };
  const first = (s) => {
    for (const tid of tasks(s)) {
      try {
        const now = switchesOf(s.pid, tid);
        s.threads.set(tid, { from: now, last: now, name: threadName(s.pid, tid) });
      } catch {
        // ended meanwhile
      }
    }
  };
  const note = (s) => {
    for (const tid of tasks(s)) {
      try {
        const now = switchesOf(s.pid, tid);
        const t = s.threads.get(tid);
        if (t) t.last = now;
        else {
          s.threads.set(tid, { from: [0, 0], last: now, name: threadName(s.pid, tid) });
          s.born++;
        }
      } catch {
        // ended meanwhile
      }
    }
  };
  state.forEach(first);
  const began = performance.now();
  const timer = setInterval(() => state.forEach(note), 500);
  return () => {
    clearInterval(timer);
    state.forEach(note);
    const span = (performance.now() - began) / 1000;
    return state.map((s) => {
      let voluntary = 0, involuntary = 0;
      const byName = new Map();
      for (const t of s.threads.values()) {
        const woke = t.last[0] - t.from[0] + t.last[1] - t.from[1];
        voluntary += t.last[0] - t.from[0];
        involuntary += t.last[1] - t.from[1];
        byName.set(t.name, (byName.get(t.name) ?? 0) + woke);
      }
      if (s.ended) throw new Error(`process ${s.pid} (${s.name}) ended during the span`);
      return {
        cpu: ((ticksOf(s.pid) - s.ticks) / CLK_TCK / span) * 100,
        wakeups: (voluntary + involuntary) / span,
        involuntary: involuntary / span,
        threads: s.threads.size,
        born: s.born,
        // the threads that woke most, by name, in wakeups a second
        busiest: [...byName].filter(([, n]) => n > 0).sort((a, b) => b[1] - a[1]).slice(0, 6)
          .map(([name, n]) => `${name} ${(n / span).toFixed(1)}`).join(", "),
      };
    });
  };
}

const figure = (f) => `${f.cpu.toFixed(2)} % of a core, ${f.wakeups.toFixed(1)} wakeups/s (${f.involuntary.toFixed(1)} of them put aside for others; ${f.threads} threads, ${f.born} begun; most: ${f.busiest || "none"})`;

let xvfb;
let driver;
let session;
let sleeper;
let mini;
let peerXvfb;
try {
  ({ xvfb, driver, session } = await openHomeWindow(tmp, env, { width: 1400, height: 900 }));
  const invoke = async (command, args) => {
    const got = await session.invoke(command, args);
    if (got.err) throw new Error(`${command}: ${got.err}`);
    return got.ok;
  };
  for (const id of RUNNING) await invoke("start_instance", { id });
  const cardText = (id) => session.run(`return document.querySelector('.server-card[data-server-id="${id}"]')?.textContent ?? "";`);
  for (const id of RUNNING)
    await waitFor(`the card of ${id} with its players`, async () => /0 \/ 20/.test(await cardText(id)), { timeout: 60_000, every: 250 });
  const focus = await session.run("return document.hidden ? 'hidden' : document.hasFocus() ? 'active' : 'blurred';");

  const program = Number(driver.child.pid);
  const window = below(program, "ostrivelkane") ?? program;
  const page = below(window, "WebKitWebProcess");
  if (!page) throw new Error("no WebKit page process below the window");

  // the peers: an idle sleep, and MiniBrowser on a still page under a
  // display of its own (on ours it would take the focus from the window)
  sleeper = spawn("sleep", ["100000"], { stdio: "ignore" });
  const still = join(tmp, "still.html");
  writeFileSync(still, "<!doctype html><title>still</title><p>Nothing moves here.</p>");
  let miniPage;
  if (existsSync(miniBrowser)) {
    mkdirSync(join(tmp, "fb2"));
    peerXvfb = await startXvfb(join(tmp, "fb2"));
    mini = spawn(miniBrowser, [`file://${still}`], { env: { ...env, DISPLAY: peerXvfb.display }, stdio: "ignore", detached: true });
    miniPage = await waitFor("MiniBrowser's page process", () => below(mini.pid, "WebKitWebProcess"), { timeout: 30_000 }).catch(() => undefined);
  }

  // what the page changes on screen meanwhile, and the rounds' answers it hears
  await session.run(`const seen = window.__idle = { changes: 0, where: {}, heard: 0 };
    window.ovBridge.listen("ov-round", () => { seen.heard++; });
    const where = (node) => { const e = node.nodeType === 1 ? node : node.parentElement;
      return e ? (e.closest("[class]")?.className || e.tagName).toString().split(" ")[0] : "?"; };
    new MutationObserver((records) => { seen.changes += records.length;
      for (const r of records) seen.where[where(r.target)] = (seen.where[where(r.target)] ?? 0) + 1; })
      .observe(document, { subtree: true, childList: true, attributes: true, characterData: true });`);
  const pids = [window, page, sleeper.pid, ...(miniPage ? [mini.pid, miniPage] : [])];
  const f = (x) => (x ? x.toFixed(3) : "0");
  /** One span at rest of the screen `screen` as it stands. */
  const atRest = async (screen) => {
    await session.run("const seen = window.__idle; seen.changes = 0; seen.where = {}; seen.heard = 0;");
    const stop = watch(pids);
    await new Promise((r) => setTimeout(r, seconds * 1000));
    const [w, p, s, mw, mp] = stop();
    const changes = await session.run("return window.__idle.changes;");
    const heard = await session.run("return window.__idle.heard;");
    const changed = await session.run("return Object.entries(window.__idle.where).map(([w, n]) => w + ' ' + n).join(', ');");
    console.log(`${screen}: window process ${figure(w)}`);
    console.log(`${screen}: page process ${figure(p)}; ${changes} changes of its document meanwhile${changes ? ` (${changed})` : ""}, ${heard} answers of the window's rounds heard`);
    console.log(`figure screen=${screen} window_cpu=${f(w.cpu)} window_wakeups=${f(w.wakeups)} page_cpu=${f(p.cpu)} page_wakeups=${f(p.wakeups)}`);
    return { s, mw, mp };
  };

  await new Promise((r) => setTimeout(r, SETTLE_MS));
  const { s, mw, mp } = await atRest("home");

  // each tab of s1's screen; on the console and logs tabs a line the server logs shows within their polls
  await session.run(`document.querySelector('.server-card[data-server-id="s1"]').click();`);
  await waitFor("s1's screen", () => session.run("return !!document.querySelector('.sidebar [data-tab]');"), { timeout: 30_000 });
  const shownAfter = {};
  for (const tab of TABS) {
    const there = await session.run(`const t = document.querySelector('.sidebar [data-tab="${tab}"]'); if (!t) return false; t.click(); return true;`);
    if (!there) {
      console.log(`${tab}: no such tab on s1's screen`);
      continue;
    }
    await new Promise((r) => setTimeout(r, TAB_SETTLE_MS));
    await atRest(tab);
    if (tab === "console" || tab === "logs") {
      const mark = `idle-bench-${tab}-${Date.now()}`;
      const at = Date.now();
      await invoke("send_console_command", { id: "s1", command: `echo ${mark}` });
      await waitFor(`the line on the ${tab} tab`, () => session.run(`return document.querySelector('.workspace').textContent.includes(${JSON.stringify(mark)});`), { timeout: 30_000, every: 50 });
      shownAfter[tab] = Date.now() - at;
    }
  }
  // back to the home screen, for its changes
  await session.run(`document.querySelector('.sidebar button.nav-item:not([data-tab])').click();`);
  await waitFor("the home screen again", () => session.run(`return !!document.querySelector('.server-card[data-server-id="s1"]');`), { timeout: 30_000 });
  const focusAfter = await session.run("return document.hidden ? 'hidden' : document.hasFocus() ? 'active' : 'blurred';");

  // a change still shows: a player joins s1, s2 stops by its own console
  // command (neither is an action of the page)
  const joinedAt = Date.now();
  await invoke("send_console_command", { id: "s1", command: "join Steve" });
  await waitFor("the player on the card of s1", async () => /1 \/ 20/.test(await cardText("s1")), { timeout: 30_000, every: 50 });
  const joinMs = Date.now() - joinedAt;
  const stopAt = Date.now();
  await invoke("send_console_command", { id: "s2", command: "stop" });
  await waitFor("s2 stopped on its card", () => session.run(`const c = document.querySelector('.server-card[data-server-id="s2"]');
    return !!c && !c.classList.contains("running") && !/\\d+ \\/ 20/.test(c.textContent);`), { timeout: 30_000, every: 50 });
  const stopMs = Date.now() - stopAt;

  console.log(`${SERVERS} servers, ${RUNNING.length} running (the stand-in java), the home screen and then ${TABS.length} tabs of s1 open, ${focus} (${focusAfter} at the end); ${seconds} s at rest each, after ${SETTLE_MS / 1000} s and ${TAB_SETTLE_MS / 1000} s a tab`);
  console.log(`idle sleep: ${figure(s)}`);
  if (mw) console.log(`MiniBrowser on a still page: window ${figure(mw)}; page ${figure(mp)}`);
  console.log(`a logged line showed on the console tab after ${shownAfter.console ?? "-"} ms and on the logs tab after ${shownAfter.logs ?? "-"} ms; a player joining showed after ${joinMs} ms, a server stopping after ${stopMs} ms`);
  console.log(`figure peers sleep_cpu=${f(s.cpu)} sleep_wakeups=${f(s.wakeups)} mini_cpu=${f(mw?.cpu)} mini_wakeups=${f(mw?.wakeups)} minipage_cpu=${f(mp?.cpu)} minipage_wakeups=${f(mp?.wakeups)} join_ms=${joinMs} stop_ms=${stopMs} console_line_ms=${shownAfter.console ?? 0} logs_line_ms=${shownAfter.logs ?? 0}`);
} finally {
  sleeper?.kill();
  if (mini) {
    try {
      process.kill(-mini.pid, "SIGKILL");
    } catch {
      // ended
    }
  }
  await session?.close();
  driver?.stop();
  await xvfb?.stop();
  await peerXvfb?.stop();
  endFakeServers(tmp);
  rmSync(tmp, { recursive: true, force: true });
}
