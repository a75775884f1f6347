// A browser tab opened before the program was updated: the files of its build
// are gone, and the program answers 404 for them rather than a page in their
// place; the tab says that a newer version is there, in its language. A file
// lost to the network is no update: the tab offers to try again instead.
// Whatever file of the page does not come (its language's words, the app's
// code), the page says so with a button that loads it again: never raw keys,
// never the loading sign alone.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { chromium } from "playwright-core";
import { CHROMIUM_FLAGS } from "./support/browser.mjs";
import { hostEnv, startHost, webPanelOn } from "./support/host.mjs";
import { chromiumPath, dist, tool } from "./support/paths.mjs";

const ready = [tool, join(dist, "index.html"), chromiumPath].every((f) => existsSync(f));

let tmp;
let host;
let browser;
let base;

describe("a tab of an older version", { skip: ready ? false : "needs the built program, the front end and Chromium", concurrency: false }, () => {
  before(async () => {
    tmp = mkdtempSync(join(tmpdir(), "ov-updated-app-e2e-"));
    host = startHost(tool, hostEnv(tmp), join(tmp, "host.log"));
    await host.call("save_web_account", { name: "mom", password: "mom password 1", role: "관리자", servers: [] });
    base = `http://127.0.0.1:${await webPanelOn(host)}`;
    browser = await chromium.launch({ executablePath: chromiumPath, args: CHROMIUM_FLAGS });
  });

  after(async () => {
    await browser?.close();
    await host?.stop();
    if (tmp) rmSync(tmp, { recursive: true, force: true });
  });

  test("whose app's code is gone gets 404 for it and says that a newer version is there; one that lost it to the network offers a retry", async () => {
    const page = await (await fetch(`${base}/`)).text();
    const entry = /src="(\/assets\/index-[^"]+\.js)"/.exec(page)?.[1];
    assert.ok(entry, page);
    const cases = [
      ["ko", "update", "앱이 새 버전으로 바뀌었어요. 새로 고치면 새 버전으로 열려요.", "새로 고치기"],
      ["en", "update", "The app was updated to a newer version. Reload to open it.", "Reload"],
      // a file lost to the network is no update: a retry is offered instead
      ["ko", "network", "앱의 파일 하나를 받지 못했어요. 연결을 확인하고 다시 해주세요.", "다시 시도"],
    ];
    for (const [lang, cause, said, button] of cases) {
      const context = await browser.newContext();
      const tab = await context.newPage();
      try {
        if (lang !== "ko") await tab.addInitScript((code) => localStorage.setItem("ostrivelkane-language", code), lang);
        // the sign-in form is in, the app's own code on its way when the program changes
        const app = [];
        tab.on("response", (r) => r.url().includes("/assets/start-") && r.url().endsWith(".js") && app.push(r.status()));
        await tab.route("**/assets/start-*.js", (route) => cause === "update"
          ? route.continue({ url: `${base}/assets/start-AAAAAAAA.js` })
          : route.abort("connectionreset"));
        // and the page served from then on is the new build's
        let asked = 0;
        await tab.route(`${base}/`, (route) => (++asked > 1 && cause === "update"
          ? route.fulfill({ status: 200, contentType: "text/html; charset=utf-8", body: page.replace(entry, "/assets/index-BBBBBBBB.js") })
          : route.continue()));
        const checked = tab.waitForResponse((r) => r.url() === `${base}/` && r.request().resourceType() === "fetch");
        await tab.goto(`${base}/`);
        await tab.locator(".web-login-card").waitFor();
        await checked;
        const note = tab.locator('.newer-version[role="alert"]');
        await note.waitFor();
        assert.equal(await note.locator("span").innerText(), said);
        assert.equal(await note.getByRole("button").innerText(), button);
        if (cause === "update") assert.ok(app.length > 0 && app.every((status) => status === 404), `the build's file that is gone is not found: ${app}`);
      } finally {
        await context.close();
      }
    }
  });

  test("a language file or the app's code that does not come is said with a button that loads the page again", { timeout: 180_000 }, async () => {
    const page = await (await fetch(`${base}/`)).text();
    const entry = /src="(\/assets\/index-[^"]+\.js)"/.exec(page)?.[1];
    const NEWER = { ko: ["앱이 새 버전으로 바뀌었어요. 새로 고치면 새 버전으로 열려요.", "새로 고치기"], en: ["The app was updated to a newer version. Reload to open it.", "Reload"] };
    const LOST = { ko: ["앱의 파일 하나를 받지 못했어요. 연결을 확인하고 다시 해주세요.", "다시 시도"], en: ["A file of the app did not come. Check the connection and try again.", "Try again"] };
    const cases = [
      // [language, the file, how it fails, a newer build served meanwhile, what is said]
      ["ko", "ko-*.js", "404", false, LOST.ko],
      ["ko", "ko-*.js", "404", true, NEWER.ko],
      ["en", "en-*.js", "dropped", false, LOST.en],
      ["en", "backend-en-*.js", "404", true, NEWER.en],
      ["ko", "start-*.js", "dropped", false, LOST.ko],
      ["en", "start-*.js", "404", false, LOST.en],
    ];
    for (const [lang, file, how, newer, [said, button]] of cases) {
      const what = `${lang}, ${file} ${how}${newer ? " with a newer build" : ""}`;
      const context = await browser.newContext();
      const tab = await context.newPage();
      try {
        await tab.addInitScript((code) => localStorage.setItem("ostrivelkane-language", code), lang);
        const failing = `**/assets/${file}`;
        await tab.route(failing, (route) => (how === "404" ? route.fulfill({ status: 404, body: "" }) : route.abort("connectionreset")));
        let asked = 0;
        await tab.route(`${base}/`, (route) => (++asked > 1 && newer
          ? route.fulfill({ status: 200, contentType: "text/html; charset=utf-8", body: page.replace(entry, "/assets/index-BBBBBBBB.js") })
          : route.continue()));
        await tab.goto(`${base}/`);
        const card = tab.locator(".web-login-card");
        await card.locator('input[autocomplete="username"]').fill("mom");
        await card.locator('input[type="password"]').fill("mom password 1");
        await card.locator('button[type="submit"]').click();
        const note = tab.locator('.newer-version[role="alert"]');
        await note.waitFor({ timeout: 20_000 });
        assert.equal(await note.locator("span").innerText(), said, what);
        assert.equal(await note.getByRole("button").innerText(), button, what);
        await tab.waitForTimeout(300);
        const shown = await tab.locator("body").innerText();
        assert.doesNotMatch(shown, /\b(top|card|status|nav)\.[a-zA-Z]+/, `${what}: no raw key on the page`);
        // the button loads the page again: with the file there, the signed-in page shows its app
        await tab.unroute(failing);
        await tab.unroute(`${base}/`);
        await note.getByRole("button").click();
        await tab.locator(".app[data-ready]").waitFor({ timeout: 20_000 });
        assert.equal(await note.count(), 0, what);
      } finally {
        await context.close();
      }
    }
  });
});
