// The web panel of a program of its own, with one administrator and as many
// stopped servers as asked, and Chromium to look at it: what the browser
// tests of a phone's visit share.
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { CHROMIUM_FLAGS } from "./browser.mjs";
import { storedFakeServers } from "./fake-java.mjs";
import { hostEnv, startHost, webPanelOn } from "./host.mjs";
import { chromiumPath, dist, tool } from "./paths.mjs";

/** Whether the built program, the front end and Chromium are there. */
export const panelReady = [tool, join(dist, "index.html"), chromiumPath].every((f) => existsSync(f));

/** Starts it all; `close` ends it all and removes its folder. */
export async function panelInBrowser(prefix, account, { servers = 0 } = {}) {
  const tmp = mkdtempSync(join(tmpdir(), prefix));
  let host;
  let browser;
  const close = async () => {
    await browser?.close();
    await host?.stop();
    rmSync(tmp, { recursive: true, force: true });
  };
  try {
    if (servers > 0) await storedFakeServers(tmp, servers, () => []);
    host = startHost(tool, hostEnv(tmp), join(tmp, "host.log"));
    await host.call("save_web_account", { ...account, role: "관리자", servers: [] });
    const base = `http://127.0.0.1:${await webPanelOn(host)}/`;
    browser = await chromium.launch({ executablePath: chromiumPath, args: CHROMIUM_FLAGS });
    return { host, browser, base, close };
  } catch (error) {
    await close();
    throw error;
  }
}
