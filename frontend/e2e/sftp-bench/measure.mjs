// The transfer screen's SSH pane listing a large remote folder, drawn and
// sorted, then scrolled: run by bench/sftp_pane.sh with the folder, the data
// folder where the host is registered, and the time `sftp -b` took on it.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { startHost } from "../support/host.mjs";
import { openWindowPage, serveDist } from "../support/window-shim.mjs";

const [folder, dataDir, sftpMs, count] = process.argv.slice(2);
const root = resolve(import.meta.dirname, "..", "..", "..");
const tool = join(resolve(process.env.BUILD_DIR ?? join(root, "build")), "ostrivelkane-call");
const home = mkdtempSync(join(tmpdir(), "ov-sftp-bench-"));
const caller = startHost(tool, { ...process.env, HOME: home, XDG_DATA_HOME: dataDir }, join(home, "host.log"), () => {}, { parallel: true });
const web = await serveDist(join(root, "frontend", "dist"));
const errors = [];
// Frames unbound from the display's 60 Hz, so that each gap is the frame's own cost.
const { browser, page } = await openWindowPage(web, process.env.CHROMIUM ?? "/usr/bin/chromium", caller, errors, () => {},
  ["--disable-frame-rate-limit", "--disable-gpu-vsync"]);

async function listOnce() {
  await page.getByRole("button", { name: "SFTP" }).click();
  const pane = page.locator('[data-pane="right"]');
  await pane.locator(".pane-place").selectOption({ label: "SSH · bench" });
  await pane.getByRole("button", { name: "눌러서 경로 치기" }).click();
  await pane.locator(".path-field").fill(folder);
  const shown = `${Number(count).toLocaleString("ko")}개 항목`;
  const plain = `${count}개 항목`;
  const started = Date.now();
  await pane.locator(".path-field").press("Enter");
  await page.waitForFunction(([a, b]) => {
    const foot = document.querySelector('[data-pane="right"] .pane-foot')?.textContent ?? "";
    return foot.includes(a) || foot.includes(b);
  }, [shown, plain], { timeout: 120_000, polling: "raf" });
  // the rows are on screen once the next frame is painted
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  return Date.now() - started;
}

try {
  // a first pass warms the connection and the engine up; the figure is the
  // fastest of three after it, as the peer's is the fastest of its three
  await listOnce();
  const passes = [];
  for (let pass = 0; pass < 3; pass++) {
    await page.locator(".sidebar .nav-item").first().click();
    passes.push(await listOnce());
  }
  const drawnMs = Math.min(...passes);
  // SFTP_BENCH_PROFILE=1: where the main thread spends the scroll, by function
  const cdp = process.env.SFTP_BENCH_PROFILE ? await page.context().newCDPSession(page) : null;
  if (cdp) {
    await cdp.send("Profiler.enable");
    await cdp.send("Profiler.start");
  }
  const frames = await page.evaluate(async () => {
    const list = document.querySelector('[data-pane="right"] .pane-list');
    const frame = () => new Promise((done) => requestAnimationFrame(done));
    const idle = [];
    let before = await frame();
    for (let i = 0; i < 30; i++) {
      const now = await frame();
      idle.push(now - before);
      before = now;
    }
    const tasks = [];
    const observer = new PerformanceObserver((l) => tasks.push(...l.getEntries().map((e) => e.duration)));
    observer.observe({ type: "longtask", buffered: false });
    const gaps = [];
    let last = await frame();
    const step = list.clientHeight * 3;
    for (let i = 0; i < 240 && list.scrollTop + list.clientHeight < list.scrollHeight; i++) {
      list.dispatchEvent(new WheelEvent("wheel", { deltaY: step, bubbles: true }));
      list.scrollTop += step;
      const now = await frame();
      gaps.push(now - last);
      last = now;
    }
    const sorted = [...gaps].sort((a, b) => a - b);
    const rendered = list.querySelectorAll("[data-row]").length;
    observer.disconnect();
    return { tasks: tasks.length, taskMs: tasks.reduce((a, b) => a + b, 0), idle: idle.sort((a, b) => a - b)[15], rendered, frames: gaps.length, p95: sorted[Math.floor(sorted.length * 0.95)] ?? 0, longest: sorted[sorted.length - 1] ?? 0 };
  });
  if (cdp) {
    const { profile } = await cdp.send("Profiler.stop");
    const self = new Map();
    const dt = profile.timeDeltas;
    const byId = new Map(profile.nodes.map((n) => [n.id, n]));
    profile.samples.forEach((id, i) => {
      const n = byId.get(id);
      const key = `${n.callFrame.functionName || "(anon)"} ${n.callFrame.url.split("/").pop()}:${n.callFrame.lineNumber}`;
      self.set(key, (self.get(key) ?? 0) + (dt[i] ?? 0) / 1000);
    });
    console.log([...self].sort((a, b) => b[1] - a[1]).slice(0, 25).map(([k, v]) => `${v.toFixed(0).padStart(6)} ms ${k}`).join("\n"));
  }
  const ratio = drawnMs / Math.max(1, Number(sftpMs));
  console.log(`transfer pane, ${Number(count).toLocaleString("en")} remote entries listed over SSH, drawn and sorted: ${drawnMs} ms (the fastest of ${passes.join(", ")} ms); sftp -b 'ls -1': ${sftpMs} ms; ratio ${ratio.toFixed(1)}x`);
  console.log(`figure pane_ms=${drawnMs} p95_frame_ms=${frames.p95.toFixed(1)} longest_frame_ms=${frames.longest.toFixed(1)}`);
  console.log(`scrolling it, ${frames.frames} frames: 95th percentile ${frames.p95.toFixed(1)} ms, longest ${frames.longest.toFixed(1)} ms (target under 16.7 ms at the 95th percentile: ${frames.p95 < 16.7 ? "met" : "not met"})`);
  console.log(`rows in the page while scrolling: ${frames.rendered}; median frame at rest ${frames.idle.toFixed(1)} ms; long tasks ${frames.tasks} (${frames.taskMs.toFixed(0)} ms)`);
  if (errors.length) console.log(`page errors: ${errors.join("; ")}`);
} finally {
  await browser.close();
  web.close();
  await caller.stop();
  rmSync(home, { recursive: true, force: true });
}
