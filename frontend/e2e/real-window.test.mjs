// The program's own window, once per run: the test build under a private Xvfb
// driven by WebKitWebDriver over the W3C WebDriver protocol. The window-only
// sheets open in the real WebKitGTK view; each is photographed and compared
// with its approved picture, must show no blank region, and axe (injected)
// finds no serious or critical violation in it. A loopback sshd, the fake
// panel and the stand-in agent give the sheets something to show.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { PNG } from "pngjs";
import { differingShare, ALLOWED_SHARE } from "./support/approved.mjs";
import { serverJar } from "./support/fake-java.mjs";
import { crop, pictureContent } from "./support/files.mjs";
import { hostEnv } from "./support/host.mjs";
import { artifacts as allArtifacts, frontend, tool } from "./support/paths.mjs";
import { startFakePanel, startSshd } from "./support/places.mjs";
import { callTool, leftoverServers, startXvfb, waitFor } from "./support/processes.mjs";
import { button, driverPath, ENTER, ESCAPE, openWindow, program, Session, startedDriver } from "./support/webdriver.mjs";

const artifacts = join(allArtifacts, "real-window");
const approvedDir = join(frontend, "e2e", "screens");
const fakeAgent = join(frontend, "e2e", "support", "fake-claude");
const require = createRequire(import.meta.url);
const axePath = (() => {
  try {
    return require.resolve("axe-core/axe.min.js");
  } catch {
    return "";
  }
})();
const ready = [program, tool, driverPath, "/usr/sbin/sshd", "/usr/bin/python3", axePath].every((f) => f && existsSync(f));

// Texts that change from run to run (paths under the temporary folder, times,
// the machine's own figures) are hidden before a picture is taken.
const VOLATILE = [".sidebar .count", ".sidebar .nav-item:has(.lucide-cpu)", ".sidebar .nav-item:has(.lucide-triangle-alert)",
  ".status-badge", ".status-dot", ".notice-stack"];

/** Back to the home screen through the sidebar's first entry. */
async function home() {
  for (let i = 0; i < 3 && (await session.run("return !!document.querySelector('.modal, [role=dialog]');")); i++) await session.press(ESCAPE);
  await session.click("(//nav//*[contains(@class,'nav-item')])[1]");
  await session.waitFor('[data-ready="home"]', "the home screen");
}

/** Types a path into a transfer pane's path field and goes there. */
async function typePath(pane, path) {
  await session.click(button("눌러서 경로 치기", `//*[@data-pane='${pane}']`));
  // the field opens focused with its path selected, and closes when it
  // loses the focus: typed keys replace the path (WebDriver's clear or
  // send-keys would blur it, or append)
  await session.find(`//*[@data-pane='${pane}']//input[contains(@class,'path-field')]`);
  await session.press(...`${path}${ENTER}`);
}

let tmp;
let env;
let xvfb;
let sshd;
let panel;
let driver;
let session;
const findings = [];

async function seed() {
  const remoteHome = join(tmp, "remote-home");
  const remoteRoot = join(remoteHome, "drovank");
  mkdirSync(join(remoteRoot, "survival"), { recursive: true });
  writeFileSync(join(remoteRoot, "survival", "server.properties"), "motd=far\nserver-port=25601\n");
  writeFileSync(join(remoteRoot, "survival", "paper-1.21.1-100.jar"), "jar");
  sshd = await startSshd(tmp, remoteHome);
  const sshPort = sshd.port;

  const fake = await startFakePanel();
  panel = fake.child;
  await fetch(`${fake.url}/__config`, {
    method: "POST",
    body: JSON.stringify({
      servers: [{ identifier: "abc12345", name: "Lobby", server_owner: true, limits: { memory: 2048 },
        relationships: { allocations: { data: [{ attributes: { port: 25565, is_default: true } }] } } }],
      app_lists: {
        "/api/application/nodes": [{ id: 1, name: "node-a", fqdn: "node-a.lan", memory: 8192, memory_overallocate: 50, disk: 102400,
          disk_overallocate: 0, maintenance_mode: false, daemon_listen: 8080, allocated_resources: { memory: 10240, disk: 2048 } }],
      },
    }),
  });

  const jar = serverJar(tmp, "window-e2e");
  const [probe] = await callTool(tool, [{ cmd: "probe_ssh_host", args: { address: "127.0.0.1", port: sshPort } }], env);
  assert.ok(probe.ok, `the host key: ${probe.err}`);
  const replies = await callTool(tool, [
    { cmd: "save_ssh_host", args: { host: { id: "host-rw", name: "loopback", address: "127.0.0.1", port: sshPort,
      username: process.env.USER || "root", auth: "key", keyPath: join(tmp, "client"), fingerprint: probe.ok.fingerprint, root: remoteRoot }, secret: null } },
    { cmd: "save_panel_host", args: { host: { id: "p1", name: "연습 패널", url: fake.url, role: "admin", hidden: [] }, key: "acct-key", appKey: "app-key" } },
    { cmd: "sync_panel_servers", args: {} },
    { cmd: "create_instance_from_jar", args: { jarPath: jar } },
  ], env);
  assert.deepEqual(replies.map((r) => r.err ?? "ok"), ["ok", "ok", "ok", "ok"]);
}

