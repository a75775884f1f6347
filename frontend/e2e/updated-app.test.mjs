// A browser tab opened before the program was updated: the files of its build
// are gone, and the program answers 404 for them rather than a page in their
// place; the tab says that a newer version is there, in its language. A file
// lost to the network is no update, and the tab says nothing of the kind.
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

  test("whose app's code is gone gets 404 for it and says that a newer version is there; one that lost it to the network says nothing", async () => {
    const page = await (await fetch(`${base}/`)).text();
    const entry = /src="(\/assets\/index-[^"]+\.js)"/.exec(page)?.[1];
    assert.ok(entry, page);
    const cases = [
      ["ko", "update", "앱이 새 버전으로 바뀌었어요. 새로 고치면 새 버전으로 열려요.", "새로 고치기"],
      ["en", "update", "The app was updated to a newer version. Reload to open it.", "Reload"],
      ["ko", "network", null, null],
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
        if (said) {
          await note.waitFor();
          assert.equal(await note.locator("span").innerText(), said);
          assert.equal(await note.getByRole("button").innerText(), button);
          assert.ok(app.length > 0 && app.every((status) => status === 404), `the build's file that is gone is not found: ${app}`);
        } else {
          await tab.evaluate(() => new Promise((done) => setTimeout(done, 200)));
          assert.equal(await note.count(), 0, "a file lost to the network is no update");
        }
      } finally {
        await context.close();
      }
    }
  });
});
