// What a screen shows is what is, once and now, in the window (the window
// shim on build/ostrivelkane-call) and in a browser (the same program's web
// panel), against a running stand-in server whose latest.log holds error and
// warning lines: the logs tab shows each line once and counts the file's
// errors and warnings; a tab whose first answer is held back says it is
// loading, never that it has nothing; a sidebar screen whose code is held
// back shows a loading sign at once; the monitor's figures and its charts'
// heads name the same reading as it changes, and its charts one span; at
// 390 px every Java row says whose process it is.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { chromium } from "playwright-core";
import { CHROMIUM_FLAGS, signInHere } from "./support/browser.mjs";
import { fakeJavaServer, startOnFreePort } from "./support/fake-java.mjs";
import { hostEnv, startHost, webPanelOn } from "./support/host.mjs";
import { waitFor } from "./support/processes.mjs";
import { artifacts, chromiumPath, dist, fakeJava, tool } from "./support/paths.mjs";
import { endWindowRun, serveDist, windowPage } from "./support/window-shim.mjs";

const ready = [tool, fakeJava, join(dist, "index.html"), chromiumPath].every((f) => existsSync(f));
const OWNER = { name: "owner", password: "owner-password-1" };
const NAME = "Lines";
const SCENARIO = [
  "boot",
  "warn Can't keep up! Is the server overloaded? Running 2000ms or 40 ticks behind",
  "info Preparing spawn area: 83%",
  "error Exception in server tick loop",
  "warn Ambiguity between arguments [teleport, targets, location]",
  "done",
  // a CPU figure that moves while the monitor is read
  "spin 200",
  "lifetime 280",
];

let tmp;
let host;
let web;
let browser;
let windowSide;
let browserSide;
let server;
let logFile;
// commands whose answers the window's calls wait for, until the test lets them go
const holding = new Map();
// answers the window's calls get in place of the program's
const answering = new Map();

/** Holds the window's calls of `command` back; the function lets them go. */
function holdInTheWindow(command) {
  let release;
  holding.set(command, new Promise((done) => (release = done)));
  return () => {
    holding.delete(command);
    release();
  };
}

/** Holds the browser's web API calls of `command` back; the function lets them go. */
async function holdInTheBrowser(page, command) {
  const held = [];
  let holdingNow = true;
  await page.route(`**/api/${command}`, (route) => (holdingNow ? void held.push(route) : route.continue()));
  return async () => {
    holdingNow = false;
    for (const route of held) await route.continue();
    await page.unroute(`**/api/${command}`);
  };
}

const fileLines = () => readFileSync(logFile, "utf8").split("\n").filter(Boolean);

async function home(page) {
  const back = page.locator(".sidebar .server-block .nav-item").first();
  if (await back.isVisible().catch(() => false)) await back.click();
  else await page.locator(".sidebar .nav-item:has(.lucide-layout-grid)").click();
  await page.locator(".home").waitFor();
}

async function openServer(page, tab) {
  await home(page);
  await page.locator(`.server-card[data-server-id="${server.id}"] .card-open`).click();
  await page.locator(`.sidebar .tab-list [data-tab="${tab}"]`).click();
  await page.locator(`.sidebar .tab-list [data-tab="${tab}"][aria-selected="true"]`).waitFor();
}

