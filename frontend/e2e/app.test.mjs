// End to end in a real browser: the built program under a private Xvfb with
// the web panel on, a test account and a temporary data folder; Debian's
// Chromium signs in, finds creating from a jar left to the window, runs a
// server with the fake server as its Java, looks at the screens on a phone's
// width, follows a crash, and checks the English screens. The program's own
// window is looked at through Xvfb's frame buffer.
import AxeBuilder from "@axe-core/playwright";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { buildBench, measureConsoleAppend } from "./support/console-bench.mjs";
import { fakeJdk, fakeLaunch, serverJar } from "./support/fake-java.mjs";
import { crop, decodeXwd, encodePng, pictureContent } from "./support/files.mjs";
import { CHROMIUM_FLAGS, dismissNotices, launchWebProgram, nextNotice, startWebProgram, stopWebProgram, webApi } from "./support/browser.mjs";
import { callTool, freePort, waitFor, xwininfo } from "./support/processes.mjs";
import { tapThroughTheBar } from "./support/phone.mjs";
import { assertInSight } from "./support/sight.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const frontend = resolve(here, "..");
const root = resolve(frontend, "..");
const buildDir = resolve(process.env.BUILD_DIR ?? join(root, "build"));
const program = join(buildDir, "ostrivelkane");
const tool = join(buildDir, "ostrivelkane-call");
const fakeJava = join(buildDir, "fake-java");
// its own folder: the other e2e files write theirs beside it at the same time
const artifacts = resolve(process.env.E2E_ARTIFACTS ?? join(buildDir, "e2e-artifacts"), "app");
const chromiumPath = process.env.CHROMIUM ?? "/usr/bin/chromium";


const ACCOUNT = { name: "e2e-admin", password: "e2e-password-1" };
const WEB_REFUSAL = "웹에서는 할 수 없는 일이에요.";
const HANGUL = /[\u3131-\u318e\uac00-\ud7a3]/;

const figures = [];
const pageErrors = [];

let tmp;
let env;
let base;
let port;
let xvfb;
let app;
let context;
let page;
let benchBuilt;
let serverId = "";
let copyId = "";

async function signIn(target) {
  await target.goto(base);
  await target.locator(".web-login").waitFor();
  await target.locator('input[autocomplete="username"]').fill(ACCOUNT.name);
  await target.locator('input[type="password"]').fill(ACCOUNT.password);
  await target.locator('.web-login-card button[type="submit"]').click();
  await target.locator('[data-ready="home"]').waitFor();
}

/** The page's session, for asking the web API what the screens ask. */
function api(target, command, args = {}) {
  return webApi(base, target, command, args);
}

const PHONE_TEXTS = {
  ko: { title: "내 서버", create: "서버 생성", rename: "이름 변경", console: "콘솔" },
  en: { title: "My servers", create: "New server", rename: "Rename", console: "Console" },
};

/**
 * Every drawn element that reaches past the viewport's right edge, but for
 * those of a strip that scrolls sideways by itself (the bottom bar).
 */
function rightEdgeOverflow(target) {
  return target.evaluate(() => {
    const width = document.documentElement.clientWidth;
    const out = [];
    if (document.documentElement.scrollWidth > width) out.push(`the page scrolls sideways (${document.documentElement.scrollWidth} > ${width})`);
    const strips = [...document.querySelectorAll("body *")].filter((el) => /(auto|scroll)/.test(getComputedStyle(el).overflowX) && el.scrollWidth > el.clientWidth + 1);
    for (const el of document.querySelectorAll("body *")) {
      const r = el.getBoundingClientRect();
      if (r.width === 0 || r.height === 0 || getComputedStyle(el).visibility === "hidden") continue;
      if (strips.some((strip) => strip !== el && strip.contains(el))) continue;
      if (r.right > width + 0.5) {
        const name = `${el.tagName.toLowerCase()}${[...el.classList].map((c) => `.${c}`).join("")}`;
        out.push(`${name} ends at ${Math.round(r.right)}: ${(el.textContent ?? "").trim().slice(0, 40)}`);
      }
    }
    return out;
  });
}

