// The Claude tab's terminal in the program's own window receiving a large
// output from the stand-in agent through the pty, the window's bridge and
// xterm.js in WebKit, until its last line is drawn: run by bench/terminal.sh
// with the file, its marker line and the peer's figures, and "running" for a
// run beside a server running (the stand-in java), with the home screen's
// rounds of calls for it standing in the window meanwhile.
import { mkdirSync, mkdtempSync, rmSync, statSync, symlinkSync, writeFileSync } from "node:fs";
import { availableParallelism, loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { storedFakeServers } from "../support/fake-java.mjs";
import { storedZip } from "../support/files.mjs";
import { hostEnv } from "../support/host.mjs";
import { tool } from "../support/paths.mjs";
import { below, callTool, coreTimes, leftoverServers, startXvfb, waitFor } from "../support/processes.mjs";
import { button, closeWindow, ENTER, openWindow } from "../support/webdriver.mjs";

const [file, marker, peerMs, peerBytes, beside] = process.argv.slice(2);
const running = beside === "running";
const tmp = mkdtempSync(join(tmpdir(), "ov-term-bench-"));
mkdirSync(join(tmp, "bin"));
mkdirSync(join(tmp, "fb"));
symlinkSync(join(import.meta.dirname, "..", "support", "fake-claude"), join(tmp, "bin", "claude"));
const env = hostEnv(tmp, { PATH: `${join(tmp, "bin")}:/usr/local/bin:/usr/bin:/bin`, NO_AT_BRIDGE: "1", FAKE_CLAUDE_FLOOD: file });
delete env.DISPLAY;
let xvfb;
let driver;
let session;
try {
  if (running) await storedFakeServers(tmp, 1, () => ["lifetime 600", "ping", "players 0 20", "boot", "done"]);
  const jar = join(tmp, "bench.jar");
  writeFileSync(jar, storedZip({ "META-INF/MANIFEST.MF": "Manifest-Version: 1.0\r\nMain-Class: Bench\r\n\r\n" }));
  const [created] = await callTool(tool, [{ cmd: "create_instance_from_jar", args: { jarPath: jar } }], env);
  if (!created?.ok) throw new Error(`the bench's server: ${created?.err}`);
  xvfb = await startXvfb(join(tmp, "fb"));
  ({ driver, session } = await openWindow(env, xvfb.display, join(tmp, "driver.log")));
  await session.call("POST", "/window/rect", { width: 1280, height: 860 }).catch(() => {});
  await session.waitFor('[data-ready="home"]', "the home screen");
  if (running) {
    const started = await session.invoke("start_instance", { id: "s1" });
    if (started.err) throw new Error(`the running server: ${started.err}`);
    await waitFor("the running server's players", async () => /0 \/ 20/.test(await session.run(`return document.querySelector('.server-card[data-server-id="s1"]')?.textContent ?? "";`)), { timeout: 60_000, every: 250 });
    // The home screen's rounds stop when it is left: the same rounds (its
    // snapshot every second, counted as it counts them, and its ping every
    // fourth) stand on through the flood, as they would beside a screen that
    // kept them.
    await session.run(`const stood = window.__homeRounds = [];
      const heard = () => {};
      stood.push(window.ovBridge.round([["get_resource_snapshot", { id: "s1" }]], 1000, ["diskFreeMib", "diskTotalMib"], heard, { cpuPercent: 1 }, 0));
      stood.push(window.ovBridge.round([["get_server_ping", { id: "s1" }]], 4000, [], heard, {}, 0));
      return stood.length;`);
  }
  const id = created.ok?.id;
  await session.click(`//*[contains(@class,'server-card') and @data-server-id='${id}']//button[contains(@class,'card-open')]`);
  await session.click(button("Claude"));
  await session.click(button("터미널"));
  const rows = "return document.querySelector('.claude-term-box .xterm-rows')?.textContent ?? '';";
  await waitFor("the agent's first line", async () => (await session.run(rows)).includes("fake claude ready"), { timeout: 60_000 });
  await session.click("//*[contains(@class,'claude-term-box')]");
  await session.press(..."flood");
  // From the Enter on: the page's frames, what the bridge hands it, and the
  // moment the marker is among the drawn rows.
  await session.run(`const marker = arguments[0];
    const b = window.__bench = { start: 0, took: 0, frames: [], received: 0, events: 0, firstEvent: 0, heard: [] };
    window.ovBridge.listen("claude-term", (p) => {
      if (!b.start) return;
      b.received += p?.data?.length ?? 0;
      if (!b.events++) b.firstEvent = performance.now() - b.start;
      b.heard.push([performance.now() - b.start, "term", p?.data?.length ?? 0]);
    });
    // what else reached the page meanwhile: the window's rounds, the faces it loads
    window.ovBridge.listen("ov-round", (p) => { if (b.start) b.heard.push([performance.now() - b.start, "round " + p?.id, JSON.stringify(p).length]); });
    document.fonts?.addEventListener("loadingdone", (e) => { if (b.start) b.heard.push([performance.now() - b.start, "faces " + e.fontfaces.map((f) => f.family + " " + f.unicodeRange.slice(0, 12)).join(", "), 0]); });
    addEventListener("keydown", (e) => { if (e.key === "Enter" && !b.start) b.start = performance.now(); }, true);
    const drawn = document.querySelector(".claude-term-box .xterm-rows");
    let last = 0;
    const tick = (t) => {
      if (b.start) {
        if (last) b.frames.push([t - last, t - b.start]);
        last = t;
        if (drawn.textContent.includes(marker)) b.took = performance.now() - b.start;
      }
      if (!b.took) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);`, marker);
  // how long the page's and the window's main threads ran and waited for a
  // core meanwhile: a busy machine puts them aside mid-frame
  const program = Number(driver.child.pid);
  const windowPid = below(program, "ostrivelkane") ?? program;
  const pagePid = below(windowPid, "WebKitWebProcess");
  const before = [coreTimes(windowPid), pagePid ? coreTimes(pagePid) : [0, 0]];
  await session.press(ENTER);
  const f = await waitFor("the marker line drawn", () => session.run(`const b = window.__bench;
    if (!b.took) return null;
    const gaps = b.frames.map((f) => f[0]).sort((x, y) => x - y);
    const at = (q) => gaps.length ? gaps[Math.min(gaps.length - 1, Math.floor(q * gaps.length))] : 0;
    const worst = b.frames.reduce((w, f, i) => (f[0] > w[1] ? [i, f[0], f[1]] : w), [0, 0, 0]);
    // what the page heard in the longest frame (and just before it)
    const within = b.heard.filter(([t]) => t > worst[2] - worst[1] - 40 && t <= worst[2]);
    const inLongest = within.map(([t, what, size]) => what + " " + size + " at " + t.toFixed(0)).join(", ");
    const others = b.heard.filter(([, what]) => what !== "term").map(([t, what, size]) => what + " " + size + " at " + t.toFixed(0)).join(", ");
    // how the rows are drawn: a grid whose cell fits its face draws a row of
    // plain text as one element
    const rows = [...document.querySelectorAll(".claude-term-box .xterm-rows > div")];
    const span = document.querySelector(".claude-term-box .xterm-rows span");
    const grid = { rows: rows.length, elements: rows.reduce((n, r) => n + r.querySelectorAll("span").length, 0),
      advance: span?.textContent ? span.getBoundingClientRect().width / span.textContent.length : 0 };
    return { grid, inLongest, others, took: b.took, frames: b.frames.length, longest: worst[1], longestAt: worst[0] + 1, longestMs: worst[2],
      median: at(0.5), p95: at(0.95), over: gaps.filter((g) => g > 50).length, received: b.received,
      events: b.events, firstEvent: b.firstEvent, first: b.frames.slice(0, 12).map((f) => f[0]) };`),
  { timeout: 600_000, every: 50 });
  const after = [coreTimes(windowPid), pagePid ? coreTimes(pagePid) : [0, 0]];
  const [windowRan, windowWaited, pageRan, pageWaited] = [0, 1].flatMap((side) => [0, 1].map((i) => after[side][i] - before[side][i]));
  const ratio = f.took / Math.max(1, Number(peerMs));
  console.log(`terminal pane in the program's window, ${statSync(file).size} bytes from the agent through the pty until its last line is drawn: ${f.took.toFixed(0)} ms, ${f.received} characters received by the page; script -qc "cat FILE" /dev/null into a file: ${peerBytes} bytes in ${peerMs} ms; ratio ${ratio.toFixed(2)}x; longest frame ${f.longest.toFixed(1)} ms over ${f.frames} frames`);
  console.log(`frames: median ${f.median.toFixed(1)} ms, 95th percentile ${f.p95.toFixed(1)} ms, ${f.over} over 50 ms, the longest the ${f.longestAt}th, ending ${f.longestMs.toFixed(0)} ms in; ${f.events} events, the first ${f.firstEvent.toFixed(0)} ms after the Enter`);
  console.log(`the longest frame, from ${(f.longestMs - f.longest).toFixed(0)} to ${f.longestMs.toFixed(0)} ms, heard (from 40 ms before it): ${f.inLongest || "nothing"}; besides the agent's output the page heard: ${f.others || "nothing"}`);
  console.log(`until the marker was drawn (and the bench saw it) the page's main thread ran ${pageRan.toFixed(0)} ms and waited ${pageWaited.toFixed(0)} ms for a core, the window's ${windowRan.toFixed(0)} ms and ${windowWaited.toFixed(0)} ms; the machine's load ${loadavg()[0].toFixed(1)} on ${availableParallelism()} cores`);
  console.log(`the grid at the end: ${f.grid.rows} rows drawn in ${f.grid.elements} elements, ${f.grid.advance.toFixed(1)} px a character`);
  // a fresh page's warming up shows in these, if anywhere
  console.log(`the first frames: ${f.first.map((g) => g.toFixed(0)).join(" ")} ms`);
  console.log(`figure pane_ms=${f.took.toFixed(0)} longest_frame_ms=${f.longest.toFixed(1)} page_waited_ms=${pageWaited.toFixed(0)}`);
} finally {
  await closeWindow({ session, driver, xvfb });
  for (const group of leftoverServers(tmp)) process.kill(-group, "SIGKILL");
  rmSync(tmp, { recursive: true, force: true });
}
