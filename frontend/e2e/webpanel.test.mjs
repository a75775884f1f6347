// The web panel sheet, playit and browser mode's accounts end to end. The
// window is headless Chromium with the window shim on one long-lived
// build/ostrivelkane-call, which also serves the web panel once it is on;
// signed-in browser pages reach that same process. playit's API is a loopback
// HTTPS fake reached through the call tool's test routing.
import AxeBuilder from "@axe-core/playwright";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { after, before, describe, test } from "node:test";
import { chromium } from "playwright-core";
import { CHROMIUM_FLAGS, nextNotice, refusedAsTheWindows, walkServerTabs, webApi } from "./support/browser.mjs";
import { fakeJavaServer } from "./support/fake-java.mjs";
import { hostEnv, startHost } from "./support/host.mjs";
import { leftoverServers, onFreePort, portClash, waitFor } from "./support/processes.mjs";
import { artifacts, chromiumPath, dist, fakeJava, httpsFake, tool } from "./support/paths.mjs";
import { serveDist, windowPage } from "./support/window-shim.mjs";

const ready = [tool, httpsFake, fakeJava, join(dist, "index.html"), chromiumPath, "/usr/bin/zbarimg"].every((f) => existsSync(f));

const OWNER = { name: "owner", password: "owner-password-1" };
const HELPER = { name: "helper", password: "helper-password-1" };
const KEEPER = { name: "keeper", password: "keeper-password-1" };

let tmp;
let env;
let web;
let host;
let fake;
let browser;
let context;
let page;
let webPort;
let serverId;
const calls = [];
let signedInPages = [];
const pageErrors = [];
let toPage = () => {};

