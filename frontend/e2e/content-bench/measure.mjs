// The files tab over a folder of 10,000 entries and the catalog over 1,000
// cards, in headless Chromium against the web panel of the real program,
// beside `ls -1 | sort` of the same folder in the same run (run by
// bench/content_screens.sh).
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { cpus, loadavg, tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { chromium } from "playwright-core";
import { signInHere } from "../support/browser.mjs";
import { startHost, webPanelOn } from "../support/host.mjs";
import { waitFor } from "../support/processes.mjs";
import { startServices } from "../support/services.mjs";
import { bareCalls, bigFolderAndPeer, ENTRIES, LAST_ENTRY, loadAllAndSort, paperFolder } from "./files-tab.mjs";

const root = resolve(import.meta.dirname, "..", "..", "..");
const buildDir = resolve(process.env.BUILD_DIR ?? join(root, "build"));
const CARDS = 1_000;
const tmp = mkdtempSync(join(tmpdir(), "ov-content-bench-"));
const home = join(tmp, "home");
mkdirSync(join(tmp, "authority"), { recursive: true });
mkdirSync(home);
const services = await startServices(join(tmp, "authority"));
services.setSearch(Array.from({ length: CARDS }, (_, i) => ({
  project_id: `p${i}`, slug: `p${i}`, title: `Project ${i}`, description: `Card ${i} of the catalog, with a line of text to draw`,
  project_type: "plugin", author: "bench", downloads: 1000 + i, follows: i, date_modified: "2026-12-01T00:00:00Z",
  categories: ["utility", "paper"], versions: ["1.21.1"],
})));
const env = { ...process.env, ...services.env, XDG_DATA_HOME: join(tmp, "data"), XDG_CONFIG_HOME: join(home, ".config"), XDG_CACHE_HOME: join(home, ".cache"), HOME: home };
delete env.DISPLAY;
const host = startHost(join(buildDir, "ostrivelkane-call"), env, join(tmp, "host.log"));
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-gpu", "--disable-frame-rate-limit", "--disable-gpu-vsync", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"],
});

/**
 * The browser's own share of a request: as many POSTs as the tab makes,
 * from a page of a bare loopback server that answers each with one byte on
 * a kept connection; the fastest of three runs. No server of ours can
 * answer a page's request in less.
 */
async function browserFloor(requests) {
  const bare = createServer((request, response) => {
    request.resume();
    request.on("end", () => response.writeHead(200, { "Content-Type": "text/plain" }).end("x"));
  });
  await new Promise((ready) => bare.listen(0, "127.0.0.1", ready));
  const page = await browser.newPage();
  try {
    await page.goto(`http://127.0.0.1:${bare.address().port}/`);
    return await page.evaluate(async (n) => {
      let best = Infinity;
      for (let run = 0; run < 3; run++) {
        const t0 = performance.now();
        for (let i = 0; i < n; i++) await (await fetch("/", { method: "POST", body: "{}" })).text();
        best = Math.min(best, performance.now() - t0);
      }
      return best;
    }, requests);
  } finally {
    await page.close();
    bare.close();
  }
}

