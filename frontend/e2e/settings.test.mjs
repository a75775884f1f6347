// The settings screen in the window (headless Chromium with the window shim on
// build/ostrivelkane-call): the update row and the settings file. The release
// host is a loopback HTTPS fake; the package is signed with Debian's minisign;
// the file the updater would replace is a copy made for the test.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { createHash } from "node:crypto";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";
import { after, before, describe, test } from "node:test";
import { chromium } from "playwright-core";
import { CHROMIUM_FLAGS, nextNotice } from "./support/browser.mjs";
import { waitFor } from "./support/processes.mjs";
import { hostEnv, startHost } from "./support/host.mjs";
import { artifacts, chromiumPath, dist, frontend, httpsFake, tool } from "./support/paths.mjs";
import { serveDist, windowPage } from "./support/window-shim.mjs";

const ready = [tool, httpsFake, join(dist, "index.html"), chromiumPath, "/usr/bin/minisign"].every((f) => existsSync(f));
const CURRENT = JSON.parse(readFileSync(join(frontend, "package.json"), "utf8")).version;

let tmp;
let host;
let fake;
let web;
let browser;
let page;
let target;
let deliverEvent;
const pageErrors = [];
const calls = [];

const sha256 = (file) => createHash("sha256").update(readFileSync(file)).digest("hex");

function manifest(version) {
  const signature = readFileSync(join(tmp, "package.minisig"), "utf8");
  writeFileSync(join(tmp, "latest.json"), JSON.stringify({
    version,
    notes: "",
    pub_date: "2026-12-18T00:00:00Z",
    platforms: { "linux-x86_64": { url: "https://releases.elsewhere.example/package", signature: Buffer.from(signature).toString("base64") } },
  }));
}

