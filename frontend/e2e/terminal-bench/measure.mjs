// The Claude tab's terminal receiving a large output from the stand-in agent
// through the pty, the program and the window's bridge, until its last line
// is drawn: run by bench/terminal.sh with the file and the peer's time.
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { CHROMIUM_FLAGS } from "../support/browser.mjs";
import { storedZip } from "../support/files.mjs";
import { hostEnv, startHost } from "../support/host.mjs";
import { chromiumPath, dist, tool } from "../support/paths.mjs";
import { leftoverServers } from "../support/processes.mjs";
import { eventSender, serveDist, windowPage } from "../support/window-shim.mjs";

const [file, marker, peerMs, peerBytes] = process.argv.slice(2);
const tmp = mkdtempSync(join(tmpdir(), "ov-term-bench-"));
mkdirSync(join(tmp, "bin"));
symlinkSync(join(import.meta.dirname, "..", "support", "fake-claude"), join(tmp, "bin", "claude"));
let toPage = () => {};
// the flood's events as the page was handed them, for the stand-in's own share
const flood = [];
let recording = false;
const host = startHost(tool, hostEnv(tmp, { PATH: `${join(tmp, "bin")}:/usr/local/bin:/usr/bin:/bin`, FAKE_CLAUDE_FLOOD: file }), join(tmp, "host.log"), (n, p, size) => {
  if (recording && n === "claude-term") flood.push([n, p, size]);
  toPage(n, p, size);
});
const web = await serveDist(dist);
const browser = await chromium.launch({ executablePath: chromiumPath, args: [...CHROMIUM_FLAGS, "--disable-frame-rate-limit", "--disable-gpu-vsync"] });
try {
  const jar = join(tmp, "bench.jar");
  writeFileSync(jar, storedZip({ "META-INF/MANIFEST.MF": "Manifest-Version: 1.0\r\nMain-Class: Bench\r\n\r\n" }));
  await host.call("create_instance_from_jar", { jarPath: jar });
  let page;
  ({ page, deliver: toPage } = await windowPage(browser, web, host, { viewport: { width: 1280, height: 860 } }));
  await page.locator(".rail-tile").first().click();
  await page.locator('.sidebar [data-tab="claude"]').click();
  await page.locator(".claude-bar [role=radio]").nth(1).click();
  await page.locator(".claude-term-box .xterm-rows").getByText("fake claude ready").waitFor({ timeout: 60_000 });
  await page.locator(".claude-term-box textarea").focus();
  await page.keyboard.type("flood");
  await page.evaluate(() => {
    const frames = [];
    let last = performance.now();
    window.__bench = { start: last, frames, received: 0 };
    // what the page is handed, counted as it arrives
    const deliver = window.__ovEvent;
    window.__ovEvent = (name, payload) => {
      if (name === "claude-term") window.__bench.received += payload?.data?.length ?? 0;
      return deliver(name, payload);
    };
    const tick = (t) => {
      frames.push(t - last);
      last = t;
      if (!window.__bench.done) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  recording = true;
  await page.keyboard.press("Enter");
  await page.waitForFunction((m) => document.querySelector(".claude-term-box .xterm-rows")?.textContent.includes(m), marker, { polling: "raf", timeout: 600_000 });
  const f = await page.evaluate(() => {
    window.__bench.done = true;
    const took = performance.now() - window.__bench.start;
    return { took, frames: window.__bench.frames.length, longest: Math.max(...window.__bench.frames), received: window.__bench.received };
  });
  recording = false;
  // the window's stand-in alone: the same events handed to a blank page that only counts them
  const blank = await browser.newPage();
  await blank.evaluate(() => {
    window.__got = 0;
    window.__ovEvent = (name, payload) => void (window.__got += payload?.data?.length ?? 0);
  });
  const send = eventSender(blank);
  const carried = flood.reduce((sum, [, p]) => sum + (p?.data?.length ?? 0), 0);
  const carriedFrom = performance.now();
  for (const [n, p, size] of flood) send(n, p, size);
  await blank.waitForFunction((total) => window.__got >= total, carried, { polling: 5, timeout: 600_000 });
  const carriedMs = performance.now() - carriedFrom;
  const ratio = f.took / Math.max(1, Number(peerMs));
  console.log(`terminal pane, 20 MB from the agent through the pty until its last line is drawn: ${f.took.toFixed(0)} ms, ${f.received} characters received; script -qc "cat FILE" /dev/null into a file: ${peerBytes} bytes in ${peerMs} ms; ratio ${ratio.toFixed(1)}x; longest frame ${f.longest.toFixed(1)} ms over ${f.frames} frames`);
  console.log(`of which the test's stand-in for the window alone: the same ${flood.length} events carried into a blank page in ${carriedMs.toFixed(0)} ms (${(carriedMs / Math.max(1, Number(peerMs))).toFixed(1)}x script)`);
  console.log(`figure pane_ms=${f.took.toFixed(0)} longest_frame_ms=${f.longest.toFixed(1)}`);
} finally {
  await browser.close();
  web.close();
  await host.stop();
  for (const group of leftoverServers(tmp)) process.kill(-group, "SIGKILL");
  rmSync(tmp, { recursive: true, force: true });
}
