// The Claude tab in the window (headless Chromium with the window shim on one
// build/ostrivelkane-call), with a stand-in agent put on PATH as `claude`:
// first absent, then a chat with a permission question, then the terminal.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, symlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { CHROMIUM_FLAGS } from "./support/browser.mjs";
import { serverJar } from "./support/fake-java.mjs";
import { hostEnv, startHost } from "./support/host.mjs";
import { waitFor } from "./support/processes.mjs";
import { artifacts, chromiumPath, dist, tool } from "./support/paths.mjs";
import { endWindowRun, serveDist, windowPage } from "./support/window-shim.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const fakeAgent = join(here, "support", "fake-claude");
const ready = [tool, join(dist, "index.html"), chromiumPath, "/usr/bin/python3"].every((f) => existsSync(f));

let tmp;
let host;
let web;
let browser;
let page;
const calls = [];
const pageErrors = [];
// the host's events go to every page open on it
const toPages = [];

const callsOf = (command) => calls.filter((c) => c.command === command);

describe("the Claude tab with a stand-in agent", { skip: ready ? false : "needs the built program, the front end, python3 and Chromium", concurrency: false }, () => {
  before(async () => {
    tmp = mkdtempSync(join(tmpdir(), "ov-agents-e2e-"));
    mkdirSync(artifacts, { recursive: true });
    mkdirSync(join(tmp, "bin"), { recursive: true });
    // the agent is looked up on PATH at each call: it appears once linked here
    const env = hostEnv(tmp, { PATH: `${join(tmp, "bin")}:/usr/local/bin:/usr/bin:/bin` });
    host = startHost(tool, env, join(tmp, "host.log"), (name, payload) => toPages.forEach((to) => to(name, payload)));
    await host.call("create_instance_from_jar", { jarPath: serverJar(tmp, "agent-e2e") });

    web = await serveDist(dist);
    browser = await chromium.launch({ executablePath: chromiumPath, args: CHROMIUM_FLAGS });
    let deliver;
    ({ page, deliver } = await windowPage(browser, web, host, { onCall: (command, args) => calls.push({ command, args }), pageErrors }));
    toPages.push(deliver);
    await page.locator(".rail-tile").first().click();
  });

  after(async () => {
    await endWindowRun({ browser, web, host, tmp });
    assert.deepEqual(pageErrors, []);
  });

  test("without the agent the tab says so and offers its installer", async () => {
    await page.getByRole("tab", { name: "Claude" }).click();
    await page.getByText("Claude Code가 이 컴퓨터에 없어요").waitFor();
    // this desktop's installer: the publisher's script piped into bash, typed in a terminal
    assert.equal(await page.locator(".claude-install").innerText(), "curl -fsSL https://claude.ai/install.sh | bash");
    await page.getByText("터미널을 열고 아래 한 줄을 붙여 넣어 설치한 뒤, 처음 한 번 claude를 실행해 로그인해주세요. 그다음 이 칸을 다시 열면 돼요.", { exact: true }).waitFor();
    await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: page.url() });
    await page.getByRole("button", { name: "복사" }).click();
    await page.getByRole("button", { name: "복사했어요" }).waitFor();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "curl -fsSL https://claude.ai/install.sh | bash");
    assert.equal(await page.locator(".claude-bar").count(), 0);
    await page.screenshot({ path: join(artifacts, "claude-missing.png") });
  });

  test("a chat: the echoed message, a permission question answered allow", async () => {
    symlinkSync(fakeAgent, join(tmp, "bin", "claude"));
    await page.getByRole("tab", { name: "개요" }).click();
    await page.getByRole("tab", { name: "Claude" }).click();
    const box = page.getByRole("textbox", { name: "Claude에게 보낼 말" });
    await waitFor("the chat to open", async () => await box.isEnabled());
    await page.getByText("서버 1 에이전트에게 말을 걸어보세요").waitFor();

    await box.fill("hello");
    await box.press("Enter");
    const answer = page.locator(".claude-msg.assistant").last();
    await answer.getByText("echo").waitFor();
    assert.equal((await answer.innerText()).trim(), "echo: hello");
    assert.equal(await answer.locator("strong").innerText(), "echo");

    await box.fill("perm");
    await box.press("Enter");
    const question = page.getByRole("group", { name: "Bash를 써도 될까요?" });
    await question.waitFor();
    assert.match(await question.innerText(), /ls -la/);
    await page.screenshot({ path: join(artifacts, "claude-question.png") });
    await question.getByRole("button", { name: "허용", exact: true }).click();
    await page.getByText("Bash · 허용했어요").waitFor();
    const sent = callsOf("claude_chat_answer").at(-1)?.args;
    assert.equal(sent.requestId, "r1");
    assert.equal(sent.allow, true);
    assert.deepEqual(JSON.parse(sent.input), { command: "ls -la" });
    assert.equal(sent.permissions, null);
    await page.locator(".claude-msg.assistant").getByText("answered: allow").waitFor();
  });

  test("the terminal: the agent's output, and a dropped path with a space typed quoted", async () => {
    await page.getByRole("radio", { name: "터미널" }).click();
    const rows = page.locator(".claude-term-box .xterm-rows");
    await rows.getByText("fake claude ready").waitFor();
    calls.length = 0;
    await page.evaluate(() => window.__ovEvent("drag-drop", { paths: ["/srv/my world/notes.txt", "/srv/plain.txt"], position: { x: 5, y: 5 } }));
    await waitFor("the typed paths", () => callsOf("claude_write").map((c) => c.args.data).join("") === '"/srv/my world/notes.txt" /srv/plain.txt ');
    await page.keyboard.press("Enter");
    await rows.getByText('echo: "/srv/my world/notes.txt" /srv/plain.txt').waitFor();
    await page.screenshot({ path: join(artifacts, "claude-terminal.png") });
    await page.getByRole("radio", { name: "대화" }).click();
  });

  test("the terminal's grid fills the box less its padding and the 14-pixel scroll bar", async () => {
    await page.getByRole("radio", { name: "터미널" }).click();
    await page.locator(".claude-term-box .xterm-rows").getByText("fake claude ready").waitFor();
    await page.setViewportSize({ width: 1100, height: 700 });
    const sizes = () => [...callsOf("claude_open"), ...callsOf("claude_resize")].map((c) => c.args);
    await waitFor("the size sent after the window changed", () => sizes().length > 0);
    // the last size sent is the most that fits in the room the box offers
    await waitFor("the grid to settle", async () => {
      const { cols, rows } = sizes().at(-1);
      const m = await page.evaluate(() => {
        const box = document.querySelector(".claude-term-box");
        const style = getComputedStyle(box);
        const pad = Object.fromEntries(["top", "right", "bottom", "left"].map((side) => [side, parseFloat(style.getPropertyValue(`padding-${side}`))]));
        const outer = box.getBoundingClientRect();
        const screen = document.querySelector(".claude-term-box .xterm-screen").getBoundingClientRect();
        return { pad, room: { right: outer.right - pad.right, bottom: outer.bottom - pad.bottom, width: box.clientWidth - pad.left - pad.right, height: box.clientHeight - pad.top - pad.bottom }, screen: screen.toJSON() };
      });
      const cell = { width: m.screen.width / cols, height: m.screen.height / rows };
      const most = (room, size) => Math.floor((room + 0.5) / size);
      return m.pad.top > 0 && m.pad.left > 0 && m.pad.bottom > 0 &&
        cols === most(m.room.width - 14, cell.width) && rows === most(m.room.height, cell.height) &&
        m.screen.right + 14 <= m.room.right + 0.5 && m.screen.bottom <= m.room.bottom + 0.5;
    });
    await page.setViewportSize({ width: 1440, height: 900 });
    await page.locator(".claude-term-box textarea").focus();
    await page.keyboard.type("before");
    await page.keyboard.press("Enter");
    await page.locator(".claude-term-box .xterm-rows").getByText("echo: before").waitFor();
  });

  test("the terminal shown again: the kept output once, then what comes after it", async () => {
    // the session outlives the tab (a chat would end it: one session per server)
    await page.getByRole("tab", { name: "개요" }).click();
    calls.length = 0;
    await page.getByRole("tab", { name: "Claude" }).click();
    const rows = page.locator(".claude-term-box .xterm-rows");
    await rows.getByText("fake claude ready").waitFor();
    await waitFor("the backlog asked for", () => callsOf("claude_backlog").length === 1);
    assert.equal(callsOf("claude_open").length, 0);
    await page.locator(".claude-term-box textarea").focus();
    await page.keyboard.type("again");
    await page.keyboard.press("Enter");
    await rows.getByText("echo: again").waitFor();
    const text = await rows.innerText();
    assert.equal(text.split("fake claude ready").length - 1, 1);
    assert.equal(text.split("echo: again").length - 1, 1);
    assert.equal(text.split("echo: before").length - 1, 1);
    assert.ok(text.indexOf("echo: before") < text.indexOf("echo: again"));
    await page.getByRole("radio", { name: "대화" }).click();
  });

  test("a terminal that is a fresh page's first code text draws its rows in the grid's face", async () => {
    // The page loads the grid's face only when text first asks for it; a
    // widget measuring before it came kept the fallback's measures, which
    // where the fallback is proportional gave each word a spacing element of
    // its own, and every row a wider cell than its letters.
    const fresh = await windowPage(browser, web, host, { pageErrors });
    toPages.push(fresh.deliver);
    try {
      await fresh.page.evaluate(() => localStorage.setItem("drovank-claude-mode", "terminal"));
      await fresh.page.locator(".rail-tile").first().click();
      await fresh.page.getByRole("tab", { name: "Claude" }).click();
      await fresh.page.locator(".claude-term-box .xterm-rows").getByText("fake claude ready").waitFor();
      // spans of plain letters with a spacing of their own
      const spaced = await fresh.page.evaluate(() =>
        [...document.querySelectorAll(".claude-term-box .xterm-rows span")].filter((s) => s.style.letterSpacing).map((s) => s.textContent));
      assert.deepEqual(spaced, []);
    } finally {
      toPages.pop();
      await fresh.context.close();
    }
  });
});
