// Where the console's rows stand in real Chromium: lines that wrap are drawn
// at their own height, every row right below the one before it, and rows above
// the view that turn out taller than guessed leave the view where it was.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { chromium } from "playwright-core";
import { CHROMIUM_FLAGS } from "./support/browser.mjs";
import { buildBench, serveFolder } from "./support/console-bench.mjs";
import { chromiumPath } from "./support/paths.mjs";

// every tenth line wraps over several lines; errors with a trace make blocks
const LINES = Array.from({ length: 3000 }, (_, i) => {
  if (i % 10 === 7) return `[12:00:00] [Server thread/INFO]: long ${i} ${"word ".repeat(120)}`;
  if (i % 97 === 3) return `[12:00:00] [Server thread/ERROR]: failed ${i}`;
  if (i % 97 === 4) return "\tat a.b.C.d(C.java:1)";
  return `[12:00:00] [Server thread/INFO]: line ${i}`;
});

let tmp;
let server;
let browser;
let page;

// each drawn item's top against the one before: the gap must be that item's own height
const misplaced = () =>
  page.evaluate(() => {
    const items = [...document.querySelectorAll(".console-output [data-index]")].sort((a, b) => Number(a.dataset.index) - Number(b.dataset.index));
    const out = [];
    for (let i = 1; i < items.length; i++) {
      const [a, b] = [items[i - 1], items[i]];
      if (Number(b.dataset.index) !== Number(a.dataset.index) + 1) out.push(`${a.dataset.index} then ${b.dataset.index}`);
      const gap = b.getBoundingClientRect().top - a.getBoundingClientRect().top;
      if (Math.abs(gap - a.offsetHeight) > 1) out.push(`${a.dataset.index}: ${gap} px to the next, ${a.offsetHeight} px high`);
    }
    return { out, count: items.length };
  });

const frames = (n) => page.evaluate((count) => new Promise((done) => {
  const step = (left) => (left === 0 ? done() : requestAnimationFrame(() => step(left - 1)));
  step(count);
}), n);

describe("the console's rows in Chromium", { skip: existsSync(chromiumPath) ? false : "needs Chromium", concurrency: false }, () => {
  before(async () => {
    tmp = mkdtempSync(join(tmpdir(), "ov-console-rows-"));
    server = await serveFolder(await buildBench(join(tmp, "page")));
    browser = await chromium.launch({ executablePath: chromiumPath, args: CHROMIUM_FLAGS });
    page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
    await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
    await page.waitForFunction(() => typeof window.showConsoleRows === "function");
  });

  after(async () => {
    await browser?.close();
    server?.close();
    if (tmp) rmSync(tmp, { recursive: true, force: true });
  });

  test("a new list stands at its newest line, each row at its own height, at the end and after a jump to the start", async () => {
    await page.evaluate((lines) => window.showConsoleRows(lines), LINES);
    // the list follows the newest line, gliding down as the rows it draws turn out taller
    await page.waitForFunction(() => {
      const el = document.querySelector(".console-output");
      return el.scrollHeight - el.clientHeight - el.scrollTop <= 1;
    }, null, { timeout: 15_000 });
    await frames(2);
    assert.equal(await page.locator(".console-output .console-line").last().textContent(), "[12:00:00 INFO]: line 2999");
    let found = await misplaced();
    assert.ok(found.count > 20 && found.count < 120, `${found.count} rows drawn`);
    assert.deepEqual(found.out, []);

    await page.evaluate(() => {
      document.querySelector(".console-output").dispatchEvent(new WheelEvent("wheel", { deltaY: -100, bubbles: true }));
      document.querySelector(".console-output").scrollTop = 0;
    });
    await frames(3);
    found = await misplaced();
    assert.deepEqual(found.out, []);
    assert.equal(await page.locator(".console-output .console-line").first().textContent(), "[12:00:00 INFO]: line 0");
  });

  test("rows above the view drawn taller than guessed leave the row in view where it stood", async () => {
    // into the middle, where the long lines above the view were never drawn
    const before = await page.evaluate(() => {
      const el = document.querySelector(".console-output");
      el.dispatchEvent(new WheelEvent("wheel", { deltaY: -100, bubbles: true }));
      el.scrollTop = el.scrollHeight / 2;
      return el.scrollTop;
    });
    await frames(1);
    const seen = async () => page.evaluate(() => {
      const el = document.querySelector(".console-output");
      const top = el.getBoundingClientRect().top;
      const row = [...el.querySelectorAll("[data-index]")].find((r) => r.getBoundingClientRect().top >= top + 10);
      return { text: row.textContent, at: row.getBoundingClientRect().top - top, scrollTop: el.scrollTop };
    });
    const first = await seen();
    await frames(3);
    const then = await seen();
    assert.equal(then.text, first.text);
    assert.ok(Math.abs(then.at - first.at) <= 1, `the row moved from ${first.at} to ${then.at} px`);
    assert.ok(then.scrollTop > before, `the view was kept by moving it down (${before} -> ${then.scrollTop})`);
    assert.deepEqual((await misplaced()).out, []);
  });
});