/**
 * The sheet's picture against its approved one, its regions drawn and not
 * blank, and axe's serious and critical findings inside it.
 */
async function look(name, regions, { scope, hide = [] }) {
  await session.run(`
    let style = document.getElementById("rw-hide");
    if (!style) { style = document.createElement("style"); style.id = "rw-hide"; document.head.append(style); }
    style.textContent = arguments[0].join(", ") + " { visibility: hidden !important; } * { caret-color: transparent !important; }"
      + " *, *::before, *::after { animation: none !important; transition: none !important; }";
    document.activeElement?.blur?.();`, [...VOLATILE, ...hide]);
  await sleep(300);
  const png = await session.screenshot();
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(join(artifacts, `${name}.png`), png);
  const { width, height, data } = PNG.sync.read(png);
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0, o = 0; i < data.length; i += 4, o += 3) data.copy(rgb, o, i, i + 3);
  const ratio = await session.run("return window.devicePixelRatio;");
  for (const [what, selector] of Object.entries(regions)) {
    const box = await session.run("const r = document.querySelector(arguments[0])?.getBoundingClientRect(); return r && { x: r.x, y: r.y, width: r.width, height: r.height };", selector);
    assert.ok(box && box.width > 0 && box.height > 0, `${name}: the ${what} (${selector}) is drawn`);
    const x = Math.max(0, Math.floor(box.x * ratio));
    const y = Math.max(0, Math.floor(box.y * ratio));
    const part = crop({ width, height, rgb }, { x, y, width: Math.min(width - x, Math.ceil(box.width * ratio)), height: Math.min(height - y, Math.ceil(box.height * ratio)) });
    const content = pictureContent(part);
    assert.ok(content.colours >= 16 && content.otherShare >= 0.01, `${name}: the ${what} looks blank: ${JSON.stringify(content)}`);
  }
  const share = differingShare(png, name, approvedDir, artifacts);
  assert.ok(share <= ALLOWED_SHARE, `${name}: ${(share * 100).toFixed(2)} % of the pixels differ from the approved picture`);

  const violations = await session.runAsync(`
    const done = arguments[arguments.length - 1];
    axe.run(document.querySelector(arguments[0]), { resultTypes: ["violations"] })
      .then((r) => done(r.violations.filter((v) => v.impact === "serious" || v.impact === "critical")
        .map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.slice(0, 4).map((n) => n.target.join(" ")) }))))
      .catch((e) => done({ failed: String(e) }));`, scope);
  findings.push({ name, violations });
  assert.deepEqual(violations, [], `${name}: axe finds serious or critical violations`);
}

