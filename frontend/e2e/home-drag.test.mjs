// The home screen's cards in the window (headless Chromium with the window shim
// on build/ostrivelkane-call): a card dragged onto another takes its place,
// under a ghost that does not hide the card beneath it, and the program keeps
// the new order.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { chromium } from "playwright-core";
import { CHROMIUM_FLAGS } from "./support/browser.mjs";
import { waitFor } from "./support/processes.mjs";
import { hostEnv, startHost } from "./support/host.mjs";
import { chromiumPath, dist, tool } from "./support/paths.mjs";
import { serveDist, windowPage } from "./support/window-shim.mjs";

const ready = [tool, join(dist, "index.html"), chromiumPath].every((f) => existsSync(f));

let tmp;
let host;
let web;
let browser;
let page;
const pageErrors = [];

describe("home card reordering", { skip: ready ? false : "needs the built program, the front end and Chromium", concurrency: false }, () => {
  before(async () => {
    tmp = mkdtempSync(join(tmpdir(), "ov-home-drag-e2e-"));
    host = startHost(tool, hostEnv(tmp), join(tmp, "host.log"));
    for (const name of ["first", "second", "third"]) {
      const folder = join(tmp, name);
      mkdirSync(folder);
      writeFileSync(join(folder, "server.properties"), "server-port=25565\n");
      await host.call("import_instance", { folder, copy: false });
    }
    web = await serveDist(dist);
    browser = await chromium.launch({ executablePath: chromiumPath, args: CHROMIUM_FLAGS });
    ({ page } = await windowPage(browser, web, host, { pageErrors }));
  });

  after(async () => {
    await browser?.close();
    web?.close();
    await host?.stop();
    if (tmp) rmSync(tmp, { recursive: true, force: true });
    assert.deepEqual(pageErrors, []);
  });

  test("the last card dragged onto the first takes its place, the order is stored, and nothing opens", async () => {
    const order = () => page.locator(".cards .server-card").evaluateAll((cards) => cards.map((c) => c.getAttribute("data-server-id")));
    await waitFor("three cards", async () => (await order()).length === 3);
    const [a, b, c] = await order();
    const box = (id) => page.locator(`.server-card[data-server-id="${id}"] .card-meta`).boundingBox();
    const from = await box(c);
    const to = await box(a);
    await page.mouse.move(from.x + 10, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(from.x + 16, from.y + from.height / 2 - 8, { steps: 2 });
    await page.locator(".drag-ghost").waitFor();
    await page.mouse.move(to.x + 10, to.y + to.height / 2, { steps: 10 });
    await waitFor("the moved card", async () => (await order()).join() === [c, a, b].join());
    await page.mouse.up();
    await page.locator(".drag-ghost").waitFor({ state: "detached" });
    await waitFor("the stored order", async () => (await host.call("list_instances")).map((s) => s.id).join() === [c, a, b].join());
    assert.equal(await page.locator(".server-view").count(), 0);
  });
});