describe("the settings screen", { skip: ready ? false : "needs the built program, the https fake, the front end, minisign and Chromium", concurrency: false }, () => {
  before(async () => {
    tmp = mkdtempSync(join(tmpdir(), "ov-settings-e2e-"));
    mkdirSync(artifacts, { recursive: true });
    execFileSync("minisign", ["-G", "-W", "-p", join(tmp, "release.pub"), "-s", join(tmp, "release.key")], { stdio: "ignore" });
    writeFileSync(join(tmp, "package"), "#!/bin/sh\necho 0.8.4\n");
    execFileSync("minisign", ["-S", "-s", join(tmp, "release.key"), "-m", join(tmp, "package"), "-x", join(tmp, "package.minisig"), "-t", "ostrivelkane 0.8.4"], { stdio: "ignore" });
    manifest(CURRENT);

    const child = spawn(httpsFake, [join(tmp, "ca.pem"), `/latest.json=${join(tmp, "latest.json")}`, `/package=${join(tmp, "package")}`], { stdio: ["ignore", "pipe", "inherit"] });
    const port = await new Promise((done) => createInterface({ input: child.stdout }).once("line", (line) => done(Number(line.split(" ")[0]))));
    fake = child;
    target = join(tmp, "installed", "ostrivelkane");
    mkdirSync(dirname(target));
    copyFileSync(tool, target);
    const env = hostEnv(tmp, {
      OSTRIVELKANE_CALL_CONNECT_TO: `:443:127.0.0.1:${port}`,
      OSTRIVELKANE_CALL_CA: join(tmp, "ca.pem"),
      OSTRIVELKANE_CALL_UPDATE_TARGET: target,
      OSTRIVELKANE_CALL_UPDATE_ENDPOINT: "https://releases.elsewhere.example/latest.json",
      OSTRIVELKANE_CALL_UPDATE_KEY: readFileSync(join(tmp, "release.pub")).toString("base64"),
    });
    let toPage = () => {};
    host = startHost(tool, env, join(tmp, "host.log"), (name, payload) => toPage(name, payload));
    deliverEvent = (name, payload) => toPage(name, payload);
    web = await serveDist(dist);
    browser = await chromium.launch({ executablePath: chromiumPath, args: CHROMIUM_FLAGS });
    ({ page, deliver: toPage } = await windowPage(browser, web, host, { pageErrors, onCall: (command, args) => /^(ex|im)port_settings$/.test(command) && calls.push({ command, args }) }));
    await page.getByRole("button", { name: "설정" }).click();
    await page.locator(".settings-screen").waitFor();
  });

  after(async () => {
    await browser?.close();
    web?.close();
    await host?.stop();
    fake?.kill("SIGTERM");
    if (tmp) rmSync(tmp, { recursive: true, force: true });
    assert.deepEqual(pageErrors, []);
  });

  test("with no newer release the check says this is the newest", async () => {
    const updates = page.getByRole("region", { name: "알림·업데이트" });
    await updates.getByRole("button", { name: "지금 확인" }).click();
    assert.deepEqual(await nextNotice(page), ["success", "지금이 가장 새 버전이에요."]);
  });

  test("a signed manifest offers the new version; a tampered package changes nothing", async () => {
    manifest("0.8.4");
    const updates = page.getByRole("region", { name: "알림·업데이트" });
    await updates.getByRole("button", { name: "지금 확인" }).click();
    await updates.getByText("새 버전 0.8.4가 나왔어요.").waitFor();
    await page.screenshot({ path: join(artifacts, "settings-update.png") });

    const before = sha256(target);
    writeFileSync(join(tmp, "package"), "#!/bin/sh\necho tampered\n");
    await updates.getByRole("button", { name: "다운로드 후 설치" }).click();
    await page.locator('.notice-stack [role="alert"]').getByText("업데이트 서명이 맞지 않아요. 아무것도 바꾸지 않았어요.").waitFor({ timeout: 20_000 });
    assert.equal(execFileSync("sha256sum", [target], { encoding: "utf8" }).split(" ")[0], before);
    await updates.getByRole("button", { name: "지금 확인" }).waitFor();
  });

  test("this desktop's words: notifications without a permission step, the theme following the system's settings", async () => {
    const look = page.getByRole("region", { name: "화면" });
    assert.match(await look.innerText(), /시스템은 운영체제 설정을 따라가요\./);
    const updates = page.getByRole("region", { name: "알림·업데이트" });
    await updates.getByText("서버가 멈추거나 무거워지거나(TPS 15 아래 1분) 작업이 알릴 때 데스크톱 알림으로 알려 줘요.", { exact: true }).waitFor();
    await updates.getByRole("button", { name: "켜기" }).click();
    await page.locator('.notice-stack [role="status"]').getByText("데스크톱 알림을 켰어요.", { exact: true }).waitFor();
    assert.deepEqual(await page.evaluate(() => window.__ovNotified), [["Drovank", "이렇게 알려 드려요. 서버가 멈추거나 작업이 알릴 때 떠요."]]);
    await updates.getByText(/^켜져 있어요\. .*데스크톱 알림으로 받아요\.$/).waitFor();
    assert.doesNotMatch(await page.locator("body").innerText(), /Windows|막고 있어요/);

    // a lag alert is the error notice and, switched on, a desktop notification
    deliverEvent("server-lag", { serverId: "s1", name: "야생", tps: 11.98, findings: [] });
    const text = "야생이 무거워요 · 12.0 TPS — 모니터의 렉 진단을 봐 주세요.";
    await page.locator('.notice-stack [role="alert"]').getByText(text, { exact: true }).waitFor();
    await waitFor("the lag notification", async () => (await page.evaluate(() => window.__ovNotified.length)) === 2);
    assert.deepEqual(await page.evaluate(() => window.__ovNotified[1]), ["Drovank · 렉", text]);

    await updates.getByRole("button", { name: "끄기" }).click();
    await page.locator('.notice-stack [role="status"]').getByText("데스크톱 알림 표시를 껐어요.", { exact: true }).waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem("ostrivelkane-desktop-alerts")), null);
  });

  test("the language row asks in the chosen language, and a cancel keeps this one", async () => {
    const look = page.getByRole("region", { name: "화면" });
    await look.getByRole("combobox", { name: "언어" }).selectOption("en");
    const ask = page.locator(".dialog");
    await ask.getByText("Switch to English?", { exact: true }).waitFor();
    await ask.getByText("The app will reload.", { exact: true }).waitFor();
    assert.equal(await ask.locator(".btn.danger").count(), 0);
    await ask.getByRole("button", { name: "Change" }).waitFor();
    await ask.getByRole("button", { name: "Cancel" }).click();
    await ask.waitFor({ state: "detached" });
    assert.equal(await look.getByRole("combobox", { name: "언어" }).inputValue(), "ko");
    assert.equal(await page.evaluate(() => localStorage.getItem("ostrivelkane-language")), null);
  });

  test("the settings file: exported where the save dialog says, read back after the question, a foreign file refused", async () => {
    const folder = join(tmp, "kept-server");
    mkdirSync(folder);
    writeFileSync(join(folder, "server.properties"), "server-port=25565\n");
    await host.call("import_instance", { folder, copy: false });
    const [server] = await host.call("list_instances");
    await host.call("save_bookmark", { input: { serverId: server.id, name: "입구", dimension: "overworld", x: 12, y: 64, z: -30, note: "" } });
    const [bookmark] = await host.call("list_bookmarks", { id: server.id });
    const data = page.getByRole("region", { name: "데이터" });
    const ask = page.locator(".dialog");
    // a notice of the given kind and exactly this text (a click on older ones would close the screen)
    const notice = (kind, text) =>
      page.locator(`.notice-stack [role="${kind === "error" ? "alert" : "status"}"]`).getByText(text, { exact: true }).waitFor();

    // cancelling the save dialog writes nothing
    await page.evaluate(() => (window.__ovSave = null));
    await data.getByRole("button", { name: "내보내기" }).click();
    await waitFor("the save dialog", () => page.evaluate(() => window.__ovSaveAsked));
    assert.deepEqual(await page.evaluate(() => window.__ovSaveAsked),
      { title: "설정 내보내기", defaultPath: "ostrivelkane-settings.json", filters: [{ name: "설정 파일", extensions: ["json"] }] });
    assert.deepEqual(calls, []);

    const exported = join(tmp, "moving", "ostrivelkane-settings.json");
    mkdirSync(dirname(exported));
    await page.evaluate((path) => (window.__ovSave = path), exported);
    await data.getByRole("button", { name: "내보내기" }).click();
    await notice("success", "설정을 파일로 내보냈어요.");
    assert.deepEqual(calls, [{ command: "export_settings", args: { target: exported } }]);
    const doc = JSON.parse(readFileSync(exported, "utf8"));
    assert.equal(doc.kind, "ostrivelkane-settings");
    assert.deepEqual(doc.instances.map((s) => [s.id, s.path]), [[server.id, folder]]);
    assert.deepEqual(doc.bookmarks.map((b) => [b.id, b.name, b.x, b.y, b.z]), [[bookmark.id, "입구", 12, 64, -30]]);

    // this computer loses both; the folder stays where it was
    await host.call("trash_instance", { id: server.id });
    await host.call("delete_bookmark", { id: bookmark.id });
    assert.deepEqual(await host.call("list_instances"), []);

    await page.evaluate((path) => (window.__ovPick = path), exported);
    await data.getByRole("button", { name: "가져오기" }).click();
    await ask.getByText("설정을 가져올까요?").waitFor();
    await ask.getByText("서버 목록·좌표 북마크를 더해요. 지금 있는 항목은 삭제하지 않고, 폴더가 실제로 있는 서버만 등록해요.").waitFor();
    await ask.getByRole("button", { name: "가져오기" }).click();
    await notice("success", "서버 1개, 북마크 1개를 가져왔어요.");
    assert.deepEqual((await host.call("list_instances")).map((s) => [s.id, s.path]), [[server.id, folder]]);
    assert.deepEqual((await host.call("list_bookmarks", { id: server.id })).map((b) => b.id), [bookmark.id]);
    // the lists were read again: the server is back in the sidebar
    await page.locator(".sidebar .rail-tile", { hasText: "kept-server" }).waitFor();

    // the same file again adds nothing and says what it passed over
    await data.getByRole("button", { name: "가져오기" }).click();
    await ask.getByRole("button", { name: "가져오기" }).click();
    await notice("success", "서버 0개, 북마크 0개를 가져왔어요. 1개는 이미 있거나 폴더가 없어 건너뛰었습니다.");

    // a settings file of another kind is refused after the question, and nothing changes
    const before = [await host.call("list_instances"), await host.call("list_bookmarks", { id: server.id })];
    const foreign = join(tmp, "moving", "other-app.json");
    const unregistered = join(tmp, "other-server");
    mkdirSync(unregistered);
    writeFileSync(foreign, JSON.stringify({
      ...doc,
      kind: "other-app",
      instances: [{ ...doc.instances[0], id: "stranger", path: unregistered }],
      bookmarks: [{ ...doc.bookmarks[0], id: "stranger-mark" }],
    }));
    await page.evaluate((path) => (window.__ovPick = path), foreign);
    await data.getByRole("button", { name: "가져오기" }).click();
    await ask.getByRole("button", { name: "가져오기" }).click();
    await notice("error", "Drovank에서 내보낸 설정 파일이 아니에요.");
    assert.deepEqual([await host.call("list_instances"), await host.call("list_bookmarks", { id: server.id })], before);

    // a cancelled question reads nothing
    const imports = calls.filter((c) => c.command === "import_settings").length;
    await page.evaluate((path) => (window.__ovPick = path), join(tmp, "moving", "missing.json"));
    await data.getByRole("button", { name: "가져오기" }).click();
    await ask.getByRole("button", { name: "취소" }).click();
    await ask.waitFor({ state: "detached" });
    assert.equal(calls.filter((c) => c.command === "import_settings").length, imports);
  });
});
