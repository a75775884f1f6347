// Scrolling every long list of the app from end to end, in a browser and in
// the program's own window (run by bench/list_scrolling.sh). The browser is
// headless Chromium with frames unbound from the display, against the web
// panel of the real program (the transfer screen, which only the window has,
// through the window's bridge shimmed onto the same program); the window is
// the test build under a private Xvfb, driven by WebKitWebDriver, whose
// frames the display paces at 60 Hz.
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { chromium } from "playwright-core";
import { signInHere } from "../support/browser.mjs";
import { hostEnv, startHost, webPanelOn } from "../support/host.mjs";
import { tool } from "../support/paths.mjs";
import { callTool, leftoverServers, startXvfb, waitFor } from "../support/processes.mjs";
import { startServices } from "../support/services.mjs";
import { closeWindow, openWindow } from "../support/webdriver.mjs";
import { serveDist, windowPage } from "../support/window-shim.mjs";
import { answerCatalog, CATALOG_SEARCH, catalogHits, LISTS, prepareServer, report } from "./lists.mjs";
import { openAndScroll } from "./page.mjs";

const root = resolve(import.meta.dirname, "..", "..", "..");
// SCROLL_ROADS and SCROLL_LISTS narrow a run to some roads or lists
const only = process.env.SCROLL_ROADS ?? "browser,window";
const lists = LISTS.filter((l) => (process.env.SCROLL_LISTS ?? l).split(",").includes(l));

/** The started server is ready and its console holds the 10,000 lines it printed. */
async function consoleFilled(ask) {
  await waitFor("the console's lines", async () => (await ask("get_console_logs", { id: "bench" })).length >= 10_000, { timeout: 60_000, every: 200 });
  await waitFor("the server's readiness", async () => (await ask("list_instances", {})).find((s) => s.id === "bench")?.ready, { timeout: 60_000, every: 200 });
}

async function browserRoad() {
  const tmp = mkdtempSync(join(tmpdir(), "ov-scroll-browser-"));
  mkdirSync(join(tmp, "authority"));
  const services = await startServices(join(tmp, "authority"));
  services.setSearch(catalogHits());
  const env = { ...hostEnv(tmp), ...services.env, PATH: `${join(tmp, "bin")}:${process.env.PATH}` };
  delete env.DISPLAY;
  const { id, big } = await prepareServer(tmp, env.XDG_DATA_HOME, (commands) => callTool(tool, commands, env));
  const host = startHost(tool, env, join(tmp, "host.log"));
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--disable-frame-rate-limit", "--disable-gpu-vsync", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync", "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"],
  });
  const web = await serveDist(join(root, "frontend", "dist"));
  try {
    await host.call("save_web_account", { name: "bench", password: "bench-password-1", role: "관리자", servers: [] });
    const port = await webPanelOn(host);
    const base = `http://127.0.0.1:${port}/`;
    await host.call("start_instance", { id });
    await consoleFilled((c, a) => host.call(c, a));
    const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
    await waitFor("the web panel", async () => (await fetch(`${base}whoami`, { method: "POST" }).catch(() => ({ status: 0 }))).status > 0);
    await page.goto(base);
    await signInHere(page, { name: "bench", password: "bench-password-1" });
    await page.locator(`.server-card[data-server-id="${id}"]`).click();
    for (const name of lists.filter((l) => l !== "transfers")) report("browser", name, await page.evaluate(openAndScroll, [name, id, big]));
    // the transfer screen is the window's alone: the same page with the window's bridge
    if (lists.includes("transfers")) {
      const shim = await windowPage(browser, web, host);
      report("browser", "transfers", await shim.page.evaluate(openAndScroll, ["transfers", id, big]));
    }
  } finally {
    await browser.close();
    web.close();
    await host.call("force_stop_instance", { id: "bench" }).catch(() => {});
    await host.stop();
    await services.stop();
    for (const group of leftoverServers(tmp)) process.kill(-group, "SIGKILL");
    rmSync(tmp, { recursive: true, force: true });
  }
}

/** The program's answer to the catalog's first search, from the loopback Modrinth. */
async function catalogPage(tmp, env) {
  mkdirSync(join(tmp, "authority"));
  const services = await startServices(join(tmp, "authority"));
  try {
    services.setSearch(catalogHits());
    const [answer] = await callTool(tool, [{ cmd: "search_addon_catalog", args: CATALOG_SEARCH }], { ...env, ...services.env });
    if (!answer?.ok?.hits?.length) throw new Error(`the catalog's search: ${JSON.stringify(answer?.err ?? answer)}`);
    return answer.ok;
  } finally {
    await services.stop();
  }
}

async function windowRoad() {
  const tmp = mkdtempSync(join(tmpdir(), "ov-scroll-window-"));
  mkdirSync(join(tmp, "fb"));
  const env = hostEnv(tmp, { NO_AT_BRIDGE: "1", PATH: `${join(tmp, "bin")}:${process.env.PATH}` });
  delete env.DISPLAY;
  let xvfb;
  let driver;
  let session;
  try {
    const { id, big } = await prepareServer(tmp, env.XDG_DATA_HOME, (commands) => callTool(tool, commands, env));
    const catalog = lists.includes("catalog") ? await catalogPage(tmp, env) : null;
    xvfb = await startXvfb(join(tmp, "fb"));
    ({ driver, session } = await openWindow(env, xvfb.display, join(tmp, "driver.log")));
    await session.call("POST", "/window/rect", { width: 1440, height: 900 }).catch(() => {});
    // a list of 10,000 entries takes its time to come in on a busy machine
    await session.call("POST", "/timeouts", { script: 300_000 });
    await session.waitFor('[data-ready="home"]', "the home screen");
    const ask = (command, args) => session.runAsync(`const done = arguments[arguments.length - 1];
      window.ovBridge.invoke(arguments[0], arguments[1]).then(done, (error) => done({ error: String(error) }));`, command, args);
    await ask("start_instance", { id });
    await consoleFilled(ask);
    await session.click("//*[contains(@class,'rail-tile')]");
    for (const name of lists) {
      if (name === "catalog") await session.run(`(${answerCatalog})(arguments[0]);`, catalog);
      const f = await session.runAsync(`const done = arguments[arguments.length - 1];
        (${openAndScroll})(arguments[0]).then(done, (error) => done({ error: String(error) }));`, [name, id, big]);
      if (f.error) throw new Error(f.error);
      report("window", name, f);
      // the transfer screen leaves the server's view: back to it for the next list
      if (name === "transfers") await session.click("//*[contains(@class,'rail-tile')]");
    }
    await ask("force_stop_instance", { id });
  } finally {
    await closeWindow({ session, driver, xvfb });
    for (const group of leftoverServers(tmp)) process.kill(-group, "SIGKILL");
    rmSync(tmp, { recursive: true, force: true });
  }
}

if (only.includes("browser")) await browserRoad();
if (only.includes("window")) await windowRoad();
