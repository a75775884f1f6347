// A phone on a slow link opens a server's screen for the first time:
// headless Chromium throttled, an empty cache, signed in on the same link,
// a moment on the list, then a tap on a server's card. The screen's header
// and its loading sign come within 0.5 s of the tap at 400 kbit/s and
// 400 ms (1 s at 100 kbit/s and 600 ms), the first tab's content within 4 s
// (15 s); the bytes that come after the tap are few, as the screen's code
// came while the list showed.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { panelInBrowser, panelReady } from "./support/panel-in-browser.mjs";
import { LINKS } from "./support/first-visit.mjs";

const ACCOUNT = { name: "mom", password: "mom password 1" };
const MARKS = { header: ".server-view .view-header h1", loading: ".server-view .tab-loading", content: ".server-view .overview .launch" };

let browser;
let base;
let close;

const quiet = async (open, requests, ms, most) => {
  let since = Date.now();
  for (const until = Date.now() + most; Date.now() < until; ) {
    if ([...open.keys()].some((id) => !requests.get(id)?.url.includes("/api-events"))) since = Date.now();
    else if (Date.now() - since >= ms) return;
    await new Promise((done) => setTimeout(done, 100));
  }
};

/**
 * Signs in on `link`, stays on the list until the page's network has been
 * quiet a moment (or not at all, `atOnce`), then taps the first server: the
 * time from the tap (ms) to each of MARKS, and the bytes of code (scripts
 * and styles) and of everything that came after the tap, until the page was
 * quiet again.
 */
async function firstOpen(link, atOnce) {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true });
  try {
    const page = await context.newPage();
    await page.addInitScript((marks) => {
      // each mark once, on the page's own clock, from the tap on
      window.__opened = {};
      addEventListener("click", (event) => {
        if (!window.__opened.tap && event.target.closest?.(".server-card")) window.__opened.tap = performance.now();
      }, true);
      new MutationObserver(() => {
        if (!window.__opened.tap) return;
        for (const [name, selector] of Object.entries(marks))
          if (!window.__opened[name] && document.querySelector(selector)) window.__opened[name] = performance.now();
      }).observe(document, { childList: true, subtree: true });
    }, MARKS);
    const cdp = await context.newCDPSession(page);
    await cdp.send("Network.enable");
    await cdp.send("Network.emulateNetworkConditions", link);
    const open = new Map();
    const requests = new Map();
    cdp.on("Network.requestWillBeSent", ({ requestId, request, wallTime }) => {
      open.set(requestId, true);
      if (!requests.has(requestId)) requests.set(requestId, { url: request.url, asked: wallTime * 1000, bytes: 0 });
    });
    cdp.on("Network.dataReceived", ({ requestId, encodedDataLength }) => {
      const seen = requests.get(requestId);
      if (seen) seen.bytes += encodedDataLength;
    });
    const closed = ({ requestId }) => open.delete(requestId);
    cdp.on("Network.loadingFinished", closed);
    cdp.on("Network.loadingFailed", closed);

    await page.goto(base, { waitUntil: "commit", timeout: 120_000 });
    const card = page.locator(".web-login-card");
    await card.locator('input[autocomplete="username"]').fill(ACCOUNT.name, { timeout: 120_000 });
    await card.locator('input[type="password"]').fill(ACCOUNT.password);
    await card.locator('button[type="submit"]').click();
    await page.locator(".server-card").first().waitFor({ timeout: 120_000 });
    // a moment on the list: until nothing but the event poll has been on its way for a second
    if (!atOnce) await quiet(open, requests, 1_000, 120_000);
    const tappedAt = Date.now();
    await page.locator(".server-card .card-open").first().click();
    await page.locator(MARKS.content).waitFor({ timeout: 60_000 });
    const marks = await page.evaluate(() => window.__opened);
    const ms = Object.fromEntries(Object.keys(MARKS).map((name) => [name, marks[name] === undefined ? null : Math.round(marks[name] - marks.tap)]));
    await quiet(open, requests, 1_000, 60_000);
    const after = [...requests.values()].filter((r) => r.asked >= tappedAt && !r.url.includes("/api-events"));
    const code = after.filter((r) => /\.(js|css)$/.test(new URL(r.url).pathname));
    const sum = (list) => list.reduce((total, r) => total + r.bytes, 0);
    return { ...ms, bytes: sum(after), code: sum(code), files: code.map((r) => `${new URL(r.url).pathname} ${r.bytes}`) };
  } finally {
    await context.close();
  }
}

describe("a phone on a slow link opening a server's screen", { skip: panelReady ? false : "needs the built program, the front end and Chromium", concurrency: false }, () => {
  before(async () => {
    ({ browser, base, close } = await panelInBrowser("ov-slow-screen-e2e-", ACCOUNT, { servers: 3 }));
  });

  after(async () => {
    await close?.();
  });

  for (const [link, header, content] of [["400 kbit/s, 400 ms", 500, 4_000], ["100 kbit/s, 600 ms", 1_000, 15_000]]) {
    for (const atOnce of [false, true]) {
      const when = atOnce ? "tapped as soon as the list shows" : "tapped after a moment on the list";
      test(`at ${link}, ${when}, the header and its loading sign come within ${header} ms, the first tab within ${content / 1000} s`, { timeout: 300_000 }, async () => {
        const opened = await firstOpen(LINKS[link], atOnce);
        console.log(`[ server screen ] ${link}, ${when}: header ${opened.header} ms, loading ${opened.loading} ms, first tab ${opened.content} ms after the tap; ` +
          `${opened.bytes} bytes after it, ${opened.code} of code (${opened.files.join(", ") || "none"})`);
        assert.ok(opened.header !== null && opened.header <= header, `the header came ${opened.header} ms after the tap`);
        assert.ok(opened.content !== null && opened.content <= content, `the first tab came ${opened.content} ms after the tap`);
        // the loading sign stands until the tab is in, unless the tab came with the header
        assert.ok(opened.loading === null ? opened.content <= header : opened.loading <= header, `the loading sign came ${opened.loading} ms after the tap`);
        // the code the screen opens on came while the list showed
        if (!atOnce) assert.equal(opened.code, 0, `code came after the tap: ${opened.files.join(", ")}`);
      });
    }
  }
});
