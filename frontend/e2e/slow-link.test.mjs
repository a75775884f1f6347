// A phone on a slow link opens the web panel: headless Chromium with its
// network throttled to 200 kbit/s and 400 ms, against the program under the
// descriptor limit of a desktop session. The page loads whole (no reply is
// cut part-way), the main script travels compressed, and a second visit
// fetches little more than the page itself: the build's files are kept. On
// a first visit the sign-in form comes within seconds, before the app's own
// code, even at 100 kbit/s.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { chromium } from "playwright-core";
import { CHROMIUM_FLAGS } from "./support/browser.mjs";
import { firstVisit, LINKS } from "./support/first-visit.mjs";
import { hostEnv, startHost, webPanelOn } from "./support/host.mjs";
import { waitFor } from "./support/processes.mjs";
import { chromiumPath, dist, tool } from "./support/paths.mjs";

const ready = [tool, join(dist, "index.html"), chromiumPath, "/usr/bin/prlimit"].every((f) => existsSync(f));

// 200 kbit/s each way, in bytes a second, and 400 ms of latency
const SLOW = { offline: false, latency: 400, downloadThroughput: 25_000, uploadThroughput: 25_000 };

let tmp;
let host;
let browser;
let port;

/** Loads the page until its sign-in form shows; what each request brought, by URL. */
async function visit(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Network.enable");
  await cdp.send("Network.emulateNetworkConditions", SLOW);
  const requests = new Map();
  // the page's own files: what the server sends (a call's reply is the page's business)
  cdp.on("Network.requestWillBeSent", ({ requestId, request, type }) => {
    if (["Document", "Script", "Stylesheet", "Font", "Image"].includes(type))
      requests.set(requestId, { url: request.url, encoding: "", bytes: 0, done: false });
  });
  cdp.on("Network.responseReceived", ({ requestId, response }) => {
    const seen = requests.get(requestId);
    if (seen) seen.encoding = response.headers["Content-Encoding"] ?? response.headers["content-encoding"] ?? "";
  });
  cdp.on("Network.loadingFinished", ({ requestId, encodedDataLength }) => {
    const seen = requests.get(requestId);
    if (seen) Object.assign(seen, { bytes: encodedDataLength, done: true });
  });
  const failed = [];
  cdp.on("Network.loadingFailed", ({ requestId, errorText }) => failed.push(`${requests.get(requestId)?.url ?? requestId}: ${errorText}`));
  const began = Date.now();
  await page.goto(`http://127.0.0.1:${port}/`, { waitUntil: "load", timeout: 240_000 });
  await page.locator(".web-login").waitFor({ timeout: 60_000 });
  const shown = Date.now() - began;
  // the fonts of the form's text are asked for once it shows: the page is
  // whole when they are in too
  await waitFor("every reply to end", () => [...requests.values()].every((r) => r.done), { timeout: 300_000 }).catch(() => {});
  const took = Date.now() - began;
  await cdp.detach();
  return { requests: [...requests.values()], failed, shown, took };
}

describe("a phone on a slow link", { skip: ready ? false : "needs the built program, the front end, prlimit and Chromium", concurrency: false }, () => {
  before(async () => {
    tmp = mkdtempSync(join(tmpdir(), "ov-slow-link-e2e-"));
    host = startHost(tool, hostEnv(tmp), join(tmp, "host.log"), () => {}, { under: ["prlimit", "--nofile=1024:1024"] });
    await host.call("save_web_account", { name: "mom", password: "mom password 1", role: "관리자", servers: [] });
    port = await webPanelOn(host);
    browser = await chromium.launch({ executablePath: chromiumPath, args: CHROMIUM_FLAGS });
  });

  after(async () => {
    await browser?.close();
    await host?.stop();
    if (tmp) rmSync(tmp, { recursive: true, force: true });
  });

  // The form's bound is a phone's: at 400 kbit/s, 100 KB take 2 s, which leaves
  // the page's few round trips inside 5 s. The bytes are the steady measure;
  // the time bounds what a user waits, with the link's own delays in it.
  const FORM_BYTES = 100_000;
  for (const [link, seconds] of [["400 kbit/s, 400 ms", 5], ["100 kbit/s, 600 ms", 15]]) {
    test(`on a first visit at ${link} the sign-in form comes within ${seconds} s, after under 100 KB`, { timeout: 120_000 }, async () => {
      const visit = await firstVisit(browser, `http://127.0.0.1:${port}/`, LINKS[link]);
      console.log(`[ slow link ] ${link}: the form in ${visit.ms} ms after ${visit.bytes} bytes (${visit.before.join(", ")})`);
      assert.ok(visit.bytes < FORM_BYTES, `${visit.bytes} bytes came before the form: ${visit.before.join(", ")}`);
      assert.ok(visit.ms < seconds * 1000, `the form came after ${visit.ms} ms`);
    });
  }

  test("the page loads whole and shows its sign-in form; a second visit fetches under 100 KB", { timeout: 600_000 }, async () => {
    const context = await browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true });
    const page = await context.newPage();

    const first = await visit(page);
    assert.deepEqual(first.failed, [], "no request cut or failed");
    const unfinished = first.requests.filter((r) => !r.done).map((r) => r.url);
    assert.deepEqual(unfinished, [], "every reply came whole");
    const scripts = first.requests.filter((r) => /\/assets\/.+\.js$/.test(r.url));
    assert.ok(scripts.length > 0, "the page's scripts");
    const main = scripts.reduce((a, b) => (b.bytes > a.bytes ? b : a));
    assert.match(main.encoding, /^(gzip|br)$/, `the main script ${main.url} travels compressed`);
    const firstBytes = first.requests.reduce((sum, r) => sum + r.bytes, 0);

    const second = await visit(page);
    assert.deepEqual(second.failed, []);
    const secondBytes = second.requests.reduce((sum, r) => sum + r.bytes, 0);
    const fetched = second.requests.filter((r) => r.bytes > 0).map((r) => `${r.url} ${r.bytes}`);
    assert.ok(secondBytes < 100_000, `the second visit fetched ${secondBytes} bytes: ${fetched.join(", ")}`);
    console.log(`[ slow link ] first visit: the form in ${first.shown} ms, ${first.requests.length} requests and ${firstBytes} bytes ` +
      `in ${first.took} ms; second: the form in ${second.shown} ms, ${fetched.length} fetched, ${secondBytes} bytes; ` +
      `the main script ${main.bytes} bytes as ${main.encoding}`);
    await context.close();
  });
});
