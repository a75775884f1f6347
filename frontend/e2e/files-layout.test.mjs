// The files tab and the editor as they are laid out, measured in headless
// Chromium: on a phone the names keep the row and the size and date go under
// them; an open file's crumbs are one line with the code right under them at
// the window's sizes; on a phone an open file takes the whole width with a way
// back to the list and a status bar of one line.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { chromium } from "playwright-core";
import { CHROMIUM_FLAGS } from "./support/browser.mjs";
import { serverJar } from "./support/fake-java.mjs";
import { hostEnv, startHost } from "./support/host.mjs";
import { chromiumPath, dist, tool } from "./support/paths.mjs";
import { serveDist, windowPage } from "./support/window-shim.mjs";

// DIST names another build of the front end, to see a fault before its mend
const served = process.env.DIST ?? dist;
const ready = [tool, join(served, "index.html"), chromiumPath].every((f) => existsSync(f));
const LONG_NAMES = [
  "world-backup-from-the-long-summer-holidays-of-2024-before-the-update.zip",
  "plugins-configuration-notes-for-the-new-moderators-please-read-first.txt",
  "an-exported-map-of-the-northern-kingdoms-and-their-borders-final.png",
  "server-icon-candidates-collected-by-the-community-in-the-spring.zip",
];

let tmp;
let host;
let web;
let browser;
let page;

const box = (selector) => page.locator(selector).first().evaluate((el) => {
  const r = el.getBoundingClientRect();
  return { top: r.top, bottom: r.bottom, left: r.left, right: r.right, width: r.width, height: r.height };
});

// The first match of each selector, measured together once the layout has
// held still for a frame: after a resize the parts settle over a few frames,
// and boxes taken one call apart can come from two of them.
const settledBoxes = (selectors) => page.evaluate(async (selectors) => {
  const take = () => JSON.stringify(selectors.map((s) => {
    const r = document.querySelector(s).getBoundingClientRect();
    return { top: r.top, bottom: r.bottom, left: r.left, right: r.right, width: r.width, height: r.height };
  }));
  const frame = () => new Promise((done) => requestAnimationFrame(done));
  let last = take();
  for (let i = 0; i < 120; i++) {
    await frame();
    const now = take();
    if (now === last) break;
    last = now;
  }
  return JSON.parse(last);
}, selectors);

async function openFiles(size) {
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.keyboard.press("Escape");
  const back = page.locator(".sidebar .server-block .nav-item").first();
  if (await back.isVisible().catch(() => false)) await back.click();
  await page.locator(".home").waitFor();
  await page.locator(".rail-tile", { hasText: "Survival" }).click();
  await page.locator('.sidebar .tab-list [data-tab="files"]').click();
  await page.locator(".file-row").first().waitFor();
  await page.setViewportSize(size);
}

async function openEditor(size) {
  await openFiles({ width: 1440, height: 900 });
  await page.locator(".file-row", { hasText: "server.properties" }).locator(".file-open").click();
  await page.locator(".cm-content").waitFor();
  await page.setViewportSize(size);
  // the layout settles after the resize
  await page.waitForFunction(() => document.querySelector(".cm-editor")?.getBoundingClientRect().width <= innerWidth);
}

