// A browser page whose polls fall behind a console flood: the program's
// event queue drops what the page had not read, the next poll says so, and
// the page shows the console as the program keeps it instead of one with a
// hole. The program is build/ostrivelkane-call serving the web panel; the
// page's polls are held back while the flood lasts.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { chromium } from "playwright-core";
import { CHROMIUM_FLAGS, signInHere } from "./support/browser.mjs";
import { fakeJavaServer, startOnFreePort } from "./support/fake-java.mjs";
import { hostEnv, startHost, webPanelOn } from "./support/host.mjs";
import { leftoverServers, waitFor } from "./support/processes.mjs";
import { chromiumPath, dist, fakeJava, tool } from "./support/paths.mjs";

const ready = [tool, fakeJava, join(dist, "index.html"), chromiumPath].every((f) => existsSync(f));
const OWNER = { name: "owner", password: "owner-password-1" };
// far more than the queue keeps (2,000 batches, 32 MiB)
const LINES = 800_000;

let tmp;
let host;
let browser;
let page;
let serverId;
let webPort;

describe("a page that missed events", { skip: ready ? false : "needs the built program, the front end and Chromium" }, () => {
  before(async () => {
    tmp = mkdtempSync(join(tmpdir(), "ov-missed-e2e-"));
    host = startHost(tool, hostEnv(tmp), join(tmp, "host.log"));
    const server = await fakeJavaServer(host, tmp, "flood");
    serverId = server.id;
    await host.call("save_web_account", { name: OWNER.name, password: OWNER.password, role: "관리자", servers: [] });
    webPort = await webPanelOn(host);
    await startOnFreePort(host, server);
    await waitFor("the server running", async () => (await host.call("list_instances")).find((s) => s.id === serverId)?.status === "running", { timeout: 60_000 });
    browser = await chromium.launch({ executablePath: chromiumPath, args: CHROMIUM_FLAGS });
    page = await (await browser.newContext()).newPage();
  });

  after(async () => {
    await browser?.close();
    await host?.stop();
    if (tmp) for (const group of leftoverServers(tmp)) process.kill(-group, "SIGKILL");
    if (tmp) rmSync(tmp, { recursive: true, force: true });
  });

  test("its next poll says so, and it shows the console as the program keeps it", async () => {
    await page.goto(`http://127.0.0.1:${webPort}/`);
    await signInHere(page, OWNER);
    await page.locator(`.server-card[data-server-id="${serverId}"] .card-open`).click();
    await page.locator(".console-output").waitFor();

    // the page's polls wait here while the flood lasts
    const held = [];
    let holding = true;
    await page.route("**/api-events*", (route) => (holding ? void held.push(route) : route.continue()));
    const missed = [];
    page.on("response", async (response) => {
      if (!response.url().includes("/api-events")) return;
      const body = await response.text().catch(() => "");
      if (body.includes('"missed":true')) missed.push(response.url());
    });
    await host.call("send_console_command", { id: serverId, command: `lines ${LINES}` });
    const last = `Line ${LINES} of ${LINES}`;
    const kept = await waitFor("the flood's last line kept", async () => {
      const rows = await host.call("get_console_logs", { id: serverId });
      return rows.at(-1)?.line.endsWith(last) ? rows : null;
    }, { timeout: 120_000, every: 250 });
    assert.ok(held.length >= 1, "a poll was held back");

    holding = false;
    for (const route of held) await route.continue();
    const text = (row) => row.line.slice(row.line.indexOf("Line "));
    const first = text(kept[0]);
    let top = "";
    await waitFor("the console read anew", async () => {
      await page.evaluate(() => {
        const el = document.querySelector(".console-output");
        el.dispatchEvent(new WheelEvent("wheel", { deltaY: -100, bubbles: true }));
        el.scrollTop = 0;
      });
      top = await page.locator(".console-output .console-line").first().textContent();
      return top.endsWith(first);
    }, { timeout: 30_000, every: 200 }).catch((error) => {
      throw new Error(`${error.message}; the first line shown: ${top}; the program's: ${first}; polls that said they missed events: ${missed.length}`);
    });
    assert.equal(missed.length, 1, "one poll said it missed events");
    await page.evaluate(() => {
      const el = document.querySelector(".console-output");
      el.scrollTop = el.scrollHeight;
    });
    await waitFor("the newest line at the end", async () => (await page.locator(".console-output .console-line").last().textContent()).endsWith(last));
  });
});
