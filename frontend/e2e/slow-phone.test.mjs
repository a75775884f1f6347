// A phone on a slow link signs in and reaches its servers: headless Chromium
// throttled, an empty cache, pressing 로그인 as soon as the form shows. The
// list shows within 10 s at 400 kbit/s and 400 ms and within 30 s at
// 100 kbit/s and 600 ms; no font is asked for before it (the system's faces
// draw first), an English page asks for no Hangul piece, a Korean one for a
// few. The card answers a wrong password itself while the app's code has not
// come, in the page's language.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { panelInBrowser, panelReady } from "./support/panel-in-browser.mjs";
import { LINKS, signInOnLink } from "./support/first-visit.mjs";

const ACCOUNT = { name: "mom", password: "mom password 1" };

let browser;
let base;
let close;

describe("a phone on a slow link signing in", { skip: panelReady ? false : "needs the built program, the front end and Chromium", concurrency: false }, () => {
  before(async () => {
    ({ browser, base, close } = await panelInBrowser("ov-slow-phone-e2e-", ACCOUNT, { servers: 3 }));
  });

  after(async () => {
    await close?.();
  });

  const hangul = (path) => path.includes("noto-sans-kr");
  // the bytes are the steady measure; the time bounds what a user waits (bench/first_visit.sh reports it)
  for (const [link, seconds, language] of [["400 kbit/s, 400 ms", 10, "ko"], ["400 kbit/s, 400 ms", 10, "en"], ["100 kbit/s, 600 ms", 30, "ko"]]) {
    test(`at ${link} in ${language} the list comes within ${seconds} s of 로그인, after under 300 KB and before any font`, { timeout: 300_000 }, async () => {
      const visit = await signInOnLink(browser, base, LINKS[link], { ...ACCOUNT, language });
      const pieces = visit.fonts.filter((f) => hangul(f.path)).length;
      console.log(`[ slow phone ] ${link}, ${language}: the list ${visit.ms} ms after 로그인, ${visit.bytes} bytes of the page's files before it; ` +
        `${visit.fonts.length} fonts after it (${pieces} of Hangul), the first ${Math.min(...visit.fonts.map((f) => f.ms))} ms after 로그인`);
      assert.ok(visit.bytes < 300_000, `${visit.bytes} bytes of the page's files came before the list`);
      assert.ok(visit.ms < seconds * 1000, `the list came ${visit.ms} ms after 로그인`);
      const early = visit.fonts.filter((f) => f.ms < visit.ms);
      assert.deepEqual(early, [], "no font before the list");
      if (language === "en") assert.equal(pieces, 0, "an English page asks for no Hangul face");
      else assert.ok(pieces > 0 && pieces <= 24, `a Korean page asks for a few pieces of Hangul: ${pieces}`);
    });
  }

  test("the card answers a wrong password itself before the app's code has come, then signs in", { timeout: 120_000 }, async () => {
    for (const [language, wrong] of [["ko", "이름이나 비밀번호가 맞지 않아요."], ["en", "The name or password is wrong."]]) {
      const context = await browser.newContext();
      try {
        const page = await context.newPage();
        await page.addInitScript((code) => localStorage.setItem("ostrivelkane-language", code), language);
        // the app's code is held back until the card has answered
        let release;
        const held = new Promise((done) => (release = done));
        await page.route("**/assets/start-*.js", async (route) => {
          await held;
          await route.continue();
        });
        await page.goto(base);
        const card = page.locator(".web-login-card");
        await card.locator('input[autocomplete="username"]').fill(ACCOUNT.name);
        await card.locator('input[type="password"]').fill("not the password");
        await card.locator('button[type="submit"]').click();
        const refusal = card.locator('.web-login-bad[role="alert"]');
        await refusal.waitFor({ timeout: 20_000 });
        assert.equal(await refusal.innerText(), wrong);
        assert.equal(await page.evaluate(() => document.querySelector(".app") === null), true, "React has not drawn");
        await card.locator('input[type="password"]').fill(ACCOUNT.password);
        await card.locator('button[type="submit"]').click();
        release();
        await page.locator(".server-card").first().waitFor({ timeout: 30_000 });
      } finally {
        await context.close();
      }
    }
  });
});