function startFake(routes) {
  const child = spawn(httpsFake, [join(tmp, "ca.pem"), ...routes], { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((done) => {
    createInterface({ input: child.stdout }).once("line", (line) => done({ child, port: Number(line.split(" ")[0]) }));
  });
}

function startProgramHost() {
  host = startHost(tool, env, join(tmp, `host-${Date.now()}.log`), (name, payload) => toPage(name, payload));
}

async function signIn(target) {
  await target.goto(`http://127.0.0.1:${webPort}/`);
  await signInHere(target, OWNER);
}

async function signInHere(target, account) {
  await target.locator(".web-login").waitFor();
  await target.locator('input[autocomplete="username"]').fill(account.name);
  await target.locator('input[type="password"]').fill(account.password);
  await target.locator('.web-login-card button[type="submit"]').click();
  await target.locator('[data-ready="home"]').waitFor();
}

/** A page of its own signed in as the owner, and the calls the web refuses it as the window's. */
async function ownersPage(own) {
  const visitor = await own.newPage();
  visitor.on("pageerror", (error) => pageErrors.push(String(error)));
  const refused = refusedAsTheWindows(visitor);
  await visitor.goto(`http://127.0.0.1:${webPort}/`);
  await signInHere(visitor, OWNER);
  return { visitor, refused };
}

const badge = (target) => target.locator(`.server-card[data-server-id="${serverId}"] .status-badge`);

describe("web panel, playit and browser accounts", { skip: ready ? false : "needs the built program, the https fake, the front end, zbarimg and Chromium", concurrency: false }, () => {
  before(async () => {
    tmp = mkdtempSync(join(tmpdir(), "ov-webpanel-e2e-"));
    mkdirSync(artifacts, { recursive: true });
    // playit's claim never gets past the visit: the card waits for approval
    writeFileSync(join(tmp, "waiting.json"), '{"status":"success","data":"WaitingForUserVisit"}');
    writeFileSync(join(tmp, "not-yet.json"), '{"status":"fail","data":"NotAccepted"}');
    fake = await startFake([`/claim/setup=${join(tmp, "waiting.json")}`, `/claim/exchange=${join(tmp, "not-yet.json")}`]);
    env = hostEnv(tmp, {
      OSTRIVELKANE_CALL_CONNECT_TO: `:443:127.0.0.1:${fake.port}`,
      OSTRIVELKANE_CALL_CA: join(tmp, "ca.pem"),
    });
    startProgramHost();

    // one server whose Java is the fake server
    serverId = (await fakeJavaServer(host, tmp, "web-e2e")).id;

    web = await serveDist(dist);
    browser = await chromium.launch({ executablePath: chromiumPath, args: CHROMIUM_FLAGS });
    // host.call is read at each call: the restart test swaps the host
    ({ page, context, deliver: toPage } = await windowPage(browser, web, { call: (c, a) => host.call(c, a) }, { onCall: (command, args) => calls.push({ command, args }), pageErrors }));
    // the claim page opens in a tab of its own: nothing resolves, so close it
    page.on("popup", (p) => void p.close().catch(() => {}));
  });

  after(async () => {
    await browser?.close();
    web?.close();
    await host?.stop();
    fake?.child.kill("SIGTERM");
    if (tmp) for (const group of leftoverServers(tmp)) process.kill(-group, "SIGKILL");
    if (tmp) rmSync(tmp, { recursive: true, force: true });
    assert.deepEqual(pageErrors, []);
  });

  test("with no account the start waits; the first account, the confirmation and the QR code of the address", async () => {
    await page.getByRole("button", { name: "웹 패널" }).click();
    const sheet = page.locator(".web-panel-sheet");
    await sheet.waitFor();
    const start = sheet.getByRole("button", { name: "웹 패널 시작" });
    await sheet.getByText("아직 없어요. 로그인해야 웹 패널을 볼 수 있어요.").waitFor();
    assert.equal(await start.isDisabled(), true);
    assert.equal(await start.getAttribute("data-tip"), "먼저 관리자 계정을 만들어주세요. 로그인해야 볼 수 있어요.");
    assert.equal(await sheet.getByRole("radio", { name: /같은 와이파이만/ }).isChecked(), true);
    // without accounts no browser gets in at all: nothing offers a look-only panel
    assert.doesNotMatch(await sheet.innerText(), /보기만 돼요/);
    await page.screenshot({ path: join(artifacts, "webpanel-off.png") });

    await sheet.getByRole("button", { name: "관리자 계정 만들기" }).click();
    await sheet.getByRole("textbox", { name: "이름" }).fill(OWNER.name);
    await sheet.getByLabel("비밀번호").fill(OWNER.password);
    assert.equal(await sheet.getByRole("radio", { name: "관리자 · 모든 서버" }).isChecked(), true);
    await sheet.getByRole("button", { name: "저장" }).click();
    assert.deepEqual(await nextNotice(page), ["success", `${OWNER.name} 계정을 저장했어요!`]);
    await sheet.getByText("1개 있어요. 웹에서 이 계정으로 로그인하면 서버를 다룰 수 있어요.").waitFor();
    assert.equal(await sheet.getByRole("button", { name: "관리자 계정 만들기" }).count(), 0);

    const dialog = page.locator(".dialog");
    const portField = sheet.getByRole("spinbutton", { name: "포트" });
    const askWifi = async () => {
      await start.click();
      await dialog.getByText("같은 와이파이의 다른 사람이 볼 수 있어요").waitFor();
      await dialog.getByRole("button", { name: "알고 있어요, 켤게요" }).click();
    };

    // a way out asks its own question after the Wi-Fi one; a decline switches nothing
    calls.length = 0;
    for (const [way, title] of [["포트포워딩 (직접)", "포트포워딩으로 밖에서 쓸까요?"], ["Cloudflare 터널 (권장)", "집 밖에서도 볼 수 있게 할까요?"]]) {
      await sheet.getByRole("radio", { name: new RegExp(way.replace(/[()]/g, "\\$&")) }).check();
      await askWifi();
      await dialog.getByText(title).waitFor();
      await dialog.getByRole("button", { name: "취소" }).click();
      await dialog.waitFor({ state: "detached" });
    }
    assert.deepEqual(calls.filter((c) => c.command.startsWith("set_web_")), []);
    await sheet.getByRole("radio", { name: /같은 와이파이만/ }).check();

    // a low port is the back end's to refuse, and the panel stays off
    await portField.fill("80");
    await askWifi();
    await page.locator('.notice-stack [role="alert"]').getByText("포트는 1024보다 큰 번호로 골라주세요.", { exact: true }).waitFor();
    assert.deepEqual(calls.find((c) => c.command === "set_web_panel")?.args, { on: true, port: 80 });
    assert.equal((await host.call("web_panel_state")).on, false);
    assert.equal(await sheet.locator(".web-hero.live").count(), 0);

    // the default port when it is free here; another one typed in when a neighbour holds it
    const turnOn = async (port) => {
      await portField.fill(String(port));
      calls.length = 0;
      await askWifi();
      // a click on the notices would close the sheet: read the new one in place
      const notices = page.locator(".notice-stack");
      const on = notices.getByText("웹 패널을 켰어요!", { exact: true });
      const refused = notices.locator('[role="alert"]').filter({ hasText: `${port} 포트로 웹 화면을 열 수 없어요` });
      await on.or(refused).first().waitFor();
      if (await refused.count()) throw new Error(await refused.first().innerText());
      return port;
    };
    webPort = await turnOn(25566).catch((error) => (portClash(error) ? onFreePort(turnOn).then(({ port }) => port) : Promise.reject(error)));
    assert.deepEqual(calls.find((c) => c.command === "set_web_panel")?.args, { on: true, port: webPort });
    assert.equal(calls.some((c) => c.command === "set_web_tunnel" || c.command === "set_web_direct"), false);

    const state = await host.call("web_panel_state");
    const qr = sheet.locator("img.web-qr");
    await qr.waitFor();
    assert.equal(await qr.getAttribute("alt"), state.address);
    const picture = join(tmp, "qr.png");
    await qr.screenshot({ path: picture });
    assert.equal(execFileSync("zbarimg", ["-q", "--raw", picture], { encoding: "utf8" }).trim(), state.address);
    await sheet.getByText("보는 사람 0명").waitFor();
    // "보는 사람" counts the browsers looking: sign-ins with no page count for nothing
    for (let i = 0; i < 4; i++) {
      const signed = await (await fetch(`http://127.0.0.1:${webPort}/login`, { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(OWNER) })).json();
      assert.equal(typeof signed.session, "string", JSON.stringify(signed));
    }
    assert.equal((await host.call("web_panel_state")).viewers, 0);
    const looking = await browser.newContext();
    try {
      const visitor = await looking.newPage();
      await signIn(visitor);
      // within the sheet's poll of 5 s
      await sheet.getByText("보는 사람 1명").waitFor({ timeout: 8000 });
    } finally {
      await looking.close();
    }
    await page.screenshot({ path: join(artifacts, "webpanel-on.png") });
    await page.setViewportSize({ width: 390, height: 844 });
    await page.screenshot({ path: join(artifacts, "webpanel-on-phone.png") });
    await page.setViewportSize({ width: 1440, height: 900 });

    // the tunnel's question no longer claims that browsers cannot start servers
    await sheet.getByRole("button", { name: "외부에도 공개하기" }).click();
    const ask = await dialog.innerText();
    assert.match(ask, /집 밖에서도 볼 수 있게 할까요\?/);
    assert.doesNotMatch(ask, /켜거나 끌 수는 없어요/);
    await dialog.getByRole("button", { name: "취소" }).click();
    // the direct way asks as a danger, and a cancel leaves it off
    await sheet.getByRole("button", { name: "포트포워딩으로 밖에서 쓰기" }).click();
    await dialog.getByText("포트포워딩으로 밖에서 쓸까요?").waitFor();
    // the Korean dictionary names the machine the port leads to as this computer
    assert.match(await dialog.innerText(), /공유기 설정에서 포트 [\d,]+[을를] 이 컴퓨터\([^)]+\)로 넘겨 두면 밖에서도 열려요\./);
    assert.match(await dialog.innerText(), /암호화가 없어서 로그인 비밀번호가 그대로 인터넷을 지나가고/);
    assert.equal(await dialog.getByRole("button", { name: "알고 있어요, 쓸게요" }).getAttribute("class"), "btn danger");
    await dialog.getByRole("button", { name: "취소" }).click();
    await dialog.waitFor({ state: "detached" });
    assert.equal(calls.some((c) => c.command === "set_web_tunnel" || c.command === "set_web_direct"), false);
    await closeSheet(sheet);
    await page.locator(".sidebar").getByText("켜짐").waitFor();
  });

  test("playit: a waiting claim asks for the browser; a linked account's open button asks first", async () => {
    await page.locator(".rail-tile").first().click();
    const card = page.locator(".playit-card");
    await card.waitFor();
    await card.getByRole("button", { name: "playit 연결하기" }).click();
    await card.getByText("브라우저에서 승인해주세요.").waitFor({ timeout: 15_000 });
    await card.getByRole("button", { name: "승인 기다리는 중…" }).waitFor();
    assert.match(await card.locator(".link-button").innerText(), /^https:\/\/playit\.gg\/claim\//);

    // a key in place is a linked account
    const folder = join(tmp, "data", "com.ostrivelkane.desktop", "playit");
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, "playit.toml"), 'secret_key = "k3y_ABC"\n', { mode: 0o600 });
    const open = card.getByRole("button", { name: "밖에 열기" });
    await open.waitFor({ timeout: 15_000 });
    await card.getByText("아직 밖에 안 열려 있어요. 열면 친구가 칠 주소가 생겨요.").waitFor();
    await open.click();
    const dialog = page.locator(".dialog");
    await dialog.getByText("이 서버가 인터넷에 공개돼요").waitFor();
    await dialog.getByText(/화이트리스트를 켜 두고/).waitFor();
    await dialog.getByRole("button", { name: "취소" }).click();
    await page.screenshot({ path: join(artifacts, "playit-card.png") });
    await page.locator(".server-block .nav-item").first().click();
    await page.locator('[data-ready="home"]').waitFor();
  });

  test("browser mode: a start in the window reaches two signed-in pages within 1 s; a manager without the server is refused", async () => {
    // a change of accounts signs every browser out: the manager comes first
    await host.call("save_web_account", { name: HELPER.name, password: HELPER.password, role: "매니저", servers: [] });
    const pages = [];
    for (let i = 0; i < 2; i++) {
      const own = await browser.newContext({ viewport: { width: 1280, height: 800 } });
      const p = await own.newPage();
      p.on("pageerror", (error) => pageErrors.push(String(error)));
      await signIn(p);
      await badge(p).waitFor();
      pages.push(p);
    }
    assert.equal((await badge(pages[0]).innerText()).trim(), "정지됨");

    const seen = pages.map((p) => p.waitForFunction((id) => {
      const text = document.querySelector(`.server-card[data-server-id="${id}"] .status-badge`)?.textContent?.trim();
      return text && text !== "정지됨";
    }, serverId, { timeout: 10_000, polling: 20 }).then(() => Date.now()));
    await page.locator(`.server-card[data-server-id="${serverId}"]`).getByRole("button", { name: "시작" }).click();
    await badge(page).filter({ hasNotText: "정지됨" }).waitFor();
    const shown = Date.now();
    const times = await Promise.all(seen);
    for (const t of times) assert.ok(t - shown <= 1000, `a signed-in page saw the start ${t - shown} ms after the window`);

    // a manager with no server of its own
    const own = await browser.newContext();
    const helper = await own.newPage();
    await helper.goto(`http://127.0.0.1:${webPort}/`);
    await signInHere(helper, HELPER);
    await assert.rejects(webApi(`http://127.0.0.1:${webPort}/`, helper, "stop_instance", { id: serverId }), { message: "이 서버를 다룰 권한이 없어요." });
    await own.close();

    await host.call("stop_instance", { id: serverId });
    await Promise.all(pages.map((p) => badge(p).filter({ hasText: "정지됨" }).waitFor({ timeout: 30_000 })));
    signedInPages = pages;
  });

  test("after the program restarts a page polls calmly, signs in again and shows the next event", async () => {
    const watched = signedInPages[0];
    const polls = [];
    watched.on("request", (r) => r.url().includes("/api-events") && polls.push(Date.now()));
    await host.stop();
    const downAt = Date.now();
    startProgramHost();
    await host.call("set_web_panel", { on: true, port: webPort });
    await watched.locator(".web-login").waitFor({ timeout: 15_000 });
    await new Promise((r) => setTimeout(r, Math.max(0, downAt + 5000 - Date.now())));
    const inFive = polls.filter((t) => t - downAt <= 5000).length;
    assert.ok(inFive <= 10, `${inFive} event requests in the 5 s after the restart`);
    console.log(`event requests in the 5 s after the restart: ${inFive}`);

    await signInHere(watched, OWNER);
    await badge(watched).filter({ hasText: "정지됨" }).waitFor();
    await host.call("start_instance", { id: serverId });
    await badge(watched).filter({ hasNotText: "정지됨" }).waitFor({ timeout: 5000 });
    await host.call("stop_instance", { id: serverId });
    for (const p of signedInPages) await p.context().close();
  });

  test("the sign-in page says a refusal in the page's language, announced, and axe finds nothing on it", async () => {
    const own = await browser.newContext({ viewport: { width: 390, height: 844 } });
    const visitor = await own.newPage();
    for (const [lang, refusal] of [["ko", "이름이나 비밀번호가 맞지 않아요."], ["en", "The name or password is wrong."]]) {
      await visitor.goto(`http://127.0.0.1:${webPort}/`);
      await visitor.evaluate((code) => localStorage.setItem("ostrivelkane-language", code), lang);
      await visitor.reload();
      await visitor.locator(".web-login").waitFor();
      const axe = await new AxeBuilder({ page: visitor }).withTags(["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "best-practice"]).analyze();
      assert.deepEqual(axe.violations.filter((v) => v.impact !== "minor").map((v) => v.id), [], lang);
      // a name that has no account: the lock-out of a real one is not touched
      await visitor.locator('input[autocomplete="username"]').fill("nobody");
      await visitor.locator('input[type="password"]').fill("wrong");
      await visitor.locator('.web-login-card button[type="submit"]').click();
      await visitor.locator('.web-login [role="alert"]').getByText(refusal, { exact: true }).waitFor();
    }
    await own.close();
  });

  test("a manager's browser offers no administrator action, and its Java processes show its running server", async () => {
    await host.call("save_web_account", { name: KEEPER.name, password: KEEPER.password, role: "매니저", servers: [serverId] });
    await host.call("start_instance", { id: serverId });
    const name = (await host.call("list_instances")).find((s) => s.id === serverId).name;
    const own = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    // a Java program of no server of its: the administrator sees it, the manager does not
    mkdirSync(join(tmp, "stray"));
    writeFileSync(join(tmp, "stray", "fake-scenario.txt"), "lifetime 60\nboot\n");
    // in a group of its own, as the sweep of left-over servers ends whole groups
    const stray = spawn(join(tmp, "fake-jdk", "bin", "java"), ["-Xmx64M", "nogui"], { cwd: join(tmp, "stray"), stdio: "ignore", detached: true });
    try {
      const keeper = await own.newPage();
      keeper.on("pageerror", (error) => pageErrors.push(String(error)));
      await keeper.goto(`http://127.0.0.1:${webPort}/`);
      await signInHere(keeper, KEEPER);
      const card = keeper.locator(`.server-card[data-server-id="${serverId}"]`);
      await card.waitFor();
      // its own server's controls are there; what only an administrator may do is not
      await card.getByRole("button", { name: "이름 변경" }).waitFor();
      assert.equal(await keeper.locator(".topbar").getByRole("button", { name: "서버 생성" }).count(), 0);
      assert.equal(await card.getByRole("button", { name: "복제" }).count(), 0);
      assert.equal(await card.locator(".icon-button.danger").count(), 0);
      await keeper.keyboard.press("Control+k");
      await keeper.locator(".palette").waitFor();
      assert.doesNotMatch(await keeper.locator(".palette").innerText(), /서버 생성/);
      await keeper.keyboard.press("Escape");

      await waitFor("the stray Java in the administrator's list", async () => (await host.call("list_java_processes")).some((p) => p.pid === stray.pid));
      const seen = await webApi(`http://127.0.0.1:${webPort}/`, keeper, "list_java_processes", {});
      assert.ok(seen.length > 0);
      assert.deepEqual(seen.map((p) => p.belongsTo), seen.map(() => serverId));

      await keeper.locator(".sidebar .nav-item:is(:has(.lucide-cpu), :has(.lucide-triangle-alert))").click();
      const row = keeper.locator(".java-screen .screen-row", { hasText: name });
      await row.waitFor({ timeout: 20_000 });
      assert.equal(await row.getAttribute("data-kind"), "held");
      // ending a process is the administrators'
      assert.equal(await row.getByRole("button", { name: "끝내기" }).count(), 0);
    } finally {
      stray.kill("SIGKILL");
      await own.close();
      await host.call("stop_instance", { id: serverId });
    }
  });

  test("a browser offers nothing only the window runs: playit shows an account linked in the window without its unlink and nothing before one is, and a walk through every tab makes no call the web refuses", async () => {
    const key = join(tmp, "data", "com.ostrivelkane.desktop", "playit", "playit.toml");
    const linked = readFileSync(key);
    const own = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    try {
      const { visitor, refused } = await ownersPage(own);
      await visitor.locator(".rail-tile").first().click();
      const card = visitor.locator(".playit-card");
      await card.getByRole("button", { name: "밖에 열기" }).waitFor({ timeout: 15_000 });
      assert.equal(await card.getByRole("button", { name: "playit 연결 끊기" }).count(), 0);
      // the account unlinked: a browser cannot link one, so the card goes
      rmSync(key);
      await card.waitFor({ state: "detached", timeout: 15_000 });
      assert.equal(await visitor.getByRole("button", { name: "playit 연결하기" }).count(), 0);

      const ids = await walkServerTabs(visitor);
      assert.ok(ids.length >= 8 && !ids.includes("claude"), JSON.stringify(ids));
      assert.deepEqual(refused, []);
    } finally {
      writeFileSync(key, linked, { mode: 0o600 });
      await own.close();
    }
  });

  test("an administrator's browser has the app settings the web may change and none that the window alone runs; a manager's has none", async () => {
    const before = await host.call("get_app_settings");
    const own = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    try {
      const { visitor, refused } = await ownersPage(own);
      await visitor.locator(".sidebar .nav-item:has(.lucide-settings)").click();
      const sheet = visitor.locator(".settings-screen");
      await sheet.waitFor();
      // the desktop's alerts, the updater and the settings file are the window's
      assert.deepEqual(await sheet.locator(".settings-group h2").allInnerTexts(), ["화면", "서버", "백업", "앱 정보"]);
      for (const windowOnly of ["폴더 선택", "지금 확인", "내보내기", "가져오기", "오픈소스 고지", "켜기"])
        assert.equal(await sheet.getByRole("button", { name: windowOnly }).count(), 0, windowOnly);
      await sheet.getByRole("switch", { name: "정기 백업에 월드만 담기" }).click();
      await sheet.getByRole("spinbutton", { name: "콘솔 보관 줄 수" }).fill("3000");
      await waitFor("the settings saved", async () => {
        const now = await host.call("get_app_settings");
        return now.consoleLineLimit === 3000 && now.backupWorldsOnly === !before.backupWorldsOnly;
      });
      // the record the page sends back whole leaves the web panel as the window set it
      const now = await host.call("get_app_settings");
      assert.deepEqual([now.webPanel, now.webPanelPort, now.webTunnel, now.webDirect], [before.webPanel, before.webPanelPort, before.webTunnel, before.webDirect]);
      assert.deepEqual(refused, []);
      await visitor.screenshot({ path: join(artifacts, "browser-settings.png") });

      const manager = await own.newPage();
      await manager.goto(`http://127.0.0.1:${webPort}/`);
      await host.call("save_web_account", { name: KEEPER.name, password: KEEPER.password, role: "매니저", servers: [serverId] });
      await signInHere(manager, KEEPER);
      assert.equal(await manager.locator(".sidebar .nav-item:has(.lucide-settings)").count(), 0);
    } finally {
      await own.close();
      await host.call("set_app_settings", { settings: before });
    }
  });
});

// the sheet fills the workspace with no close button: another sidebar entry leaves it
async function closeSheet(sheet) {
  assert.equal(await sheet.getByRole("button", { name: "닫기" }).count(), 0);
  await sheet.page().locator(".sidebar").getByRole("button", { name: /^내 서버/ }).click();
  await sheet.waitFor({ state: "detached" });
}
