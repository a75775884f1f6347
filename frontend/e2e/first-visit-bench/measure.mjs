// A phone's first visit to the web panel on slow links, until its sign-in
// form is in the page: the program's page against a peer's page at PEER_URL,
// a form and nothing else, on the same links in the same run. Run by
// bench/first_visit.sh; prints one figure line a link.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { CHROMIUM_FLAGS } from "../support/browser.mjs";
import { firstVisit, LINKS } from "../support/first-visit.mjs";
import { hostEnv, startHost, webPanelOn } from "../support/host.mjs";
import { chromiumPath, tool } from "../support/paths.mjs";

const peerUrl = process.env.PEER_URL;
const runs = Number(process.env.FIRST_VISIT_RUNS ?? 3);
const timeout = Number(process.env.FIRST_VISIT_TIMEOUT_MS ?? 60_000);
const tmp = mkdtempSync(join(tmpdir(), "ov-first-visit-bench-"));
const host = startHost(tool, hostEnv(tmp), join(tmp, "host.log"));
let browser;
try {
  await host.call("save_web_account", { name: "bench", password: "bench password", role: "관리자", servers: [] });
  const port = await webPanelOn(host);
  browser = await chromium.launch({ executablePath: chromiumPath, args: CHROMIUM_FLAGS });
  // the median of a few visits of each, taken in turns
  const median = (all) => all.map((v) => v.ms).sort((a, b) => a - b)[Math.floor(all.length / 2)];
  for (const [name, link] of Object.entries(LINKS)) {
    const ours = [];
    const peer = [];
    for (let i = 0; i < runs; i++) {
      ours.push(await firstVisit(browser, `http://127.0.0.1:${port}/`, link, { timeout }));
      peer.push(await firstVisit(browser, peerUrl, link, { form: "form" }));
    }
    console.log(`${name}: the program's form in ${ours.map((v) => v.ms).join(", ")} ms after ${ours[0].bytes} bytes (${ours[0].before.join(", ")}); ` +
      `the peer's in ${peer.map((v) => v.ms).join(", ")} ms after ${peer[0].bytes} bytes`);
    console.log(`figure link=${name.replace(/\W+/g, "-")} ours_ms=${median(ours)} ours_bytes=${ours[0].bytes} peer_ms=${median(peer)} peer_bytes=${peer[0].bytes}`);
  }
} finally {
  await browser?.close();
  await host.stop();
  rmSync(tmp, { recursive: true, force: true });
}