describe("the real window driven through WebKitWebDriver", { skip: ready ? false : "needs the built program, WebKitWebDriver, sshd, python3 and axe-core", concurrency: false }, () => {
  before(async () => {
    tmp = mkdtempSync(join(tmpdir(), "ov-real-window-"));
    rmSync(artifacts, { recursive: true, force: true });
    mkdirSync(artifacts, { recursive: true });
    mkdirSync(join(tmp, "bin"));
    mkdirSync(join(tmp, "fb"));
    symlinkSync(fakeAgent, join(tmp, "bin", "claude"));
    env = hostEnv(tmp, { PATH: `${join(tmp, "bin")}:/usr/local/bin:/usr/bin:/bin`, NO_AT_BRIDGE: "1" });
    delete env.DISPLAY;
    await seed();
    xvfb = await startXvfb(join(tmp, "fb"));
    ({ driver, session } = await openWindow(env, xvfb.display, join(artifacts, "driver.log")));
    await session.call("POST", "/window/rect", { width: 1440, height: 900 }).catch(() => {});
    await session.waitFor('[data-ready="home"]', "the home screen");
    await session.run(`window.__rwErrors = [];
      addEventListener("error", (e) => window.__rwErrors.push(String(e.message)));
      addEventListener("unhandledrejection", (e) => window.__rwErrors.push(String(e.reason)));`);
    await session.run(readFileSync(axePath, "utf8") + "\nreturn typeof axe;");
  });

  after(async () => {
    const errors = session ? await session.run("return window.__rwErrors ?? [];").catch(() => []) : [];
    writeFileSync(join(artifacts, "axe.json"), JSON.stringify(findings, null, 2));
    await session?.close();
    driver?.stop();
    await xvfb?.stop();
    sshd?.stop();
    panel?.kill("SIGTERM");
    if (tmp) for (const group of leftoverServers(tmp)) process.kill(-group, "SIGKILL");
    if (tmp) rmSync(tmp, { recursive: true, force: true });
    assert.deepEqual(errors, []);
  });

  test("the window is the app's page, and it knows it is driven", async () => {
    const url = await session.call("GET", "/url");
    assert.match(url, /^ostrivelkane:\/\/app\//);
    assert.equal(await session.run("return navigator.webdriver;"), true);
    assert.equal(await session.run("return typeof window.ovBridge?.invoke;"), "function");
  });

  test("a web address the page opens goes to the desktop's browser, and the window stays on the app", async () => {
    // the desktop's browser for https: a script that notes the address it is handed
    const opened = join(tmp, "opened-address");
    const browserScript = join(tmp, "bin", "test-browser");
    writeFileSync(browserScript, `#!/bin/sh\nprintf %s "$1" > '${opened}'\n`, { mode: 0o755 });
    mkdirSync(join(env.XDG_DATA_HOME, "applications"), { recursive: true });
    writeFileSync(join(env.XDG_DATA_HOME, "applications", "ov-test-browser.desktop"),
      `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${browserScript} %u\nMimeType=x-scheme-handler/https;\n`);
    mkdirSync(env.XDG_CONFIG_HOME, { recursive: true });
    writeFileSync(join(env.XDG_CONFIG_HOME, "mimeapps.list"), "[Default Applications]\nx-scheme-handler/https=ov-test-browser.desktop\n");

    const before = await session.call("GET", "/url");
    await session.run(`const b = document.createElement("button"); b.id = "rw-out"; b.textContent = "out";
      b.style = "position:fixed;left:8px;top:8px;z-index:99999";
      b.onclick = () => { window.open("file:///etc/passwd", "_blank", "noopener"); window.open("https://modrinth.com/plugin/x", "_blank", "noopener,noreferrer"); };
      document.body.append(b);`);
    await session.click("//*[@id='rw-out']");
    await waitFor("the browser's address", () => existsSync(opened) && readFileSync(opened, "utf8") === "https://modrinth.com/plugin/x", { timeout: 15_000 });
    assert.equal(await session.call("GET", "/url"), before);
    await session.run(`document.getElementById("rw-out").remove();`);
  });

  test("the session manager lists the SSH host and the panel", async () => {
    await session.click(button("세션 관리", "//*[contains(@class,'place-actions')]"));
    await session.waitFor(".session-manager [data-host]", "the SSH host's card");
    await look("real-window-sessions", { dialog: ".session-manager" },
      { scope: ".session-manager", hide: [".session-card-head small", ".root-path"] });
    await session.click(button("Fenwarobisk", "//*[contains(@class,'session-manager')]"));
    await session.waitFor(".session-manager [data-panel]", "the panel's card");
    await session.press(ESCAPE);
  });

  test("the import sheet's SSH panel lists the host's folders", async () => {
    await home();
    await session.click(button("서버 가져오기", "//main", true));
    await session.click(button("SSH로 가져오기", "//*[contains(@class,'modal-import')]", true));
    // the panel opens at the login's home, where the servers' folder is
    await session.click(button("drovank", "//*[contains(@class,'ssh-import')]", true));
    await session.waitFor(".ssh-import .picker-row.is-server", "the server folder on the host");
    await look("real-window-ssh-import", { sheet: ".modal-import", folders: ".ssh-import-list" },
      { scope: ".modal-import", hide: [".ssh-import-path", ".ssh-import-head select"] });
    await session.press(ESCAPE);
  });

  test("SFTP shows this computer beside the SSH host", async () => {
    const local = join(tmp, "outbox");
    mkdirSync(local, { recursive: true });
    for (const name of ["a.txt", "b.txt", "notes.txt"]) writeFileSync(join(local, name), name);
    await home();
    await session.click(button("SFTP", "//nav"));
    await session.waitFor('[data-pane="right"]', "the two panes");
    await typePath("left", local);
    await session.waitFor('[data-pane="left"] [data-row="a.txt"]', "the local folder");
    await typePath("right", join(tmp, "remote-home", "drovank"));
    await session.waitFor('[data-pane="right"] [data-row="survival"]', "the host's folder");
    await look("real-window-sftp", { panes: ".transfer-panes" },
      { scope: ".transfer-panes", hide: [".crumbs", ".row-time", ".job-line"] });
  });

  test("Fenwarobisk shows the panel's node", async () => {
    await session.click(button("Fenwarobisk", "//nav"));
    await session.waitFor('.panel-admin [data-node="1"] .meter', "the node's meter");
    await look("real-window-panel-admin", { head: ".panel-admin .topbar", node: ".node-block" },
      { scope: ".panel-admin", hide: [".host-line .mono"] });
  });

  test("the web panel sheet", async () => {
    await home();
    await session.click(button("웹 패널", "//nav"));
    await session.waitFor(".web-panel-sheet", "the web panel sheet");
    await look("real-window-web-panel", { sheet: ".web-panel-sheet" }, { scope: ".web-panel-sheet" });
    await session.press(ESCAPE);
  });

  test("the settings screen", async () => {
    await home();
    await session.click(button("설정", "//nav"));
    await session.waitFor(".settings-screen", "the settings screen");
    await look("real-window-settings", { sheet: ".settings-screen" }, { scope: ".settings-screen", hide: [".settings-screen .mono"] });
    await session.press(ESCAPE);
  });

  test("the agent's chat and terminal panes with the stand-in agent", async () => {
    await home();
    await session.click("//*[contains(@class,'rail-tile')]");
    await session.click(button("Claude"));
    await session.waitFor(".claude-bar", "the agent's chat");
    await waitFor("the chat to open", () => session.run("const box = document.querySelector('.tab-area textarea'); return !!box && !box.disabled;"), { timeout: 30_000 });
    await session.type("//*[contains(@class,'tab-area')]//textarea", `hello${ENTER}`);
    await waitFor("the agent's answer", () => session.run("return document.querySelector('.claude-msg.assistant')?.textContent.includes('echo: hello');"), { timeout: 30_000 });
    await look("real-window-agent-chat", { bar: ".claude-bar", answer: ".claude-msg.assistant" }, { scope: ".tab-area" });
    await session.click(button("터미널"));
    const rows = "return document.querySelector('.claude-term-box .xterm-rows')?.textContent ?? '';";
    await waitFor("the agent's first line", async () => (await session.run(rows)).includes("fake claude ready"), { timeout: 30_000 });
    // the stand-in echoes each line: a few of them give the terminal's picture something to hold
    await session.click("//*[contains(@class,'claude-term-box')]");
    const lines = ["which plugins are loaded on this server right now", "show me the last crash report with its cause",
      "how much memory did the server use during the last hour", "is the whitelist switched on for the survival world"];
    for (const line of lines) await session.press(...`${line}${ENTER}`);
    await waitFor("the echoed lines", async () => (await session.run(rows)).includes(`echo: ${lines.at(-1)}`), { timeout: 30_000 });
    await look("real-window-agent-terminal", { terminal: ".claude-term-box .xterm-screen" }, { scope: ".tab-area", hide: [".xterm-cursor"] });
    await session.click(button("대화"));
  });

  test("without the test variable the driver cannot take the window", async () => {
    const other = join(tmp, "undriven");
    const plain = await startedDriver({ ...hostEnv(other, { PATH: env.PATH, NO_AT_BRIDGE: "1" }), DISPLAY: xvfb.display }, join(artifacts, "driver-undriven.log"));
    try {
      // a window that allows no automation never answers the driver, which
      // then waits: a session that a driven window makes in a second or two
      // does not come within fifteen
      await assert.rejects(Session.create(plain.base, { "webkitgtk:browserOptions": { binary: program, args: [] } }, 15_000),
        /session not created|TimeoutError|aborted/);
    } finally {
      plain.stop();
    }
  });
});
