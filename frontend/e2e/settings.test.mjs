// The settings screen's update row in the window (headless Chromium with the
// window shim on build/ostrivelkane-call). The release host is a loopback
// HTTPS fake; the package is signed with Debian's minisign; the file the
// updater would replace is a copy made for the test.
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
const pageErrors = [];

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

describe("the settings screen's updates", { skip: ready ? false : "needs the built program, the https fake, the front end, minisign and Chromium", concurrency: false }, () => {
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
    web = await serveDist(dist);
    browser = await chromium.launch({ executablePath: chromiumPath, args: CHROMIUM_FLAGS });
    ({ page, deliver: toPage } = await windowPage(browser, web, host, { pageErrors }));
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
    await updates.getByText("새 버전 0.8.4이(가) 나왔어요.").waitFor();
    await page.screenshot({ path: join(artifacts, "settings-update.png") });

    const before = sha256(target);
    writeFileSync(join(tmp, "package"), "#!/bin/sh\necho tampered\n");
    await updates.getByRole("button", { name: "다운로드 후 설치" }).click();
    await page.locator('.notice-stack [role="alert"]').getByText("업데이트 서명이 맞지 않아요. 아무것도 바꾸지 않았어요.").waitFor({ timeout: 20_000 });
    assert.equal(execFileSync("sha256sum", [target], { encoding: "utf8" }).split(" ")[0], before);
    await updates.getByRole("button", { name: "지금 확인" }).waitFor();
  });
});
