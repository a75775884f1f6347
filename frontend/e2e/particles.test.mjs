// The particles of a start's notices, as a reader says them after each name:
// names ending in Hangul, in a digit and in a Latin letter, each started from
// its card in the window, in Korean and in English; and a sentence the back
// end builds about a start file, written with both forms and shown as the
// start's error with the one said.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, rmSync, unlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { chromium } from "playwright-core";
import { CHROMIUM_FLAGS } from "./support/browser.mjs";
import { fakeJdk, fakeLaunch, serverJar } from "./support/fake-java.mjs";
import { hostEnv, startHost } from "./support/host.mjs";
import { chromiumPath, dist, fakeJava, frontend, tool } from "./support/paths.mjs";
import { freePort, leftoverServers, waitFor } from "./support/processes.mjs";
import { serveDist, windowPage } from "./support/window-shim.mjs";

const ready = [tool, fakeJava, join(dist, "index.html"), chromiumPath].every((f) => existsSync(f));

// the names users met, each with what follows it in "켜졌어요!" and in "켜는 중이에요.",
// from the table the particles' own test reads
const NAMES = JSON.parse(readFileSync(join(frontend, "src", "i18n", "particle-names.json"), "utf8")).groups[0].names;

let tmp;
let host;
let web;
let browser;
let page;
const pageErrors = [];
const ids = new Map();

const notice = () => page.locator('.notice-stack [role="status"]');

/** Waits for `locator`; on a time-out says what the page and the servers showed. */
async function shown(locator, timeout) {
  try {
    await locator.waitFor({ timeout });
  } catch (error) {
    await page.screenshot({ path: join(tmpdir(), "particles-unseen.png") });
    const stack = await page.evaluate(() => window.__notices ?? []).catch(() => []);
    const servers = (await host.call("list_instances")).map((s) => `${s.name}: ${s.status}`).join(", ");
    throw new Error(`${error.message.split("\n")[0]} ${locator}; notices: ${JSON.stringify(stack)}; servers: ${servers}`);
  }
}

