// A change made elsewhere shows on the tab that is open: an agent's make_folder,
// create_backup and set_properties through the MCP endpoint, and the server's
// files changed by hand, reach the Files, Backups and 서버 설정 tabs within
// their poll; a settings form saved after another's change writes only what
// the user changed, and says that the file changed. The window is headless
// Chromium with the window shim on one build/ostrivelkane-call, whose MCP
// endpoint the stand-in agent's token opens; a browser on the web panel looks
// at and changes the same server.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { CHROMIUM_FLAGS, signInHere } from "./support/browser.mjs";
import { fakeJavaServer } from "./support/fake-java.mjs";
import { hostEnv, startHost, webPanelOn } from "./support/host.mjs";
import { freePort, waitFor } from "./support/processes.mjs";
import { chromiumPath, dist, fakeJava, tool } from "./support/paths.mjs";
import { endWindowRun, serveDist, windowPage } from "./support/window-shim.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const ready = [tool, fakeJava, join(dist, "index.html"), chromiumPath, "/usr/bin/python3"].every((f) => existsSync(f));
// a tab's poll is 3 s; what it shows comes within that and the listing's answer
const WITHIN_POLL = 6000;

let tmp;
let host;
let web;
let browser;
let page;
let browserSide;
let webPort;
let server;
let mcpPort;
let token;
const pageErrors = [];
const OWNER = { name: "owner", password: "owner-password-1" };

/** One tool call of the agent's, as its MCP client sends it. */
async function agent(name, args) {
  const reply = await fetch(`http://127.0.0.1:${mcpPort}/mcp?server=${server.id}`, {
    method: "POST",
    headers: { authorization: `Bearer ${token}`, "content-type": "application/json", accept: "application/json, text/event-stream" },
    body: JSON.stringify({ jsonrpc: "2.0", id: 1, method: "tools/call", params: { name, arguments: args } }),
  });
  assert.equal(reply.status, 200);
  const body = await reply.json();
  assert.equal(body.result?.isError ?? false, false, JSON.stringify(body));
  return body.result;
}

const tab = (name) => page.locator(".sidebar .tab-list").getByRole("tab", { name });
const area = () => page.locator(".tab-area");
const properties = () => join(server.path, "server.properties");

