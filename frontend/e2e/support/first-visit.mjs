// A phone's first visit to a page on a slow link: headless Chromium with its
// network throttled and an empty cache, timed until the sign-in form is in
// the page, with every byte that came before it (of every request, replies
// still on their way included). The slow-link test holds the program to its
// bounds with it; bench/first_visit.sh reports it beside a plain page's.

/** The links a phone may be on: both ways alike, in bytes a second, and their latency. */
export const LINKS = {
  "400 kbit/s, 400 ms": { offline: false, latency: 400, downloadThroughput: 50_000, uploadThroughput: 50_000 },
  "100 kbit/s, 600 ms": { offline: false, latency: 600, downloadThroughput: 12_500, uploadThroughput: 12_500 },
};

const SHOWN = "ov-first-visit-form-shown";

/**
 * Opens `url` in a fresh context on `link` and waits until an element that
 * matches `form` is in the page. Gives the time from the request of the page
 * to then (ms), the bytes received until then and their requests.
 */
export async function firstVisit(browser, url, link, { form = ".web-login-card", timeout = 60_000 } = {}) {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true });
  try {
    const page = await context.newPage();
    // the moment the form is put in, as the page's own clock sees it
    await page.addInitScript(([selector, mark]) => {
      const seen = () => {
        if (!document.querySelector(selector)) return false;
        console.debug(mark);
        return true;
      };
      new MutationObserver((_, observer) => seen() && observer.disconnect()).observe(document, { childList: true, subtree: true });
    }, [form, SHOWN]);
    const cdp = await context.newCDPSession(page);
    await cdp.send("Network.enable");
    await cdp.send("Runtime.enable");
    await cdp.send("Network.emulateNetworkConditions", link);
    // by request: its URL, each piece received (monotonic seconds, bytes), and its whole once finished
    const requests = new Map();
    let start = null;
    let shown = null;
    cdp.on("Network.requestWillBeSent", ({ requestId, request, timestamp, wallTime, type }) => {
      if (!requests.has(requestId)) requests.set(requestId, { url: request.url, pieces: [], finished: null, page: type === "Document" });
      // the page's own request sets the two clocks side by side
      if (type === "Document" && !start) start = { timestamp, wallTime };
    });
    cdp.on("Network.dataReceived", ({ requestId, timestamp, encodedDataLength }) => requests.get(requestId)?.pieces.push([timestamp, encodedDataLength]));
    cdp.on("Network.loadingFinished", ({ requestId, timestamp, encodedDataLength }) => {
      const seen = requests.get(requestId);
      if (seen) seen.finished = [timestamp, encodedDataLength];
    });
    const formShown = new Promise((resolve) => cdp.on("Runtime.consoleAPICalled", ({ args, timestamp }) => {
      if (args[0]?.value === SHOWN) resolve(timestamp);
    }));
    await page.goto(url, { waitUntil: "commit", timeout });
    const at = await Promise.race([formShown, new Promise((_, fail) => setTimeout(() => fail(new Error(`no ${form} within ${timeout} ms`)), timeout))]);
    // the console's clock is the wall's, in ms; the network's runs from the same start
    shown = start.timestamp + (at / 1000 - start.wallTime);
    // the page's own reply may be told of after the form it holds was drawn
    for (let waited = 0; waited < 5_000 && ![...requests.values()].some((r) => r.page && r.finished); waited += 50) await new Promise((done) => setTimeout(done, 50));
    let bytes = 0;
    const before = [];
    for (const { url, pieces, finished, page } of requests.values()) {
      // a finished reply counts whole (its head too), one on its way as far as
      // it came; the page itself whole, as the form drawn in it came with it
      const got = finished && (page || finished[0] <= shown) ? finished[1] : pieces.filter(([t]) => page || t <= shown).reduce((sum, [, n]) => sum + n, 0);
      if (got > 0) before.push(`${new URL(url).pathname} ${got}`);
      bytes += got;
    }
    return { ms: Math.round((shown - start.timestamp) * 1000), bytes, before };
  } finally {
    await context.close();
  }
}

const PRESSED = "ov-sign-in-pressed";
const LISTED = "ov-server-list-shown";

