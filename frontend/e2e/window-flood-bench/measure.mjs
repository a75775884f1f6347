// The program's own window while ten local servers (the stand-in java) each
// print 2,000 lines a second and one of their consoles is shown: the
// window's memory (the program and its WebKit processes), the page's longest
// frame, and how long a click waits for its answer, against the same window
// idle before the flood; and how the program's own memory and threads go
// through the flood, for the growth a minute at its start and at its end.
// Run by bench/window_flood.sh and bench/window_flood_memory.sh with the
// number of servers, the lines a second of each and the seconds.
import { readFileSync, readdirSync, rmSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { hostEnv } from "../support/host.mjs";
import { endFakeServers, storedFakeServers } from "../support/fake-java.mjs";
import { waitFor } from "../support/processes.mjs";
import { openHomeWindow } from "../support/webdriver.mjs";

const [servers, rate, seconds] = process.argv.slice(2).map(Number);
const QUIET_MS = 20_000;
const tmp = mkdtempSync(join(tmpdir(), "ov-window-flood-"));
const env = hostEnv(tmp, { NO_AT_BRIDGE: "1" });
delete env.DISPLAY;

// the servers: a stand-in java that floods for `seconds` after a quiet while,
// in which the idle window is measured
const list = await storedFakeServers(tmp, servers, (i) => {
  const steps = ["lifetime 600", "boot", "done", `sleep ${QUIET_MS}`];
  for (let s = 0; s < seconds * 10; s++) steps.push(`flood ${rate / 10}`, "sleep 100");
  steps.push(`info over-s${i}`);
  return steps;
});

// the program and the WebKit processes below it, each with its resident and
// its anonymous memory (what it allocated itself)
function processes(root) {
  const children = new Map();
  for (const pid of readdirSync("/proc").filter((p) => /^\d+$/.test(p))) {
    try {
      const ppid = Number(readFileSync(`/proc/${pid}/stat`, "utf8").replace(/^.*\) /, "").split(" ")[1]);
      children.set(ppid, [...(children.get(ppid) ?? []), Number(pid)]);
    } catch {
      // gone meanwhile
    }
  }
  const found = [];
  const walk = (pid, inside) => {
    let name = "";
    try {
      name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
    } catch {
      return;
    }
    const ours = inside || name === "ostrivelkane";
    if (ours && (name === "ostrivelkane" || name.startsWith("WebKit"))) {
      try {
        const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
        const field = (key) => Number(new RegExp(`^${key}:\\s+(\\d+)`, "m").exec(rollup)?.[1] ?? 0);
        found.push({ pid, name, rssKiB: field("Rss"), anonKiB: field("Anonymous") });
      } catch {
        // gone meanwhile
      }
    }
    // the fake servers below the program are not the window's
    if (name === "java" || name === "fake-java") return;
    for (const child of children.get(pid) ?? []) walk(child, ours);
  };
  walk(root, false);
  return found;
}

const threadsOf = (pid) => {
  try {
    return readdirSync(`/proc/${pid}/task`).length;
  } catch {
    return 0;
  }
};

// The program's growth in MiB a minute between two moments of a trace (the
// samples nearest them), and its most threads.
function growth(trace, from, to) {
  const near = (t) => trace.reduce((best, s) => (Math.abs(s[0] - t) < Math.abs(best[0] - t) ? s : best), trace[0]);
  const [a, b] = [near(from), near(to)];
  return b[0] > a[0] ? ((b[1] - a[1]) / (b[0] - a[0])) * 60 : 0;
}

const breakdown = (list) => list.map((p) => `${p.name} ${(p.rssKiB / 1024).toFixed(0)} MiB (anonymous ${(p.anonKiB / 1024).toFixed(0)})`).join(", ");

// In the page: the frames, and a button whose click asks the program for its
// version; the wait from the click's event to the answer is kept.
const probe = `const b = window.__flood = { frames: [], clicks: [], last: 0, on: false, lines: 0, missed: 0 };
  window.ovBridge.listen("log:batch", (rows) => { b.lines += rows.length; });
  window.ovBridge.listen("events-missed", () => { b.missed++; });
  const tick = (t) => { if (b.on && b.last) b.frames.push(t - b.last); b.last = t; requestAnimationFrame(tick); };
  requestAnimationFrame(tick);
  const button = document.createElement("button");
  button.id = "flood-probe";
  button.textContent = "probe";
  button.style.cssText = "position:fixed;right:8px;bottom:8px;z-index:2147483647";
  button.addEventListener("click", (e) => { const at = e.timeStamp;
    window.ovBridge.invoke("app_version", {}).then(() => requestAnimationFrame(() => b.clicks.push(performance.now() - at))); });
  document.body.append(button);`;