async function language(code) {
  await page.evaluate((c) => localStorage.setItem("ostrivelkane-language", c), code);
  await page.reload();
  await page.locator('[data-ready="home"]').waitFor();
  // every notice shown, for the message of a failed wait
  await page.evaluate(() => {
    window.__notices = [];
    new MutationObserver(() => {
      for (const n of document.querySelectorAll(".notice-stack .notice")) {
        const text = n.textContent.trim();
        if (window.__notices.at(-1) !== text) window.__notices.push(text);
      }
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
  // until the first look at each server, a start only says it is still looking
  await waitFor("every server looked at", async () => (await page.locator(".server-card .status-badge", { hasText: /확인 중|Checking/ }).count()) === 0
    && (await page.locator(".server-card").count()) === NAMES.length);
}

/** Starts the server from its card; past the pre-start findings when they ask. */
async function startFromCard(id) {
  // a port outside the kernel's own range, claimed just now: no other test's connection holds it
  const folder = (await host.call("list_instances")).find((s) => s.id === id).path;
  writeFileSync(join(folder, "server.properties"), `server-port=${await freePort()}\n`);
  const card = page.locator(`.server-card[data-server-id="${id}"]`);
  // a card still looking at its server only says so when pressed
  await card.locator(".status-badge", { hasText: /^(정지됨|Stopped)$/ }).waitFor({ timeout: 20_000 });
  await card.locator(".card-side").getByRole("button", { name: /^(시작|Start)$/ }).click();
  // the check before a start may take a while on a busy machine, and then ask
  const anyway = page.getByRole("button", { name: /^(그래도 켜기|Start anyway)$/ });
  const going = card.locator(".status-badge", { hasText: /시작 중|실행 중|Starting|Running/ });
  const refused = page.locator('.notice-stack [role="alert"]');
  await Promise.race([
    anyway.waitFor({ timeout: 20_000 }).then(() => anyway.click(), () => {}),
    going.waitFor({ timeout: 20_000 }).catch(() => {}),
    refused.waitFor({ timeout: 20_000 }).catch(() => {}),
  ]);
}

async function stopAll() {
  for (const id of ids.values()) await host.call("stop_instance", { id }).catch(() => {});
  await waitFor("every server stopped", async () => (await host.call("list_instances")).every((s) => s.status === "stopped" || s.status === "crashed"), { timeout: 30_000 });
}

describe("the particles of a start's notices", { skip: ready ? false : "needs the built program, the fake Java, the front end and Chromium", concurrency: false }, () => {
  before(async () => {
    tmp = mkdtempSync(join(tmpdir(), "ov-particles-e2e-"));
    let toPage = () => {};
    host = startHost(tool, hostEnv(tmp, { LANG: "C.UTF-8", OSTRIVELKANE_CALL_CONNECT_TO: `:443:127.0.0.1:${await freePort()}` }), join(tmp, "host.log"), (n, p) => toPage(n, p));
    const java = fakeJdk(tmp);
    for (const [name] of NAMES) {
      const made = await host.call("create_instance_from_jar", { jarPath: serverJar(tmp, `particles-${ids.size}`) });
      await host.call("update_launch_settings", fakeLaunch(made.id, java));
      await host.call("rename_instance", { input: { id: made.id, name } });
      ids.set(name, made.id);
    }
    web = await serveDist(dist);
    browser = await chromium.launch({ executablePath: chromiumPath, args: CHROMIUM_FLAGS });
    ({ page, deliver: toPage } = await windowPage(browser, web, host, { pageErrors }));
  });

  after(async () => {
    await browser?.close();
    web?.close();
    if (host) await stopAll().catch(() => {});
    await host?.stop();
    if (tmp) for (const group of leftoverServers(tmp)) process.kill(-group, "SIGKILL");
    if (tmp) rmSync(tmp, { recursive: true, force: true });
  });

  test("each name takes the particle said after it: Lobby가, Survival 2024가, Paper가, Server 1이, Fabric이, 서버가, 마을이", async () => {
    await language("ko");
    for (const [name, subject, object] of NAMES) {
      await startFromCard(ids.get(name));
      // the start watch's last word, whatever it is, then its particle
      const news = page.locator('.notice-stack [role="status"]:not(:has(.spin))', { hasText: name });
      await shown(news, 30_000);
      assert.equal((await news.innerText()).trim(), `${name}${subject} 켜졌어요!`);
      // the pending notice may stand for less than a locator's poll: the
      // page's own record of every notice shown says whether it was there
      const shownSoFar = await page.evaluate(() => window.__notices);
      assert.ok(shownSoFar.includes(`${name}${object} 켜는 중이에요.`), shownSoFar.join(" / "));
      await host.call("stop_instance", { id: ids.get(name) });
      await waitFor(`${name} stopped`, async () => (await host.call("list_instances")).find((s) => s.id === ids.get(name)).status === "stopped", { timeout: 30_000 });
    }
    assert.deepEqual(pageErrors, []);
  });

  test("in English the same starts name each server with no Korean particle", async () => {
    await stopAll();
    await language("en");
    for (const name of ["Survival 2024", "Fabric", "마을"]) {
      await startFromCard(ids.get(name));
      await shown(notice().getByText(`${name} is up!`, { exact: true }), 30_000);
      await host.call("stop_instance", { id: ids.get(name) });
    }
    await stopAll();
    assert.deepEqual(pageErrors, []);
  });

  test("a start whose start file is gone says so with the particle said after the file's name, and in English, while the back end sends both forms", async () => {
    await stopAll();
    const id = ids.get("Lobby");
    const folder = (await host.call("list_instances")).find((s) => s.id === id).path;
    writeFileSync(join(folder, "launch.sh"), "#!/bin/sh\nexit 0\n", { mode: 0o755 });
    await host.call("set_start_script", { id, script: "launch.sh" });
    unlinkSync(join(folder, "launch.sh"));
    try {
      // its other callers read the sentence as written, both forms and all
      await assert.rejects(host.call("start_instance", { id }), { message: "시작 파일 launch.sh을(를) 서버 폴더에서 찾을 수 없어요." });
      for (const [code, said] of [["ko", "시작 파일 launch.sh를 서버 폴더에서 찾을 수 없어요."], ["en", null]]) {
        await language(code);
        await startFromCard(id);
        const error = page.locator('.notice-stack [role="alert"]');
        await shown(error, 15_000);
        const text = (await error.innerText()).trim();
        if (said) assert.equal(text, said);
        else {
          assert.match(text, /launch\.sh/);
          assert.doesNotMatch(text, /[\uac00-\ud7a3]/, text);
        }
        await error.click();
      }
    } finally {
      await host.call("set_start_script", { id, script: "" });
    }
  });
});
