// The window's bridge in headless Chromium: an init script gives the page the
// bridge, every invoke goes to one long-lived build/ostrivelkane-call (the
// window road), and its events come back into the page. The built front end
// is served from a loopback port.
import { createReadStream, existsSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join } from "node:path";
import { chromium } from "playwright-core";
import { leftoverServers } from "./processes.mjs";

/** The built front end, every unknown path answered with its index page. */
export function serveDist(dist) {
  const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml", ".woff2": "font/woff2", ".png": "image/png" };
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, "http://x").pathname);
    let file = join(dist, path);
    if (!file.startsWith(dist) || !existsSync(file) || statSync(file).isDirectory()) file = join(dist, "index.html");
    res.writeHead(200, { "content-type": types[extname(file)] ?? "application/octet-stream" });
    createReadStream(file).pipe(res);
  });
  return new Promise((done) => server.listen(0, "127.0.0.1", () => done(server)));
}

export const SHIM = () => {
  const handlers = new Map();
  window.__ovEvent = (name, payload) => (handlers.get(name) ?? []).forEach((h) => h(payload));
  const off = () => Promise.resolve(() => {});
  window.ovBridge = {
    async invoke(command, args) {
      const reply = await window.__ovInvoke(command, args ?? {});
      if ("err" in reply) throw reply.err;
      return reply.ok;
    },
    listen(event, handler) {
      handlers.set(event, [...(handlers.get(event) ?? []), handler]);
      return Promise.resolve(() => handlers.set(event, (handlers.get(event) ?? []).filter((h) => h !== handler)));
    },
    // desktop notifications are recorded for the test to read
    async notify(title, body) {
      (window.__ovNotified ??= []).push([title, body]);
      return null;
    },
    dialog: {
      open: async () => window.__ovPick ?? null,
      save: async (options) => ((window.__ovSaveAsked = options), window.__ovSave ?? null),
    },
    window: {
      minimize: off, toggleMaximize: off, isMaximized: async () => false, close: off, requestClose: off, startDragging: off,
      onCloseRequested: off, onResized: off,
    },
  };
};

/** A browser context whose pages carry the shim wired to `host` (see host.mjs). */
export async function shimContext(browser, host, viewport = { width: 1440, height: 900 }, onCall = () => {}) {
  const context = await browser.newContext({ viewport });
  await context.exposeFunction("__ovInvoke", (command, args) => {
    onCall(command, args);
    return host.call(command, args).then((ok) => ({ ok }), (error) => ({ err: error.message }));
  });
  await context.addInitScript(SHIM);
  return context;
}

/**
 * Hands an event of the host (a drag from the desktop, a progress line) to the
 * shimmed page. As the window does, the events that come while the page still
 * takes earlier ones go in together, in order, in one evaluation of at most
 * about EVENT_BATCH_TEXT (`size`: about the event's JSON length).
 */
export function eventSender(page) {
  const queued = [];
  let sending = false;
  const send = () => {
    if (queued.length === 0) {
      sending = false;
      return;
    }
    let size = 0;
    let count = 0;
    while (count < queued.length && (count === 0 || size + queued[count].size <= EVENT_BATCH_TEXT)) size += queued[count++].size;
    const events = queued.splice(0, count).map((e) => [e.name, e.payload]);
    sending = true;
    page.evaluate((list) => { for (const [n, p] of list) window.__ovEvent?.(n, p); }, events).catch(() => {}).finally(send);
  };
  return (name, payload, size = 1024) => {
    queued.push({ name, payload, size });
    if (!sending) send();
  };
}

// The most event text the window hands the page at once.
const EVENT_BATCH_TEXT = 256 * 1024;

/**
 * The window's page at the served front end, its home screen drawn. `deliver`
 * hands the host's events to the page; errors of the page go to `pageErrors`.
 */
export async function windowPage(browser, web, host, { onCall, viewport, pageErrors = [] } = {}) {
  const context = await shimContext(browser, { call: (c, a) => host.call(c, a) }, viewport, onCall);
  const page = await context.newPage();
  page.on("pageerror", (error) => pageErrors.push(String(error)));
  const deliver = eventSender(page);
  await page.goto(`http://127.0.0.1:${web.address().port}/`);
  await page.locator('[data-ready="home"]').waitFor();
  return { page, context, deliver };
}

/**
 * Opens the served front end at 1440 x 900 as the window sees it, once its home
 * screen is ready. `onSender` receives the function that passes an event in.
 */
export async function openWindowPage(web, chromiumPath, caller, pageErrors, onSender, extraArgs = []) {
  const browser = await chromium.launch({ executablePath: chromiumPath, args: ["--no-sandbox", "--disable-gpu", "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1", ...extraArgs] });
  const { page, deliver } = await windowPage(browser, web, caller, { pageErrors });
  onSender(deliver);
  return { browser, page };
}

/** Ends a run of the shimmed window: its browser, the served front end, the host, any server left below `tmp`, and `tmp`. */
export async function endWindowRun({ browser, web, host, tmp }) {
  await browser?.close();
  web?.close();
  await host?.stop();
  // servers run in their own process groups; none may outlive the test
  if (tmp) for (const group of leftoverServers(tmp)) process.kill(-group, "SIGKILL");
  if (tmp) rmSync(tmp, { recursive: true, force: true });
}
