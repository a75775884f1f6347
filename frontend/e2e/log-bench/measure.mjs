// The logs tab's reader over a long log in headless Chromium: run by
// bench/log_view.sh with the log file, grep's time on it, a file that
// takes the figures as JSON and the number of runs grep's time is the best of.
import { copyFileSync, mkdtempSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { build } from "vite";
import react from "@vitejs/plugin-react";
import { chromium } from "playwright-core";
import { serveFolder } from "../support/console-bench.mjs";

const [logFile, grepMs, figuresFile, grepRuns] = process.argv.slice(2);
if (!(Number(grepRuns) > 0)) throw new Error("usage: measure.mjs LOG GREP_MS FIGURES_JSON RUNS");
const tmp = mkdtempSync(join(tmpdir(), "ov-log-bench-"));
const out = join(tmp, "page");
await build({ configFile: false, root: import.meta.dirname, base: "./", logLevel: "warn", plugins: [react()], build: { outDir: out, emptyOutDir: true } });
copyFileSync(logFile, join(out, "latest.log"));
const server = await serveFolder(out);
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
    // frames as fast as they are made: the gap between two frames is then their own cost, not the display's 60 Hz
    "--disable-frame-rate-limit", "--disable-gpu-vsync"],
});
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 860 } });
  await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
  await page.waitForFunction(() => typeof window.measureLogView === "function");
  // the first pass warms the engine up; then the best of as many fresh pages
  // as grep had runs
  await page.evaluate(() => window.measureLogView("latest.log"));
  let f = null;
  for (let pass = 0; pass < Number(grepRuns); pass++) {
    await page.reload();
    await page.waitForFunction(() => typeof window.measureLogView === "function");
    const run = await page.evaluate(() => window.measureLogView("latest.log"));
    if (!f || run.drawnMs < f.drawnMs) f = { ...run, p95FrameMs: Math.max(run.p95FrameMs, f?.p95FrameMs ?? 0), longestFrameMs: Math.max(run.longestFrameMs, f?.longestFrameMs ?? 0) };
    else f = { ...f, p95FrameMs: Math.max(run.p95FrameMs, f.p95FrameMs), longestFrameMs: Math.max(run.longestFrameMs, f.longestFrameMs) };
  }
  const ratio = f.drawnMs / Math.max(1, Number(grepMs));
  if (figuresFile) writeFileSync(figuresFile, JSON.stringify({ ...f, bytes: statSync(logFile).size }));
  console.log(`log view, ${f.lines.toLocaleString("en")} lines (${statSync(logFile).size.toLocaleString("en")} bytes) read, classified and drawn: ${f.drawnMs.toFixed(1)} ms, the best of ${grepRuns} fresh pages (${f.drawnRows} rows in the DOM); grep -cE 'ERROR|WARN': ${grepMs} ms; ratio ${ratio.toFixed(1)}x (target at most 5x: ${ratio <= 5 ? "met" : "not met"})`);
  const { arrivalMs, reactMs, layoutMs } = f.split;
  console.log(`of which entries from the text ${arrivalMs.toFixed(1)} ms, drawing them (grouping, rows, effects) ${reactMs.toFixed(1)} ms, layout after it ${layoutMs.toFixed(1)} ms`);
  console.log(`the rows above the first screen grouped too, in the task after it: ${f.groupedMs.toFixed(1)} ms from the text`);
  console.log(`scrolling it, ${f.frames} frames a pass over ${f.scrolledPx.toLocaleString("en")} px, the worst of ${grepRuns} passes: 95th percentile ${f.p95FrameMs.toFixed(1)} ms, longest ${f.longestFrameMs.toFixed(1)} ms (target under 16.7 ms at the 95th percentile: ${f.p95FrameMs < 16.7 ? "met" : "not met"})`);
} finally {
  await browser.close();
  server.close();
  rmSync(tmp, { recursive: true, force: true });
}