/** The workspace's text on each frame while `act` runs, as [ms, text] where it changed. */
async function framesDuring(page, act) {
  await page.evaluate(() => {
    const seen = [];
    const t0 = performance.now();
    window.__frames = { seen, stop: false };
    const step = () => {
      const text = (document.querySelector(".workspace")?.innerText ?? "").trim();
      if (seen.length === 0 || seen[seen.length - 1][1] !== text) seen.push([Math.round(performance.now() - t0), text]);
      if (!window.__frames.stop) requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });
  await act();
  return page.evaluate(() => {
    window.__frames.stop = true;
    return window.__frames.seen;
  });
}

/** The longest stretch, in ms, in which the workspace showed no text at all. */
function longestEmpty(frames, end) {
  let longest = 0;
  frames.forEach(([at, text], i) => {
    const next = i + 1 < frames.length ? frames[i + 1][0] : end;
    if (!text) longest = Math.max(longest, next - at);
  });
  return longest;
}

describe("what a screen shows is what is, once and now", { skip: ready ? false : "needs the built program, the front end and Chromium", concurrency: false }, () => {
  before(async () => {
    tmp = mkdtempSync(join(tmpdir(), "ov-shown-e2e-"));
    host = startHost(tool, hostEnv(tmp), join(tmp, "host.log"), () => {}, { parallel: true });
    server = await fakeJavaServer(host, tmp, "lines");
    await host.call("rename_instance", { input: { id: server.id, name: NAME } });
    writeFileSync(join(server.path, "fake-scenario.txt"), `${SCENARIO.join("\n")}\n`);
    logFile = join(server.path, "logs", "latest.log");
    await host.call("save_web_account", { name: OWNER.name, password: OWNER.password, role: "관리자", servers: [] });
    const webPort = await webPanelOn(host);
    await startOnFreePort(host, server);
    await waitFor("the server's start lines in latest.log", () => existsSync(logFile) && readFileSync(logFile, "utf8").includes("Done ("), { timeout: 60_000 });
    await waitFor("the server ready", async () => (await host.call("list_instances")).find((s) => s.id === server.id)?.ready, { timeout: 60_000 });

    web = await serveDist(dist);
    browser = await chromium.launch({ executablePath: chromiumPath, args: CHROMIUM_FLAGS });
    const caller = {
      async call(command, args) {
        await holding.get(command);
        if (answering.has(command)) return answering.get(command)(await host.call(command, args));
        return host.call(command, args);
      },
    };
    ({ page: windowSide } = await windowPage(browser, web, caller));
    browserSide = await (await browser.newContext({ viewport: { width: 1440, height: 900 } })).newPage();
    await browserSide.goto(`http://127.0.0.1:${webPort}/`);
    await signInHere(browserSide, OWNER);
  });

  after(() => endWindowRun({ browser, web, host, tmp }));

  test("the log search answers each line of latest.log once, from the file, on both roads", async () => {
    const lines = fileLines();
    assert.ok(lines.some((l) => l.includes("/ERROR]")) && lines.some((l) => l.includes("/WARN]")));
    const args = { id: server.id, query: "", level: "전체", fileName: "latest.log" };
    const token = await browserSide.evaluate(() => sessionStorage.getItem("qd-session"));
    const overTheWeb = await (await fetch(`${browserSide.url()}api/list_log_entries`, {
      method: "POST", headers: { "content-type": "application/json", "x-qd-session": token }, body: JSON.stringify(args),
    })).json();
    for (const entries of [await host.call("list_log_entries", args), overTheWeb.value]) {
      assert.deepEqual(entries.map((e) => e.line), lines);
      assert.deepEqual([...new Set(entries.map((e) => e.source))], ["파일"]);
    }
  });

  for (const road of ["window", "browser"]) {
    test(`the ${road}'s logs tab shows each line once, with the file's errors and warnings`, async () => {
      const page = road === "window" ? windowSide : browserSide;
      await openServer(page, "logs");
      const logs = page.locator(".logs .console-output");
      await logs.getByText("Done (", { exact: false }).waitFor();
      const lines = fileLines();
      const count = async () => ({
        start: await logs.locator(".console-line", { hasText: "Starting minecraft server version" }).count(),
        errors: await logs.locator(".console-error-block").count(),
        warnings: await logs.locator(".console-line.warn").count(),
        rows: await logs.locator(".console-line").count(),
      });
      const expected = { start: 1, errors: lines.filter((l) => l.includes("/ERROR]")).length, warnings: lines.filter((l) => l.includes("/WARN]")).length, rows: lines.length };
      assert.deepEqual(await count(), expected);
      // a running server's latest.log is read again every 3 s: the next reading adds no line twice either
      await page.waitForTimeout(3500);
      assert.deepEqual(await count(), expected);
    });
  }

  test("the window's logs tab says it is loading until its lines come, never that there are none", async () => {
    const release = holdInTheWindow("list_log_entries");
    await openServer(windowSide, "monitor");
    await windowSide.locator('.sidebar .tab-list [data-tab="logs"]').click();
    const reader = windowSide.locator(".logs .log-reader");
    await reader.getByText("불러오는 중…").waitFor();
    await windowSide.waitForTimeout(500);
    assert.equal(await reader.getByText("표시할 로그가 없어요.").count(), 0);
    assert.equal(await reader.getAttribute("aria-busy"), "true");
    release();
    await reader.locator(".console-line", { hasText: "Done (" }).waitFor();
    assert.equal(await reader.getByText("불러오는 중…").count(), 0);
  });

  test("a browser's tabs say they are loading until their first answer, never that they have nothing", async () => {
    const tabs = [
      ["logs", "list_log_entries", "표시할 로그가 없어요.", (p) => p.locator(".logs .console-line", { hasText: "Done (" })],
      ["files", "browse_server_files", "이 폴더는 비어 있어요.", (p) => p.locator(".file-row", { hasText: "server.properties" })],
      ["players", "list_players", "아직 아는 플레이어가 없어요", (p) => p.getByText("아직 아는 플레이어가 없어요")],
      ["backups", "list_backups", "아직 백업이 없어요.", (p) => p.getByText("아직 백업이 없어요.", { exact: false })],
    ];
    for (const [tab, command, nothing, shown] of tabs) {
      const release = await holdInTheBrowser(browserSide, command);
      await openServer(browserSide, tab);
      const workspace = browserSide.locator(".workspace");
      await workspace.getByText("불러오는 중…").first().waitFor();
      await browserSide.waitForTimeout(500);
      assert.equal(await workspace.getByText(nothing, { exact: false }).count(), 0, `${tab} said it has nothing before its answer`);
      await release();
      await shown(browserSide).first().waitFor();
      assert.equal(await workspace.getByText("불러오는 중…").count(), 0, tab);
    }
  });

  test("a sidebar screen whose code is still coming shows a loading sign at once", async () => {
    const screens = [["cpu", /JavaScreen-[\w-]+\.js$/, ".java-screen"], ["refresh-cw", /TasksScreen-[\w-]+\.js$/, ".tasks-screen"],
      ["cloud", /WebPanelSheet-[\w-]+\.js$/, ".web-panel-sheet"], ["settings", /SettingsScreen-[\w-]+\.js$/, ".settings-screen"]];
    for (const [icon, chunk, drawn] of screens) {
      let release;
      const coming = new Promise((done) => (release = done));
      await windowSide.route(chunk, async (route) => {
        await coming;
        await route.continue();
      });
      await home(windowSide);
      const frames = await framesDuring(windowSide, async () => {
        await windowSide.locator(`.sidebar .nav-item:has(.lucide-${icon})`).first().click();
        await windowSide.waitForTimeout(900);
      });
      const sign = frames.find(([, text]) => text === "불러오는 중…");
      assert.ok(sign, `${icon}: ${JSON.stringify(frames.map(([at, text]) => [at, text.slice(0, 30)]))}`);
      assert.ok(longestEmpty(frames, 900) < 300, `${icon} stood empty: ${JSON.stringify(frames.map(([at, text]) => [at, text.slice(0, 30)]))}`);
      assert.equal(await windowSide.locator(".workspace .screen-loading[aria-busy='true']").count(), 1);
      release();
      await windowSide.locator(`.workspace ${drawn}`).waitFor();
      await windowSide.unroute(chunk);
    }
  });

  test("the monitor's figures and its charts' heads name the same reading as it changes; its charts give one span", async () => {
    await openServer(browserSide, "monitor");
    const monitor = browserSide.locator(".monitor");
    await monitor.locator(".trend-chart:not(.waiting) svg").first().waitFor({ timeout: 20_000 });
    const cpus = new Set();
    for (let i = 0; i < 10; i++) {
      const read = await monitor.evaluate((box) => {
        const figure = (label) => [...box.querySelectorAll(".figure")].find((f) => f.querySelector("dt").textContent === label)?.querySelector("dd").textContent;
        const head = (label) => [...box.querySelectorAll(".trend-chart figcaption")].find((f) => f.querySelector("strong").textContent === label)?.querySelector(".mono").textContent;
        const spans = [...box.querySelectorAll(".trend-chart:not(.waiting) .chart-scale span:nth-child(2)")].map((s) => s.textContent);
        return { cpu: [figure("CPU"), head("CPU")], memory: [figure("메모리 사용"), head("메모리")], tps: [figure("TPS"), head("TPS")], spans };
      });
      assert.equal(read.cpu[0], read.cpu[1], JSON.stringify(read));
      assert.equal(read.memory[0], read.memory[1], JSON.stringify(read));
      assert.equal(read.tps[0], read.tps[1], JSON.stringify(read));
      assert.ok(read.spans.length >= 1 && new Set(read.spans).size === 1, JSON.stringify(read.spans));
      assert.doesNotMatch(read.spans[0], /\b0(분|초)/);
      cpus.add(read.cpu[0]);
      await browserSide.waitForTimeout(700);
    }
    assert.ok(cpus.size >= 2, `the CPU figure moved: ${[...cpus]}`);
  });

  test("at 390 px every Java row says whose process it is", async () => {
    // the program's own rows, and one left outside the app whose detail is long
    answering.set("list_java_processes", (rows) => [...rows,
      { pid: 43213, label: "server.jar", detail: "/home/someone/servers/an-old-survival-world-with-a-long-name", serverId: null, orphan: true, memoryMib: 2048 }]);
    await home(windowSide);
    await windowSide.setViewportSize({ width: 390, height: 844 });
    try {
      await windowSide.locator(".sidebar .nav-item:is(:has(.lucide-cpu), :has(.lucide-triangle-alert))").first().click();
      const rows = windowSide.locator(".java-screen .screen-row");
      await rows.filter({ hasText: "43213번" }).waitFor();
      await rows.filter({ hasText: NAME }).first().waitFor();
      const whose = await rows.evaluateAll((all) => all.map((row) => {
        const span = row.querySelector(".whose");
        const box = span.getBoundingClientRect();
        const text = row.querySelector(".row-text").getBoundingClientRect();
        return { text: span.textContent, cut: span.scrollWidth > span.clientWidth + 1 || box.right > text.right + 1 || box.left < text.left - 1 };
      }));
      assert.ok(whose.length >= 2, JSON.stringify(whose));
      for (const row of whose) {
        assert.match(row.text, /^\d+번 · (앱에서 돌리고 있어요|앱 밖에서 돌고 있어요|등록한 서버가 아니에요)$/);
        assert.equal(row.cut, false, JSON.stringify(row));
      }
      await windowSide.screenshot({ path: join(artifacts, "java-390.png") });
    } finally {
      answering.delete("list_java_processes");
      await windowSide.setViewportSize({ width: 1440, height: 900 });
    }
  });
});