function card(target, id) {
  return target.locator(`.server-card[data-server-id="${id}"]`);
}

before(async () => {
  for (const needed of [program, tool, fakeJava, chromiumPath]) {
    assert.ok(existsSync(needed), `${needed} is missing: run ./x build (and ./x setup for chromium)`);
  }
  tmp = mkdtempSync(join(tmpdir(), "ov-e2e-"));
  const home = join(tmp, "home");
  mkdirSync(home);
  mkdirSync(join(tmp, "fb"));
  rmSync(artifacts, { recursive: true, force: true });
  mkdirSync(artifacts, { recursive: true });
  env = {
    ...process.env,
    XDG_DATA_HOME: join(tmp, "data"),
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_CACHE_HOME: join(home, ".cache"),
    HOME: home,
    NO_AT_BRIDGE: "1",
  };
  delete env.DISPLAY;
  benchBuilt = buildBench(join(tmp, "console-bench"));
  benchBuilt.catch(() => {});

  // the web panel on and an administrator, through the program's own commands
  ({ xvfb, app, port } = await startWebProgram({ program, tool, env, tmp, artifacts, account: ACCOUNT }));
  base = `http://127.0.0.1:${port}/`;

  context = await chromium.launchPersistentContext(join(tmp, "chromium-profile"), {
    executablePath: chromiumPath,
    headless: true,
    args: CHROMIUM_FLAGS,
    env: { ...env, HOME: home },
    viewport: { width: 1440, height: 900 },
  });
  context.on("page", (p) => p.on("pageerror", (e) => pageErrors.push(String(e))));
  page = context.pages()[0] ?? (await context.newPage());
  page.on("pageerror", (e) => pageErrors.push(String(e)));
});

after(async () => {
  await stopWebProgram({ context, app, xvfb, tmp });
  for (const line of figures) console.log(line);
  console.log(`artifacts: ${artifacts}`);
});