/** Frame times while the element scrolls from top to bottom a step per frame. */
function scrollFrames(selector) {
  return new Promise((done) => {
    const box = document.querySelector(selector);
    box.scrollTop = 0;
    const times = [];
    let last = performance.now();
    const step = () => {
      const now = performance.now();
      times.push(now - last);
      last = now;
      if (box.scrollTop + box.clientHeight >= box.scrollHeight - 1 || times.length > 600) {
        times.sort((a, b) => a - b);
        done({ frames: times.length, p95: times[Math.floor(times.length * 0.95)], longest: times[times.length - 1] });
        return;
      }
      box.scrollTop += 120;
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });
}

try {
  await host.call("save_web_account", { name: "bench", password: "bench-password-1", role: "관리자", servers: [] });
  const port = await webPanelOn(host);
  const base = `http://127.0.0.1:${port}/`;
  const paper = paperFolder(tmp);
  const id = (await host.call("import_instance", { folder: paper, copy: false })).id;
  const { lsMs, lsLines } = bigFolderAndPeer(paper, tmp);

  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  await waitFor("the web panel", async () => (await fetch(`${base}whoami`, { method: "POST" }).catch(() => ({ status: 0 }))).status > 0);
  await page.goto(base);
  await signInHere(page, { name: "bench", password: "bench-password-1" });
  await page.locator(`.server-card[data-server-id="${id}"]`).click();
  const list = page.locator(".file-list");

  // a cold pass, then the fastest of three, as the bare round trips below are the fastest of three
  const figures = [];
  for (let pass = 0; pass < 4; pass++) {
    // opening the tab again starts at the server folder in name order
    await page.locator(".tab-list").getByRole("tab", { name: "플레이어" }).click();
    await page.locator(".tab-list").getByRole("tab", { name: "파일" }).click();
    await list.locator('.file-row[data-path="big"] .file-open').waitFor();
    figures.push(await page.evaluate(loadAllAndSort, LAST_ENTRY));
  }
  const best = figures.slice(1).reduce((a, b) => (b.took < a.took ? b : a));
  const loadedMs = best.took;
  // the back end's share: the same 20 pages asked of the command core alone
  let pagesMs = Infinity;
  for (let pass = 0; pass < 3; pass++) {
    const start = process.hrtime.bigint();
    for (let offset = 0; offset < ENTRIES; offset += 500) await host.call("browse_server_files", { id, path: "big", offset: offset || null, limit: null });
    pagesMs = Math.min(pagesMs, Number(process.hrtime.bigint() - start) / 1e6);
  }
  const bare = await page.evaluate(bareCalls, ["web", id, Math.ceil(ENTRIES / 500)]);
  const floorMs = await browserFloor(Math.ceil(ENTRIES / 500));
  const files = await page.evaluate(scrollFrames, ".file-list");

  await page.locator(".tab-list").getByRole("tab", { name: "플러그인" }).click();
  await page.getByRole("button", { name: "플러그인 추가" }).click();
  // the list keeps only the cards near its view in the page, and says how many it holds
  await page.locator(`.catalog-results .long-list[data-count="${CARDS}"] .catalog-card`).first().waitFor({ state: "attached", timeout: 60_000 });
  const cards = Number(await page.locator(".catalog-results .long-list").getAttribute("data-count"));
  const catalog = await page.evaluate(scrollFrames, ".catalog-results");

  const ratio = loadedMs / lsMs;
  console.log(`${cpus().length} cores, load average ${loadavg().map((l) => l.toFixed(2)).join(" ")}`);
  console.log(`files tab, a folder of ${ENTRIES.toLocaleString("en")} entries: all ${Math.ceil(ENTRIES / 500)} pages loaded and sorted in the page in ${loadedMs} ms (the fastest of ${figures.slice(1).map((f) => f.took).join(", ")} ms after a first pass of ${figures[0].took} ms), the tab counting "${best.shown}"; ls -1 | sort of the same folder into a file: ${lsLines} lines in ${lsMs.toFixed(1)} ms; ratio ${ratio.toFixed(1)}x`);
  console.log(`figure files_tab_ms=${loadedMs} ls_sort_ms=${lsMs.toFixed(1)} bare_pages_ms=${bare.pagesMs.toFixed(1)}`);
  console.log(`of which the back end: the ${Math.ceil(ENTRIES / 500)} pages of browse_server_files alone in ${pagesMs.toFixed(1)} ms (${(pagesMs / lsMs).toFixed(1)}x ls -1 | sort)`);
  console.log(`of which the browser's round trips: the same ${Math.ceil(ENTRIES / 500)} pages fetched bare from the page (${bare.rows} rows read) in ${bare.pagesMs.toFixed(1)} ms (${(bare.pagesMs / lsMs).toFixed(1)}x ls -1 | sort), and as many that only ask who is signed in (POST /whoami) in ${bare.emptyMs.toFixed(1)} ms (${(bare.emptyMs / lsMs).toFixed(1)}x); the tab's own work is the rest, ${(loadedMs - bare.pagesMs).toFixed(0)} ms`);
  console.log(`the browser alone: as many requests to a bare loopback server that answers one byte on a kept connection in ${floorMs.toFixed(1)} ms (${(floorMs / lsMs).toFixed(1)}x ls -1 | sort), the least one request a page costs before any server or drawing`);
  console.log(`scrolling that folder, ${files.frames} frames: 95th percentile ${files.p95.toFixed(1)} ms, longest ${files.longest.toFixed(1)} ms (target under 16.7 ms: ${files.p95 < 16.7 ? "met" : "not met"})`);
  console.log(`scrolling a catalog of ${cards.toLocaleString("en")} cards from the loopback Modrinth, ${catalog.frames} frames: 95th percentile ${catalog.p95.toFixed(1)} ms, longest ${catalog.longest.toFixed(1)} ms (target under 16.7 ms: ${catalog.p95 < 16.7 ? "met" : "not met"})`);
} finally {
  await browser.close();
  await host.stop();
  await services.stop();
  rmSync(tmp, { recursive: true, force: true });
}
