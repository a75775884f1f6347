// The window-only remote screens in headless Chromium through a window shim:
// an init script gives the page the window's bridge, and every invoke goes to
// one long-lived build/ostrivelkane-call (the window road), whose events come
// back into the page. A real OpenSSH sshd on a loopback port (host keys made by
// ssh-keygen, key login as this user) stands for the remote computer.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { connect } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { startHost } from "./support/host.mjs";
import { serveDist, windowPage } from "./support/window-shim.mjs";
import { freePort, waitFor } from "./support/processes.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const frontend = resolve(here, "..");
const root = resolve(frontend, "..");
const buildDir = resolve(process.env.BUILD_DIR ?? join(root, "build"));
const tool = join(buildDir, "ostrivelkane-call");
const dist = join(frontend, "dist");
const artifacts = resolve(process.env.E2E_ARTIFACTS ?? join(buildDir, "e2e-artifacts"));
const chromiumPath = process.env.CHROMIUM ?? "/usr/bin/chromium";
const ready = existsSync(tool) && existsSync(join(dist, "index.html")) && existsSync("/usr/sbin/sshd") && existsSync(chromiumPath);

let tmp;
let sshd;
let sshPort;
let web;
let caller;
let browser;
let page;
const pageErrors = [];

describe("remote screens in the window", { skip: ready ? false : "needs the built program, the front end, sshd and Chromium" }, () => {
  before(async () => {
    tmp = mkdtempSync(join(tmpdir(), "ov-remote-e2e-"));
    const home = join(tmp, "home");
    const remoteHome = join(tmp, "remote-home");
    mkdirSync(home, { recursive: true });
    mkdirSync(remoteHome, { recursive: true });
    for (const name of ["host", "client"]) execFileSync("ssh-keygen", ["-q", "-t", "ed25519", "-N", "", "-f", join(tmp, name)]);
    writeFileSync(join(tmp, "authorized_keys"), readFileSync(join(tmp, "client.pub")));
    sshPort = await freePort();
    if (process.geteuid?.() === 0) mkdirSync("/run/sshd", { recursive: true });
    writeFileSync(join(tmp, "sshd_config"), [
      `Port ${sshPort}`, "ListenAddress 127.0.0.1", `HostKey ${join(tmp, "host")}`, "PidFile none",
      `AuthorizedKeysFile ${join(tmp, "authorized_keys")}`, "StrictModes no", "UsePAM no", "PasswordAuthentication no",
      "KbdInteractiveAuthentication no", "PermitRootLogin yes", "Subsystem sftp internal-sftp", `SetEnv HOME=${remoteHome}`, "",
    ].join("\n"));
    sshd = spawn("/usr/sbin/sshd", ["-D", "-f", join(tmp, "sshd_config"), "-E", join(tmp, "sshd.log")], { stdio: "ignore" });
    await waitFor("sshd", () => new Promise((done) => {
      const s = connect(sshPort, "127.0.0.1", () => { s.destroy(); done(true); });
      s.on("error", () => done(false));
    }));

    let toPage = () => {};
    const hostEnv = { ...process.env, HOME: home, XDG_DATA_HOME: join(tmp, "data"), XDG_CONFIG_HOME: join(home, ".config"), XDG_CACHE_HOME: join(home, ".cache") };
    caller = startHost(tool, hostEnv, join(tmp, "host.log"), (name, payload) => toPage(name, payload));
    web = await serveDist(dist);
    browser = await chromium.launch({ executablePath: chromiumPath, args: ["--no-sandbox", "--disable-gpu", "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"] });
    ({ page, deliver: toPage } = await windowPage(browser, web, caller, { pageErrors }));
  });

  after(async () => {
    await browser?.close();
    web?.close();
    await caller?.stop();
    sshd?.kill("SIGTERM");
    if (tmp) rmSync(tmp, { recursive: true, force: true });
  });

  test("the session manager confirms the host key and saves a new host with its server folder", async () => {
    await page.getByRole("button", { name: "세션 관리" }).click();
    const dialog = page.locator(".session-manager");
    await dialog.getByText("SSH 서버 추가").click();
    await dialog.getByPlaceholder("거실 우분투").fill("loopback");
    await dialog.getByPlaceholder("192.168.0.10").fill("127.0.0.1");
    await dialog.locator('input[type="number"]').fill(String(sshPort));
    await dialog.getByPlaceholder("ubuntu").fill(process.env.USER || "root");
    const save = dialog.getByRole("button", { name: "저장", exact: true });
    assert.equal(await save.isDisabled(), true);

    await dialog.getByRole("button", { name: "호스트 키 받기" }).click();
    const shown = await dialog.locator("[data-fingerprint]").getAttribute("data-fingerprint");
    const expected = execFileSync("ssh-keygen", ["-lf", join(tmp, "host.pub")], { encoding: "utf8" }).split(" ")[1];
    assert.equal(shown, expected);
    assert.match(shown, /^SHA256:/);

    // a changed port asks for the key again
    await dialog.locator('input[type="number"]').fill("2");
    assert.equal(await save.isDisabled(), true);
    await dialog.locator('input[type="number"]').fill(String(sshPort));
    await dialog.getByRole("button", { name: "호스트 키 받기" }).click();
    await dialog.locator("[data-fingerprint]").waitFor();

    await dialog.getByRole("button", { name: "키 파일" }).click();
    await page.evaluate((path) => (window.__ovPick = path), join(tmp, "client"));
    await dialog.getByRole("button", { name: "개인 키 고르기" }).click();
    await dialog.getByText(join(tmp, "client"), { exact: true }).waitFor();
    assert.equal(await save.isDisabled(), false);
    mkdirSync(artifacts, { recursive: true });
    await page.screenshot({ path: join(artifacts, "remote-ssh-editor.png") });
    await save.click();

    const text = await waitFor("the saved notice", async () => {
      const all = await page.locator("body").innerText();
      return all.match(/SSH 서버를 저장했어요\. 서버 폴더는 (\S+)에 만들었어요\./);
    });
    assert.ok(existsSync(text[1]), `the returned folder ${text[1]} exists on the host`);
    await dialog.locator('[data-host]').getByText("loopback").waitFor();
    await page.screenshot({ path: join(artifacts, "remote-sessions.png") });
    await page.keyboard.press("Escape");
  });

  test("transfers send a local folder's files to the SSH host and skip a name already there", async () => {
    const [host] = await caller.call("list_ssh_hosts");
    const remoteRoot = host.root;
    const local = join(tmp, "outbox");
    mkdirSync(local);
    for (const name of ["a.txt", "b.txt", "same.txt"]) writeFileSync(join(local, name), name);
    writeFileSync(join(remoteRoot, "same.txt"), "there before");

    await page.getByRole("button", { name: "SFTP" }).click();
    const left = page.locator('[data-pane="left"]');
    const right = page.locator('[data-pane="right"]');
    const typePath = async (pane, path) => {
      await pane.getByRole("button", { name: "눌러서 경로 치기" }).click();
      await pane.locator(".path-field").fill(path);
      await pane.locator(".path-field").press("Enter");
    };
    await typePath(left, local);
    await left.locator('[data-row="a.txt"]').waitFor();
    await typePath(right, remoteRoot);
    await right.locator('[data-row="same.txt"]').waitFor();

    await left.getByRole("checkbox", { name: "모두 고르기" }).check();
    await left.getByRole("button", { name: /\(으\)로 보내기|로 보내기/ }).click();
    await waitFor("the transfer notice", async () => (await page.locator("body").innerText()).includes("2개 옮김 · 같은 이름 1개 건너뜀"));
    await right.locator('[data-row="a.txt"]').waitFor();
    assert.equal(readFileSync(join(remoteRoot, "same.txt"), "utf8"), "there before");
    await page.locator(".job .job-state").first().getByText("끝남").waitFor();
    await page.screenshot({ path: join(artifacts, "remote-sftp.png") });
    assert.deepEqual(pageErrors, []);
  });
});