describe("the files tab and the editor laid out", { skip: ready ? false : "needs the built program, the front end and Chromium", concurrency: false }, () => {
  before(async () => {
    tmp = mkdtempSync(join(tmpdir(), "ov-files-layout-"));
    host = startHost(tool, hostEnv(tmp, { LANG: "C.UTF-8" }), join(tmp, "host.log"));
    const server = await host.call("create_instance_from_jar", { jarPath: serverJar(tmp, "layout") });
    await host.call("rename_instance", { input: { id: server.id, name: "Survival" } });
    writeFileSync(join(server.path, "server.properties"), "#Minecraft server properties\nmotd=Survival\nserver-port=25565\nmax-players=20\n");
    for (const name of LONG_NAMES) writeFileSync(join(server.path, name), "x".repeat(2048));
    mkdirSync(join(server.path, "a-folder-whose-name-is-also-far-too-long-for-a-phone-screen"));
    web = await serveDist(served);
    browser = await chromium.launch({ executablePath: chromiumPath, args: CHROMIUM_FLAGS });
    ({ page } = await windowPage(browser, web, host));
    await page.emulateMedia({ reducedMotion: "reduce" });
  });

  after(async () => {
    await browser?.close();
    web?.close();
    await host?.stop();
    if (tmp) rmSync(tmp, { recursive: true, force: true });
  });

  test("at 390 px every long name keeps at least 200 px, with its size and date under it", async () => {
    await openFiles({ width: 390, height: 844 });
    const rows = await page.locator(".file-row").evaluateAll((rows) => rows.map((row) => {
      const part = (s) => row.querySelector(s).getBoundingClientRect();
      const [name, size, time] = [part(".name"), part(".size"), part(".time")];
      return { path: row.dataset.path, name: name.width, nameBottom: name.bottom, size: [size.width, size.top, size.right], time: [time.width, time.top, time.right], row: row.getBoundingClientRect().right };
    }));
    assert.ok(rows.length >= LONG_NAMES.length + 2, JSON.stringify(rows));
    for (const r of rows) {
      assert.ok(r.name >= 200, `${r.path}: the name is ${r.name} px wide`);
      for (const [what, [width, top, right]] of [["size", r.size], ["date", r.time]]) {
        assert.ok(width > 0, `${r.path}: its ${what} is hidden`);
        assert.ok(top >= r.nameBottom - 1, `${r.path}: its ${what} sits beside the name, not under it`);
        assert.ok(right <= r.row + 1, `${r.path}: its ${what} runs past the row`);
      }
    }
  });

  for (const size of [{ width: 1280, height: 800 }, { width: 1500, height: 950 }]) {
    test(`at ${size.width}x${size.height} an open file's crumbs are one line and the code starts right under them`, async () => {
      await openEditor(size);
      const [crumbs, crumb, code, status] = await settledBoxes(["nav.crumbs.file-crumbs", "nav.crumbs.file-crumbs .crumb", ".code-editor", ".editor-status"]);
      assert.ok(crumbs.height <= crumb.height + 12, `the crumbs are ${crumbs.height} px tall for a ${crumb.height} px crumb`);
      assert.ok(Math.abs(code.top - crumbs.bottom) <= 1, `the code starts at ${code.top}, the crumbs end at ${crumbs.bottom}`);
      assert.ok(Math.abs(code.bottom - status.top) <= 1, `the code ends at ${code.bottom}, the status bar starts at ${status.top}`);
      assert.ok(code.height >= size.height * 0.6, `the code area is ${code.height} px of ${size.height}`);
    });
  }

  test("at 390 px an open file takes the whole width, keeps a way back to the list and a one-line status bar", async () => {
    await openEditor({ width: 390, height: 844 });
    assert.equal(await page.locator(".file-explorer").isVisible(), false, "the explorer gives way");
    const code = await box(".cm-editor");
    assert.ok(code.left <= 1 && code.right >= 389, `the code spans ${code.left}..${code.right}`);
    const back = await box(".back-to-list");
    assert.ok(back.left >= 0 && back.right <= 390 && back.height > 0, `the way back sits at ${back.left}..${back.right}`);
    const status = await page.locator(".editor-status").evaluate((bar) => {
      const tops = [...bar.children].filter((c) => c.getClientRects().length).map((c) => Math.round(c.getBoundingClientRect().top + c.getBoundingClientRect().height / 2));
      return { lines: new Set(tops).size, height: bar.getBoundingClientRect().height };
    });
    assert.equal(status.lines, 1, `the status bar's items sit on ${status.lines} lines`);
    assert.ok(status.height <= 34, `the status bar is ${status.height} px tall`);
    await page.locator(".back-to-list").click();
    await page.locator(".file-row").first().waitFor();
  });
});