describe("what changes elsewhere shows on the open tab", { skip: ready ? false : "needs the built program, the front end, python3 and Chromium", concurrency: false }, () => {
  before(async () => {
    tmp = mkdtempSync(join(tmpdir(), "ov-elsewhere-e2e-"));
    mkdirSync(join(tmp, "bin"), { recursive: true });
    symlinkSync(join(here, "support", "fake-claude"), join(tmp, "bin", "claude"));
    mcpPort = await freePort();
    const env = hostEnv(tmp, { PATH: `${join(tmp, "bin")}:/usr/local/bin:/usr/bin:/bin`, OSTRIVELKANE_CALL_MCP_PORT: String(mcpPort) });
    let toPage = () => {};
    host = startHost(tool, env, join(tmp, "host.log"), (name, payload) => toPage(name, payload));
    server = await fakeJavaServer(host, tmp, "elsewhere");
    writeFileSync(properties(), `motd=first\nrcon.port=25575\nmax-players=20\nserver-port=${await freePort()}\n`);
    // the agent's session opens the endpoint and hands the agent its token
    await host.call("claude_open", { server: server.id, fresh: true, cols: 80, rows: 24 });
    // named after the id with each other character as "_"
    const config = JSON.parse(readFileSync(join(tmp, "data", "com.ostrivelkane.desktop", `claude-mcp-${server.id.replace(/[^A-Za-z0-9]/g, "_")}.json`), "utf8"));
    token = config.mcpServers.drovank.headers.Authorization.slice("Bearer ".length);

    web = await serveDist(dist);
    browser = await chromium.launch({ executablePath: chromiumPath, args: CHROMIUM_FLAGS });
    ({ page, deliver: toPage } = await windowPage(browser, web, host, { pageErrors }));
    await page.locator(".rail-tile").first().click();
    await page.locator(".view-header h1", { hasText: server.name }).waitFor();

    // a browser on the web panel, which looks at and changes the same server
    await host.call("save_web_account", { name: OWNER.name, password: OWNER.password, role: "관리자", servers: [] });
    webPort = await webPanelOn(host);
    browserSide = await (await browser.newContext({ viewport: { width: 1440, height: 900 } })).newPage();
    browserSide.on("pageerror", (error) => pageErrors.push(`browser: ${error.message}`));
    await browserSide.goto(`http://127.0.0.1:${webPort}/`);
    await signInHere(browserSide, OWNER);
  });

  after(async () => {
    await endWindowRun({ browser, web, host, tmp });
    assert.deepEqual(pageErrors, []);
  });

  test("Files: a folder the agent makes and one made by hand show in the open folder", async () => {
    await tab("파일").click();
    await area().getByText("server.properties", { exact: true }).waitFor();
    await agent("make_folder", { path: "from-agent" });
    await area().getByText("from-agent", { exact: true }).waitFor({ timeout: WITHIN_POLL });
    mkdirSync(join(server.path, "by-hand"));
    await area().getByText("by-hand", { exact: true }).waitFor({ timeout: WITHIN_POLL });

    // the editor never writes a file changed since it was read over that change
    writeFileSync(join(server.path, "notes.txt"), "as read\n");
    await area().getByText("notes.txt", { exact: true }).waitFor({ timeout: WITHIN_POLL });
    await area().getByText("notes.txt", { exact: true }).click();
    await page.locator(".cm-content").click();
    await page.keyboard.type("mine ");
    writeFileSync(join(server.path, "notes.txt"), "changed by hand\n");
    await area().getByRole("button", { name: /^저장/ }).click();
    const dialog = page.locator(".dialog");
    await dialog.getByText(/notes\.txt[이가] 다른 곳에서 바뀌었어요/).waitFor();
    assert.equal(readFileSync(join(server.path, "notes.txt"), "utf8"), "changed by hand\n");
    await dialog.getByRole("button", { name: "새로 읽기" }).click();
    await waitFor("the file as it is now in the editor", async () => (await page.locator(".cm-content").textContent()) === "changed by hand");
  });

  test("Backups: a backup the agent makes shows on the open tab", async () => {
    await tab("백업").click();
    await area().getByText("아직 백업이 없어요", { exact: false }).waitFor();
    await agent("create_backup", { note: "에이전트가 한 백업" });
    await area().locator(".backup-row", { hasText: "에이전트가 한 백업" }).waitFor({ timeout: WITHIN_POLL });
  });

  test("서버 설정: the agent's motd and one edited by hand show; saved over them, the form writes only what the user changed", async () => {
    await tab("서버 설정").click();
    const motd = area().locator('.prop-row[data-key="motd"] input');
    const rcon = area().locator('.prop-row[data-key="rcon.port"] input');
    await motd.waitFor();
    assert.equal(await motd.inputValue(), "first");

    await agent("set_properties", { values: { motd: "the agent's" } });
    await waitFor("the agent's motd on the open tab", async () => (await motd.inputValue()) === "the agent's", { timeout: WITHIN_POLL });
    writeFileSync(properties(), readFileSync(properties(), "utf8").replace("motd=the agent's", "motd=by hand"));
    await waitFor("the motd edited by hand", async () => (await motd.inputValue()) === "by hand", { timeout: WITHIN_POLL });

    // the user types only the RCON port; the agent changes the motd meanwhile
    await rcon.fill("25580");
    await agent("set_properties", { values: { motd: "the agent's again" } });
    await waitFor("the agent's new motd beside the user's port", async () => (await motd.inputValue()) === "the agent's again", { timeout: WITHIN_POLL });
    assert.equal(await rcon.inputValue(), "25580");
    // the form says so, with the file's name and its particle settled
    await area().getByText(/server\.properties[이가] 다른 곳에서 바뀌어서 다시 읽었어요\. 고친 항목은 그대로 두었고, 저장하면 고친 것만 써요\.$/).waitFor();
    await area().getByRole("button", { name: "저장" }).click();
    await page.locator(".notice-stack").getByText("설정을 저장했어요!").waitFor();
    const saved = readFileSync(properties(), "utf8");
    assert.match(saved, /^motd=the agent's again$/m);
    assert.match(saved, /^rcon\.port=25580$/m);

    // a change the tab had no poll to see before the save is kept too
    await area().locator('.prop-row[data-key="max-players"] input').fill("30");
    await agent("set_properties", { values: { motd: "just before the save" } });
    await area().getByRole("button", { name: "저장" }).click();
    await waitFor("the save", () => /^max-players=30$/m.test(readFileSync(properties(), "utf8")));
    const last = readFileSync(properties(), "utf8");
    assert.match(last, /^motd=just before the save$/m);
    assert.match(last, /^rcon\.port=25580$/m);
  });

  test("a browser's open tab follows what the agent changes, and what the browser saves shows on the window's open tab", async () => {
    const open = async (tabId) => {
      await browserSide.locator(`.server-card[data-server-id="${server.id}"] .card-open`).click();
      await browserSide.locator(`.sidebar .tab-list [data-tab="${tabId}"]`).click();
      await browserSide.locator(`.sidebar .tab-list [data-tab="${tabId}"][aria-selected="true"]`).waitFor();
    };
    await open("backups");
    const rows = browserSide.locator(".tab-area .backup-row");
    await rows.first().waitFor();
    await agent("create_backup", { note: "브라우저가 보는 동안 한 백업" });
    await rows.filter({ hasText: "브라우저가 보는 동안 한 백업" }).waitFor({ timeout: WITHIN_POLL });

    // the window's 서버 설정 stays open while the browser saves the motd
    await tab("서버 설정").click();
    const shown = area().locator('.prop-row[data-key="motd"] input');
    await shown.waitFor();
    await browserSide.locator(`.sidebar .tab-list [data-tab="properties"]`).click();
    const typed = browserSide.locator('.tab-area .prop-row[data-key="motd"] input');
    await typed.waitFor();
    await typed.fill("from the browser");
    await browserSide.locator(".tab-area").getByRole("button", { name: "저장" }).click();
    await browserSide.locator(".notice-stack").getByText("설정을 저장했어요!").waitFor();
    await waitFor("the browser's motd on the window's open tab", async () => (await shown.inputValue()) === "from the browser", { timeout: WITHIN_POLL });
  });
});