/**
 * A phone's first visit on `link` that signs in as soon as its form shows:
 * the time from pressing 로그인 (the form's submit) until an element that
 * matches `list` is in the page (ms), the bytes of the page's own files that
 * came until then, and each font asked for with when (ms after the press;
 * negative before it). `language` is stored before the page loads. Once the
 * list shows, waits until the page's own faces are in (its root's
 * data-fonts) and for `settle` ms more, so that every font it asks for is counted.
 */
export async function signInOnLink(browser, url, link, { name, password, language = null, list = ".server-card", timeout = 120_000, settle = 1_000 }) {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true });
  try {
    const page = await context.newPage();
    await page.addInitScript(([pressed, listed, selector, lang]) => {
      if (lang) localStorage.setItem("ostrivelkane-language", lang);
      addEventListener("submit", () => console.debug(pressed), true);
      new MutationObserver((_, observer) => {
        if (!document.querySelector(selector)) return;
        console.debug(listed);
        observer.disconnect();
      }).observe(document, { childList: true, subtree: true });
    }, [PRESSED, LISTED, list, language]);
    const cdp = await context.newCDPSession(page);
    await cdp.send("Network.enable");
    await cdp.send("Runtime.enable");
    await cdp.send("Network.emulateNetworkConditions", link);
    const requests = new Map();
    cdp.on("Network.requestWillBeSent", ({ requestId, request, wallTime, type }) => {
      if (!requests.has(requestId)) requests.set(requestId, { url: request.url, type, asked: wallTime * 1000, pieces: [], finished: null });
    });
    // the network's clock is monotonic: each piece is placed on the wall's by its request's start
    const clocks = new Map();
    cdp.on("Network.requestWillBeSent", ({ requestId, timestamp, wallTime }) => clocks.has(requestId) || clocks.set(requestId, wallTime * 1000 - timestamp * 1000));
    const wall = (id, t) => (clocks.get(id) ?? 0) + t * 1000;
    cdp.on("Network.dataReceived", ({ requestId, timestamp, encodedDataLength }) => requests.get(requestId)?.pieces.push([wall(requestId, timestamp), encodedDataLength]));
    cdp.on("Network.loadingFinished", ({ requestId, timestamp, encodedDataLength }) => {
      const seen = requests.get(requestId);
      if (seen) seen.finished = [wall(requestId, timestamp), encodedDataLength];
    });
    const marks = {};
    const marked = (mark) => new Promise((resolve) => cdp.on("Runtime.consoleAPICalled", ({ args, timestamp }) => {
      if (args[0]?.value === mark) resolve((marks[mark] = timestamp));
    }));
    const pressed = marked(PRESSED);
    const listed = marked(LISTED);
    await page.goto(url, { waitUntil: "commit", timeout });
    const form = page.locator(".web-login-card");
    await form.waitFor({ timeout });
    await form.locator('input[autocomplete="username"]').fill(name);
    await form.locator('input[type="password"]').fill(password);
    await form.locator('button[type="submit"]').click();
    // (the timer ends with the wait: a bench's process ends once its work is done)
    const within = (what, promise) => {
      let timer;
      const late = new Promise((_, fail) => (timer = setTimeout(() => fail(new Error(`no ${what} within ${timeout} ms`)), timeout)));
      return Promise.race([promise, late]).finally(() => clearTimeout(timer));
    };
    const at = await within("press", pressed);
    const shown = await within(list, listed);
    await page.waitForFunction(() => document.documentElement.dataset.fonts === "in", null, { timeout });
    await page.waitForTimeout(settle);
    let bytes = 0;
    const fonts = [];
    for (const { url: asked, type, asked: when, pieces, finished } of requests.values()) {
      const path = new URL(asked).pathname;
      if (type === "Font") fonts.push({ path, ms: Math.round(when - at) });
      // the page's own files (a call's reply is the page's business)
      if (!["Document", "Script", "Stylesheet", "Font", "Image"].includes(type)) continue;
      bytes += finished && finished[0] <= shown ? finished[1] : pieces.filter(([t]) => t <= shown).reduce((sum, [, n]) => sum + n, 0);
    }
    return { ms: Math.round(shown - at), bytes, fonts };
  } finally {
    await context.close();
  }
}
