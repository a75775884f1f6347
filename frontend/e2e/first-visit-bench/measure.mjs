// A phone's first visit to the web panel on slow links, until its sign-in
// form is in the page: the program's page against a peer's page at PEER_URL,
// a form and nothing else, on the same links in the same run; then, on the
// same links, the time from pressing 로그인 as soon as the form shows until
// the server list is in, and the fonts asked for before it. Run by
// bench/first_visit.sh; prints figure lines by link.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { CHROMIUM_FLAGS } from "../support/browser.mjs";
import { storedFakeServers } from "../support/fake-java.mjs";
import { firstVisit, LINKS, signInOnLink } from "../support/first-visit.mjs";
import { hostEnv, startHost, webPanelOn } from "../support/host.mjs";
import { chromiumPath, tool } from "../support/paths.mjs";

const peerUrl = process.env.PEER_URL;
const runs = Number(process.env.FIRST_VISIT_RUNS ?? 3);
const timeout = Number(process.env.FIRST_VISIT_TIMEOUT_MS ?? 60_000);
const tmp = mkdtempSync(join(tmpdir(), "ov-first-visit-bench-"));
// three stopped servers: the list signed in for
await storedFakeServers(tmp, 3, () => []);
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
  for (const [name, link] of Object.entries(LINKS)) {
    const visits = [];
    for (let i = 0; i < runs; i++) visits.push(await signInOnLink(browser, `http://127.0.0.1:${port}/`, link, { name: "bench", password: "bench password", timeout: 4 * timeout }));
    const early = Math.max(...visits.map((v) => v.fonts.filter((f) => f.ms < v.ms).length));
    console.log(`${name}: the server list ${visits.map((v) => v.ms).join(", ")} ms after 로그인, after ${visits[0].bytes} bytes of the page's files; fonts before it ${early}, after it ${visits[0].fonts.length}`);
    console.log(`figure list link=${name.replace(/\W+/g, "-")} list_ms=${median(visits)} list_bytes=${visits[0].bytes} fonts_before=${early}`);
  }
} finally {
  await browser?.close();
  await host.stop();
  rmSync(tmp, { recursive: true, force: true });
}
