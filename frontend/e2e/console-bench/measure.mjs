// Appending console batches in headless Chromium, against the frame budget
// of a 60 Hz screen: run by bench/console_render.sh.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { buildBench, measureConsoleAppend } from "../support/console-bench.mjs";

const tmp = mkdtempSync(join(tmpdir(), "ov-console-bench-"));
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"],
});
try {
  const { f, line } = await measureConsoleAppend(await browser.newContext(), await buildBench(join(tmp, "page")));
  console.log(line);
  const met = f.storeMedianMs < 16 && f.drawnMedianMs < 16;
  console.log(`target: store and drawn medians under 16 ms (one frame at 60 Hz): ${met ? "met" : "not met"}`);
} finally {
  await browser.close();
  rmSync(tmp, { recursive: true, force: true });
}