describe("browser against the real program", { concurrency: false }, () => {
  test("before its script arrives the page says it is loading, in both languages and wide or narrow, and the app takes its place", async () => {
    const visitor = await context.newPage();
    let release;
    const held = new Promise((go) => (release = go));
    await visitor.route("**/assets/*.js", async (route) => {
      await held;
      await route.continue();
    });
    try {
      // the load waits for the scripts; the page is drawn long before
      await visitor.goto(base, { waitUntil: "commit" });
      const sign = visitor.locator("#root > main.page-loading");
      for (const size of [{ width: 390, height: 844 }, { width: 1280, height: 800 }]) {
        await visitor.setViewportSize(size);
        await sign.waitFor();
        assert.deepEqual(await sign.locator('p[role="status"] > span').evaluateAll((all) => all.map((el) => [el.closest("[lang]").lang, el.textContent])),
          [["ko", "불러오는 중…"], ["en", "Loading…"]]);
        await assertInSight(sign.locator("p"), `the sign at ${size.width} px`);
        await visitor.screenshot({ path: join(artifacts, `page-loading-${size.width}.png`) });
        const axe = await new AxeBuilder({ page: visitor }).withTags(["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "best-practice"]).analyze();
        assert.deepEqual(axe.violations.filter((v) => v.impact !== "minor").map((v) => v.id), [], `${size.width} px`);
      }
      assert.equal(await visitor.locator(".web-login").count(), 0, "nothing of the app is drawn yet");
      release();
      await visitor.locator(".web-login").waitFor();
      assert.equal(await visitor.locator(".page-loading").count(), 0);
    } finally {
      release();
      await visitor.close();
    }
  });

  test("the login card refuses a wrong password and signs in", async () => {
    await page.goto(base);
    await page.locator(".web-login").waitFor();
    await page.locator('input[autocomplete="username"]').fill(ACCOUNT.name);
    await page.locator('input[type="password"]').fill("not the password");
    await page.getByRole("button", { name: "로그인" }).click();
    const bad = page.locator(".web-login-bad");
    await bad.waitFor();
    assert.match(await bad.innerText(), HANGUL, "the server's own Korean text is shown");
    await page.locator('input[type="password"]').fill(ACCOUNT.password);
    await page.getByRole("button", { name: "로그인" }).click();
    await page.locator('[data-ready="home"]').waitFor();
    await page.getByRole("heading", { name: "내 서버" }).waitFor();
    assert.equal(await page.evaluate(() => sessionStorage.getItem("qd-session")?.length ?? 0) > 0, true);
  });

  test("the program's window shows the home screen (its picture is not blank)", async () => {
    const box = await waitFor("the window", () => xwininfo(xvfb.display, "Drovank"), { timeout: 20_000 });
    let content = { colours: 0, otherShare: 0 };
    let picture;
    await waitFor(
      "a drawn window",
      () => {
        picture = crop(decodeXwd(readFileSync(xvfb.frameFile)), box);
        content = pictureContent(picture);
        return content.colours >= 16 && content.otherShare >= 0.01;
      },
      { timeout: 20_000, every: 250 },
    ).catch(() => {});
    writeFileSync(join(artifacts, "window-home.png"), encodePng(picture));
    assert.ok(box.width >= 1180 && box.height >= 760, `window of ${box.width}x${box.height}`);
    assert.ok(content.colours >= 16 && content.otherShare >= 0.01, `window picture looks blank: ${JSON.stringify(content)}`);
  });

  test("the browser's create sheet offers no jar cell; the server is made on the window's road", async () => {
    await page.locator(".topbar").getByRole("button", { name: "서버 생성" }).click();
    const sheet = page.locator(".modal-create");
    await sheet.waitFor();
    // creating from a jar reads a file of the program's computer: a window-only command
    assert.equal(await sheet.locator(".own-jar").count(), 0);
    assert.equal(await sheet.getByRole("button", { name: /직접 선택/ }).count(), 0);
    await sheet.getByText("내 파일로 서버를 만드는 일은 Drovank 창에서만 할 수 있어요.").waitFor();
    await page.screenshot({ path: join(artifacts, "create-sheet.png") });
    await sheet.getByRole("button", { name: "닫기" }).click();
    await sheet.waitFor({ state: "detached" });
    // and the browser is refused the command itself
    await assert.rejects(api(page, "create_instance_from_jar", { jarPath: "/nowhere.jar" }), { message: WEB_REFUSAL });

    const jar = serverJar(tmp, "e2e-server");
    // the tool plays the window; one program holds a data folder at a time,
    // so the program steps aside meanwhile
    await app.stop();
    const [made] = await callTool(tool, [{ cmd: "create_instance_from_jar", args: { jarPath: jar } }], env);
    assert.ok(made.ok, made.err);
    // a port of its own: other e2e files start servers at the same time
    const instance = typeof made.ok === "string" ? JSON.parse(made.ok) : made.ok;
    writeFileSync(join(instance.path, "server.properties"), `server-port=${await freePort()}\n`);
    // the launch settings take a Java executable named java
    const [set] = await callTool(tool, [{ cmd: "update_launch_settings", args: fakeLaunch(instance.id, fakeJdk(tmp)) }], env);
    assert.ok(set.ok, set.err);
    app = await launchWebProgram({ program, env, xvfb, log: join(artifacts, "program-again.log"), port });
    // the web panel's sessions went with the program
    await page.reload();
    await page.locator(".web-login").waitFor();
    await page.locator('input[autocomplete="username"]').fill(ACCOUNT.name);
    await page.locator('input[type="password"]').fill(ACCOUNT.password);
    await page.getByRole("button", { name: "로그인" }).click();
    await page.locator('[data-ready="home"]').waitFor();
  });

  test("the home screen lists the new server with its status; its Java becomes the fake server", async () => {
    const cards = page.locator(".server-card");
    await cards.first().waitFor();
    assert.equal(await cards.count(), 1);
    serverId = await cards.first().getAttribute("data-server-id");
    assert.equal((await card(page, serverId).locator(".status-badge").innerText()).trim(), "정지됨");
  });

  test("renames and duplicates the server from its card", async () => {
    await dismissNotices(page);
    await card(page, serverId).getByRole("button", { name: "이름 변경" }).click();
    const dialog = page.locator(".dialog");
    await dialog.locator("input").fill("e2e-server");
    await dialog.getByRole("button", { name: "이름 변경" }).click();
    assert.deepEqual(await nextNotice(page), ["success", "서버 이름을 e2e-server로 변경했어요."]);
    await waitFor("the new name", async () => (await card(page, serverId).locator("strong").innerText()) === "e2e-server");

    await dismissNotices(page);
    await card(page, serverId).getByRole("button", { name: "복제" }).click();
    await page.locator(".dialog").getByRole("button", { name: "복제하기" }).click();
    assert.deepEqual(await nextNotice(page, 30_000), ["success", "복제본을 만들었어요!"]);
    await waitFor("two cards", async () => (await page.locator(".server-card").count()) === 2);
    copyId = (await page.locator(".server-card").evaluateAll((cards) => cards.map((c) => c.getAttribute("data-server-id")))).find((id) => id !== serverId);
    assert.ok(copyId);
    await dismissNotices(page);
    await page.screenshot({ path: join(artifacts, "home.png") });
  });

  test("a compact sidebar keeps the name of every entry and every server for assistive technology", async () => {
    const sidebar = page.locator(".sidebar");
    await sidebar.getByRole("button", { name: "사이드바 접기" }).click();
    await page.locator(".app.compact").waitFor();
    try {
      for (const name of ["내 서버", "자바 프로세스", "작업", "빠른 실행", "e2e-server"])
        assert.equal(await sidebar.getByRole("button", { name, exact: true }).count(), 1, `the compact entry ${name}`);
      // the names take no room on the narrow rail
      const box = await sidebar.locator(".rail-tile").getByText("e2e-server", { exact: true }).boundingBox();
      assert.ok(box && box.width <= 1 && box.height <= 1, `the compact tile's name is drawn ${JSON.stringify(box)}`);
    } finally {
      await sidebar.getByRole("button", { name: "사이드바 펴기" }).click();
      await page.locator(".app:not(.compact)").waitFor();
    }
  });

  test("starts the server, sees the Done line in the console tab, sends list and stops it", async () => {
    await card(page, serverId).click();
    const view = page.locator(".server-view");
    await view.waitFor();
    await view.locator(".view-actions").getByRole("button", { name: "시작" }).click();
    // findings of the pre-start check may ask first
    const anyway = page.getByRole("button", { name: "그래도 켜기" });
    const console_ = page.locator(".console-output");
    const started = view.locator(".status-badge", { hasText: /시작 중|실행 중/ });
    await Promise.race([
      anyway.waitFor({ timeout: 15_000 }).then(() => anyway.click(), () => {}),
      started.waitFor({ timeout: 15_000 }).catch(() => {}),
    ]);
    await console_.getByText("Done (").first().waitFor({ timeout: 20_000 });
    await view.locator(".status-badge", { hasText: "실행 중" }).waitFor({ timeout: 20_000 });
    const field = page.locator(".console-input input");
    await field.fill("list");
    await field.press("Enter");
    await console_.getByText(/players online/).first().waitFor({ timeout: 10_000 });
    // the typed line stands above the server's answer to it
    const order = await console_.evaluate((box) =>
      [...box.querySelectorAll(".console-cmd.mine, .console-line")]
        .map((row) => (row.classList.contains("mine") ? "mine" : row.textContent.includes("players online") ? "answer" : ""))
        .filter(Boolean),
    );
    assert.deepEqual(order.slice(-2), ["mine", "answer"]);
    await page.screenshot({ path: join(artifacts, "console.png") });
    await view.locator(".view-actions").getByRole("button", { name: "정지" }).click();
    await view.locator(".status-badge", { hasText: "정지됨" }).waitFor({ timeout: 30_000 });
  });

  test("at 390x844, in Korean and English, nothing passes the right edge; card actions are reachable; the view has a way back", async () => {
    await api(page, "start_instance", { id: serverId });
    await waitFor("the server running", async () => (await api(page, "list_instances")).find((s) => s.id === serverId)?.ready);
    for (const [language, texts] of Object.entries(PHONE_TEXTS)) {
      const phone = await context.newPage();
      await phone.setViewportSize({ width: 390, height: 844 });
      await phone.addInitScript((code) => localStorage.setItem("ostrivelkane-language", code), language);
      await signIn(phone);
      const shot = (name) => phone.screenshot({ path: join(artifacts, `phone-${language}-${name}.png`) });
      await card(phone, serverId).waitFor();

      // home: the title on one line, the create button on the screen
      assert.deepEqual(await rightEdgeOverflow(phone), [], `home (${language})`);
      const title = phone.getByRole("heading", { name: texts.title });
      assert.equal(await title.evaluate((h) => { const r = document.createRange(); r.selectNodeContents(h); return r.getClientRects().length; }), 1, "the title keeps to one line");
      const create = phone.locator(".topbar").getByRole("button", { name: texts.create });
      await assertInSight(create, texts.create);
      assert.equal(await phone.evaluate(() => getComputedStyle(document.body).wordBreak), language === "ko" ? "keep-all" : "normal");
      await shot("home");

      // every card action is on the screen and a tap lands on it, not on its neighbour
      for (const action of await card(phone, serverId).locator(".card-side button").all()) await assertInSight(action, "a card action");
      await card(phone, serverId).locator(".card-side").getByRole("button", { name: texts.rename }).click();
      await phone.locator(".dialog").waitFor();
      await phone.keyboard.press("Escape");
      await phone.locator(".dialog").waitFor({ state: "detached" });

      // a tap on the card's middle opens the server, here on its console
      await card(phone, serverId).locator(".card-main").click();
      await phone.locator(".server-view").waitFor();
      await phone.locator(".console-output").waitFor();
      await assertInSight(phone.locator(".console-search"), "the console search");
      await assertInSight(phone.locator(".console-input button"), "the send button");
      assert.deepEqual(await rightEdgeOverflow(phone), [], `console (${language})`);
      await shot("console");
      await phone.getByRole("tab", { name: texts.console }).waitFor();

      // the way back to the list
      const back = phone.locator(".sidebar").getByRole("button", { name: texts.title });
      await assertInSight(back, "the way back");
      await back.click();
      await phone.locator(".home").waitFor();
      await card(phone, serverId).waitFor();
      await phone.close();
    }
    await api(page, "stop_instance", { id: serverId });
    await waitFor("the server stopped", async () => (await api(page, "list_instances")).find((s) => s.id === serverId)?.status === "stopped", { timeout: 30_000 });

    // the server view of a stopped server, with its overview
    for (const [language, texts] of Object.entries(PHONE_TEXTS)) {
      const phone = await context.newPage();
      await phone.setViewportSize({ width: 390, height: 844 });
      await phone.addInitScript((code) => localStorage.setItem("ostrivelkane-language", code), language);
      await signIn(phone);
      await card(phone, serverId).locator(".card-main").click();
      await phone.locator(".overview").waitFor();
      assert.deepEqual(await rightEdgeOverflow(phone), [], `server view (${language})`);
      await phone.screenshot({ path: join(artifacts, `phone-${language}-overview.png`) });
      await phone.locator(".sidebar").getByRole("button", { name: texts.title }).click();
      await phone.locator(".home").waitFor();
      await phone.close();
    }
  });

  test("at 390x844 a browser reaches every entry of its bottom bar and every tab of the server by a tap", async () => {
    const phone = await context.newPage();
    try {
      await phone.setViewportSize({ width: 390, height: 844 });
      await signIn(phone);
      await card(phone, serverId).waitFor();
      // the servers, the Java processes, tasks and the trash
      const { entries, missed } = await tapThroughTheBar(phone, ["e2e-server"]);
      assert.ok(entries.length >= 3, `the bar holds ${JSON.stringify(entries)}`);
      assert.deepEqual(missed, []);
    } finally {
      await phone.close();
    }
  });

  test("after a crash the start notice ends, the console keeps the last lines and the overview tells the exit code", async () => {
    const folder = (await api(page, "list_instances")).find((s) => s.id === serverId).path;
    const scenario = join(folder, "fake-scenario.txt");
    // it crashes before it is ready, within the first seconds after the press
    writeFileSync(scenario, "boot\nsleep 1500\ncrash 1\n");
    try {
      await dismissNotices(page);
      if (!(await page.locator(".server-view").count())) await card(page, serverId).click();
      const view = page.locator(".server-view");
      await view.waitFor();
      await view.locator(".view-actions").getByRole("button", { name: "시작" }).click();
      const anyway = page.getByRole("button", { name: "그래도 켜기" });
      await Promise.race([
        anyway.waitFor({ timeout: 15_000 }).then(() => anyway.click(), () => {}),
        view.locator(".status-badge", { hasText: /시작 중|중단됨/ }).waitFor({ timeout: 15_000 }).catch(() => {}),
      ]);
      await page.locator(".notice-stack .spin").first().waitFor({ timeout: 5_000 }).catch(() => {});
      await view.locator(".status-badge", { hasText: "중단됨" }).waitFor({ timeout: 30_000 });
      await waitFor("no start notice spinning 5 s after the crash", async () => (await page.locator(".notice-stack .spin").count()) === 0, { timeout: 5_000 });
      assert.deepEqual(await nextNotice(page), ["error", "e2e-server가 켜지지 못하고 꺼졌어요. 종료 사유: 종료 코드 1"]);

      // the console stays with the server's last line
      assert.equal(await page.getByRole("tab", { name: "콘솔" }).getAttribute("aria-selected"), "true");
      await page.locator(".console-output").getByText(/This crash report has been saved to: /).waitFor();
      await page.screenshot({ path: join(artifacts, "crash-console.png") });

      await page.getByRole("tab", { name: "개요" }).click();
      await page.locator(".facts").getByText("종료 코드 1", { exact: true }).waitFor();
      await page.screenshot({ path: join(artifacts, "crash-overview.png") });
    } finally {
      rmSync(scenario, { force: true });
    }
  });

  test("a Java that exits at once after Start is an error with its reason in both languages; a stop asked for is good news", async () => {
    const folder = (await api(page, "list_instances")).find((s) => s.id === serverId).path;
    const scenario = join(folder, "fake-scenario.txt");
    const stopped = () => api(page, "list_instances").then((l) => l.find((s) => s.id === serverId)?.status !== "running");
    const press = async (target, label) => {
      const view = target.locator(".server-view");
      if (!(await view.count())) await card(target, serverId).click();
      await view.waitFor();
      await view.locator(".view-actions").getByRole("button", { name: label, exact: true }).click();
      // the pre-start check may ask first (the port of an earlier run)
      const anyway = target.getByRole("button", { name: /^(그래도 켜기|Start anyway)$/ });
      await anyway.waitFor({ timeout: 3_000 }).then(() => anyway.click(), () => {});
    };
    const cases = [
      ["ko", "시작", "e2e-server가 켜지지 못하고 꺼졌어요. 종료 사유: 종료 코드 3"],
      ["en", "Start", "e2e-server stopped before it was up. Reason: exit code 3"],
    ];
    try {
      for (const [language, start, error] of cases) {
        const target = await context.newPage();
        await target.addInitScript((code) => localStorage.setItem("ostrivelkane-language", code), language);
        await signIn(target);
        writeFileSync(scenario, "exit 3\n");
        await press(target, start);
        assert.deepEqual(await nextNotice(target, 30_000), ["error", error], language);
        await waitFor("the server ended", stopped, { timeout: 30_000 });
        await target.close();
      }
      // started, and stopped by the user before it is up: the stop's own good news
      writeFileSync(scenario, "boot\nconsole\nsleep 20000\ndone\n");
      await dismissNotices(page);
      await press(page, "시작");
      await waitFor("the server running", async () => !(await stopped()), { timeout: 30_000 });
      await page.locator(".server-view .view-actions").getByRole("button", { name: "정지", exact: true }).click();
      assert.deepEqual(await nextNotice(page, 30_000), ["success", "e2e-server를 정지했어요."]);
      await waitFor("the server stopped", stopped, { timeout: 30_000 });
      await page.waitForTimeout(3_500);
      assert.equal(await page.locator('.notice-stack [role="alert"]').count(), 0, "no error after the grace");
    } finally {
      rmSync(scenario, { force: true });
    }
  });

  test("in English the shell shows no Hangul, and a back-end error shows its English row", async () => {
    const english = await context.newPage();
    await english.addInitScript(() => localStorage.setItem("ostrivelkane-language", "en"));
    await signIn(english);
    await english.getByRole("heading", { name: "My servers" }).waitFor();
    await card(english, copyId).waitFor();

    // server names are the user's data; everything else is the shell's
    const names = (await api(english, "list_instances")).map((s) => s.name);
    const hangulLeft = () =>
      english.evaluate((skip) => {
        const texts = [document.title, document.body.innerText];
        for (const el of document.querySelectorAll("*")) {
          for (const attr of ["placeholder", "aria-label", "data-tip", "title", "alt"]) {
            const value = el.getAttribute(attr);
            if (value) texts.push(value);
          }
        }
        let all = texts.join("\n");
        for (const name of [...skip].sort((a, b) => b.length - a.length)) all = all.split(name).join("");
        return all.split("\n").filter((line) => /[\u3131-\u318e\uac00-\ud7a3]/.test(line));
      }, names);
    assert.deepEqual(await hangulLeft(), []);

    // the copy goes to the trash in the Korean page; the English one still shows it
    if (await page.locator(".server-view").count()) await page.locator(".sidebar").getByRole("button", { name: "내 서버" }).click();
    await card(page, copyId).getByRole("button", { name: "휴지통으로" }).click();
    await page.locator(".dialog").getByRole("button", { name: "휴지통으로 이동" }).click();
    await card(page, copyId).waitFor({ state: "detached" });
    await card(english, copyId).getByRole("button", { name: "Rename" }).click();
    const dialog = english.locator(".dialog");
    await dialog.locator("input").fill("gone");
    await dialog.locator('button[type="submit"]').click();
    assert.deepEqual(await nextNotice(english), ["error", "Server not found."]);
    assert.deepEqual(await hangulLeft(), []);
    await english.screenshot({ path: join(artifacts, "english-error.png") });
    await english.close();
  });

  // The speed figure is reported here and held to its target by
  // bench/console_render.sh: a timing under a loaded machine is no test.
  test("appending a 500-line batch to a 10,000-line console store in Chromium", async (t) => {
    const { f, line } = await measureConsoleAppend(context, await benchBuilt);
    figures.push(line);
    t.diagnostic(line);
    assert.equal(f.streamLines, 5000);
    assert.ok(f.drawnRows > 0 && f.drawnRows < 200, `the list is virtualised (${f.drawnRows} rows drawn)`);
  });

  test("the pages raised no script errors", () => {
    assert.deepEqual(pageErrors, []);
  });
});
