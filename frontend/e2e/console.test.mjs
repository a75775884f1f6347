// The console's RCON mode in the window (headless Chromium with the window
// shim on build/ostrivelkane-call): a server that runs without the app (the
// fake server, started by the test) takes commands over RCON once the palette
// opened its console, and the replies stand in the console under the command.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { chromium } from "playwright-core";
import { CHROMIUM_FLAGS } from "./support/browser.mjs";
import { serverJar } from "./support/fake-java.mjs";
import { hostEnv, startHost } from "./support/host.mjs";
import { freePort, waitFor } from "./support/processes.mjs";
import { artifacts, chromiumPath, dist, fakeJava, tool } from "./support/paths.mjs";
import { serveDist, windowPage } from "./support/window-shim.mjs";

const ready = [tool, fakeJava, join(dist, "index.html"), chromiumPath].every((f) => existsSync(f));

let tmp;
let host;
let web;
let browser;
let page;
let outside;
let server;
const calls = [];
const pageErrors = [];

describe("the console over RCON", { skip: ready ? false : "needs the built program, the fake server, the front end and Chromium", concurrency: false }, () => {
  before(async () => {
    tmp = mkdtempSync(join(tmpdir(), "ov-console-e2e-"));
    mkdirSync(artifacts, { recursive: true });
    host = startHost(tool, hostEnv(tmp), join(tmp, "host.log"));
    server = await host.call("create_instance_from_jar", { jarPath: serverJar(tmp, "rcon-e2e") });
    await host.call("rename_instance", { input: { id: server.id, name: "바깥 서버" } });
    const port = await freePort();
    writeFileSync(join(server.path, "server.properties"), `enable-rcon=true\nrcon.port=${port}\nrcon.password=e2e-rcon\n`);
    writeFileSync(join(server.path, "fake-scenario.txt"), "rcon\ndone\nlifetime 300\n");
    // started by hand, as a server the app did not start
    outside = spawn(fakeJava, ["-Xmx1G", "nogui"], { cwd: server.path, stdio: "ignore", detached: true });
    await waitFor("the outside server's RCON", () => existsSync(join(server.path, "logs", "latest.log")));

    web = await serveDist(dist);
    browser = await chromium.launch({ executablePath: chromiumPath, args: CHROMIUM_FLAGS });
    ({ page } = await windowPage(browser, web, host, { onCall: (command, args) => calls.push({ command, args }), pageErrors }));
  });

  after(async () => {
    await browser?.close();
    web?.close();
    await host?.stop();
    try {
      process.kill(-outside.pid, "SIGKILL");
    } catch {
      // already gone
    }
    if (tmp) rmSync(tmp, { recursive: true, force: true });
    assert.deepEqual(pageErrors, []);
  });

  const sent = (command) => calls.filter((c) => c.command === command).map((c) => c.args);

  test("the palette's console asks RCON; commands and their replies stand in the console, a failure keeps the text", async () => {
    await page.keyboard.press("Control+k");
    const palette = page.locator(".palette");
    await palette.locator("input").fill("바깥 서버 콘솔");
    await palette.getByRole("option", { name: /바깥 서버 콘솔/ }).click();
    await waitFor("the RCON status", () => sent("get_rcon_status").length === 1);
    assert.deepEqual(sent("get_rcon_status"), [{ id: server.id }]);

    const field = page.locator(".console-input input");
    await waitFor("the field open to RCON", async () => await field.isEnabled());
    assert.equal(await page.locator(".view-header .status-badge").innerText(), "정지됨");
    await field.fill("/lines 2");
    await field.press("Enter");
    const output = page.locator(".console-output");
    await output.getByText("Line 2 of 2").waitFor();
    assert.equal(await field.inputValue(), "");
    const shown = await output.evaluate((box) =>
      [...box.querySelectorAll(".console-cmd.mine code, .console-line")].map((row) => row.textContent.trim()).filter((t) => /lines|Line \d/.test(t)));
    assert.deepEqual(shown.slice(-3), ["/lines 2", "Line 1 of 2", "Line 2 of 2"]);
    assert.deepEqual(sent("send_rcon_command"), [{ id: server.id, command: "lines 2" }]);
    assert.deepEqual(sent("send_console_command"), []);
    await page.screenshot({ path: join(artifacts, "console-rcon.png") });

    // the server goes away: the send fails, the command stays in the field
    process.kill(-outside.pid, "SIGKILL");
    await field.fill("list");
    await field.press("Enter");
    await page.locator('.notice-stack [role="alert"]').waitFor();
    assert.equal(await field.inputValue(), "list");
  });
});
