// The sign-in card the page's first script draws before the app has come,
// and the one the app draws once a session has ended, stand at the same
// place in the same face: a browser that signs in and is later signed out
// sees one card, not two. Measured in headless Chromium at a phone's size
// and a desktop's.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { panelInBrowser, panelReady } from "./support/panel-in-browser.mjs";

const ACCOUNT = { name: "mom", password: "mom password 1" };

let host;
let browser;
let base;
let close;

/** Where the card stands and how its title and its lines are drawn. */
function measure(page) {
  return page.locator(".web-login-card").evaluate((card) => {
    const box = (el) => {
      const r = el.getBoundingClientRect();
      return { top: Math.round(r.top), left: Math.round(r.left), width: Math.round(r.width * 10) / 10, height: Math.round(r.height) };
    };
    const title = card.querySelector("h1");
    const line = card.querySelector("p");
    // the width of the words themselves: another face draws them wider or narrower
    const inked = (el) => {
      const range = document.createRange();
      range.selectNodeContents(el);
      return Math.round(range.getBoundingClientRect().width * 10) / 10;
    };
    return {
      card: box(card),
      title: { ...box(title), inked: inked(title), face: getComputedStyle(title).fontFamily, weight: getComputedStyle(title).fontWeight },
      line: { ...box(line), inked: inked(line), face: getComputedStyle(line).fontFamily },
    };
  });
}

describe("the sign-in card before the app and in it", { skip: panelReady ? false : "needs the built program, the front end and Chromium", concurrency: false }, () => {
  before(async () => {
    ({ host, browser, base, close } = await panelInBrowser("ov-cards-e2e-", ACCOUNT));
  });

  after(async () => {
    await close?.();
  });

  for (const [what, viewport] of [["a phone", { width: 390, height: 844 }], ["a desktop", { width: 1280, height: 800 }]]) {
    test(`on ${what} both cards stand at one place in one face`, { timeout: 120_000 }, async () => {
      const context = await browser.newContext({ viewport });
      try {
        const page = await context.newPage();
        await page.goto(base);
        await page.locator(".web-login-card h1").waitFor();
        const entry = await measure(page);
        const card = page.locator(".web-login-card");
        await card.locator('input[autocomplete="username"]').fill(ACCOUNT.name);
        await card.locator('input[type="password"]').fill(ACCOUNT.password);
        await card.locator('button[type="submit"]').click();
        await page.locator(".app").waitFor({ timeout: 60_000 });
        // the app's own faces are in by now
        await page.waitForFunction(() => document.documentElement.dataset.fonts === "in", null, { timeout: 60_000 });
        // the account list changes in the app: every session ends, and the page's event poll is refused
        await host.call("save_web_account", { name: "kid", password: "kid password 1", role: "매니저", servers: [] });
        await page.locator(".web-login-card h1").waitFor({ timeout: 60_000 });
        assert.equal(await page.locator(".app").count(), 0, "the app's card stands in the app's place");
        const inApp = await measure(page);
        console.log(`[ cards ] ${what}: before the app ${JSON.stringify(entry)}; in the app ${JSON.stringify(inApp)}`);
        assert.deepEqual(inApp, entry);
      } finally {
        await context.close();
      }
    });
  }
});