let xvfb;
let driver;
let session;
try {
  ({ xvfb, driver, session } = await openHomeWindow(tmp, env, { width: 1400, height: 900 }));
  const programPid = Number(driver.child.pid);
  const invoke = (command, args) => session.invoke(command, args);
  const startedAt = Date.now();
  for (const s of list) {
    const started = await invoke("start_instance", { id: s.id });
    if (started.err) throw new Error(`start ${s.id}: ${started.err}`);
  }
  await session.click(`//*[contains(@class,'server-card') and @data-server-id='s1']//button[contains(@class,'card-open')]`);
  await session.waitFor(".console-output", "the console of s1");
  await session.run(probe);

  // measure: `span` ms of frames, clicks and memory
  const measure = async (span) => {
    await session.run("const b = window.__flood; b.frames = []; b.clicks = []; b.on = true;");
    let peak = 0;
    let peakList = [];
    // [seconds in, the program's resident MiB, its threads]
    const trace = [];
    const began = Date.now();
    for (const until = Date.now() + span; Date.now() < until; ) {
      const list = processes(programPid);
      const total = list.reduce((sum, p) => sum + p.rssKiB, 0) / 1024;
      if (total > peak) [peak, peakList] = [total, list];
      const own = list.find((p) => p.name === "ostrivelkane");
      if (own) trace.push([(Date.now() - began) / 1000, own.rssKiB / 1024, threadsOf(own.pid)]);
      await session.click("//*[@id='flood-probe']");
      await new Promise((r) => setTimeout(r, 400));
    }
    const got = await session.run("const b = window.__flood; b.on = false; return { frames: b.frames, clicks: b.clicks, lines: b.lines, missed: b.missed };");
    const longest = Math.max(0, ...got.frames);
    const slowest = Math.max(0, ...got.clicks);
    return { peak, peakList, trace, longest, slowest, clicks: got.clicks.length, frames: got.frames.length, lines: got.lines, missed: got.missed };
  };
  const idle = await measure(5000);
  // the floods begin once the quiet while is over
  await new Promise((r) => setTimeout(r, Math.max(0, startedAt + QUIET_MS + 2000 - Date.now())));
  const flood = await measure(seconds * 1000);
  // the flood over: the console shown ends as the program's does
  const last = await waitFor("the last line in the console", async () => {
    const kept = await invoke("get_console_logs", { id: "s1" });
    const shown = await session.run("const rows = document.querySelectorAll('.console-output .console-line'); return rows.length ? rows[rows.length - 1].textContent : '';");
    const programs = kept.ok?.at(-1)?.line ?? "";
    return programs.includes("over-s1") && shown.includes("over-s1") ? { shown, programs } : null;
  }, { timeout: 120_000, every: 500 });
  const afterList = processes(programPid);
  const after = afterList.reduce((sum, p) => sum + p.rssKiB, 0) / 1024;
  console.log(`${servers} servers at ${rate} lines/s each for ${seconds} s, the console of s1 shown; ${(await import("node:os")).cpus().length} cores`);
  console.log(`idle window: peak ${idle.peak.toFixed(0)} MiB, longest frame ${idle.longest.toFixed(1)} ms over ${idle.frames} frames, slowest click ${idle.slowest.toFixed(1)} ms of ${idle.clicks}`);
  console.log(`under the flood: peak ${flood.peak.toFixed(0)} MiB, longest frame ${flood.longest.toFixed(1)} ms over ${flood.frames} frames, slowest click ${flood.slowest.toFixed(1)} ms of ${flood.clicks}; after it ${after.toFixed(0)} MiB; the page took ${flood.lines} console lines by events and heard it missed some ${flood.missed} times`);
  console.log(`at the idle peak: ${breakdown(idle.peakList)}`);
  console.log(`at the flood's peak: ${breakdown(flood.peakList)}`);
  console.log(`after it: ${breakdown(afterList)}`);
  console.log(`the console's last line, as the program keeps it: ${last.programs.slice(0, 60)}`);
  const end = flood.trace.at(-1)?.[0] ?? 0;
  // the first minute fills the buffers; the last minutes should hold still
  const firstMinute = growth(flood.trace, 0, Math.min(60, end));
  const lastMinutes = growth(flood.trace, Math.max(60, end - 120), end);
  const threads = flood.trace.reduce((most, s) => Math.max(most, s[2]), 0);
  console.log(`the program through the flood: ${flood.trace.filter((_, i) => i % 25 === 0).map(([t, mib, n]) => `${t.toFixed(0)} s ${mib.toFixed(0)} MiB ${n} threads`).join("; ")}`);
  console.log(`the program grew ${firstMinute.toFixed(1)} MiB a minute in the flood's first minute, ${lastMinutes.toFixed(1)} MiB a minute in its last ${((end - Math.max(60, end - 120)) / 60).toFixed(1)} minutes, with at most ${threads} threads (${threadsOf(Number(afterList.find((p) => p.name === "ostrivelkane")?.pid)) || "?"} after it)`);
  console.log(`figure-memory first_minute_mib=${firstMinute.toFixed(2)} last_minutes_mib=${lastMinutes.toFixed(2)} most_threads=${threads}`);
  console.log(`figure idle_mib=${idle.peak.toFixed(0)} flood_mib=${flood.peak.toFixed(0)} idle_frame_ms=${idle.longest.toFixed(1)} flood_frame_ms=${flood.longest.toFixed(1)} idle_click_ms=${idle.slowest.toFixed(1)} flood_click_ms=${flood.slowest.toFixed(1)}`);
} finally {
  await session?.close();
  driver?.stop();
  await xvfb?.stop();
  endFakeServers(tmp);
  rmSync(tmp, { recursive: true, force: true });
}
