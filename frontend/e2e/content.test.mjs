// End to end for the server view's content tabs: a browser against the web
// panel of the real program core (the command tool as host), a local server
// with real files in its folder and the fake server as its Java.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { ALLOWED_SHARE, differingShare } from "./support/approved.mjs";
import { fakeJdk, fakeLaunch, serverJar } from "./support/fake-java.mjs";
import { decodePng, encodePng, pictureContent, storedZip } from "./support/files.mjs";
import { startHost, webPanelOn } from "./support/host.mjs";
import { sha512, startServices } from "./support/services.mjs";
import { nbtFile } from "./support/nbt.mjs";
import { freePort, leftoverServers, waitFor } from "./support/processes.mjs";
import { serveDist, windowPage } from "./support/window-shim.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "..", "..");
const buildDir = resolve(process.env.BUILD_DIR ?? join(root, "build"));
const tool = join(buildDir, "ostrivelkane-call");
const fakeJava = join(buildDir, "fake-java");
const approved = join(here, "screens");
const NOW = new Date("2026-12-17T21:00:00+09:00");
const artifacts = resolve(process.env.E2E_ARTIFACTS ?? join(buildDir, "e2e-artifacts"), "content");
const chromiumPath = process.env.CHROMIUM ?? "/usr/bin/chromium";
const CHROMIUM_FLAGS = [
  "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
];
const STEVE = "0f0e0d0c-0b0a-4908-8706-050403020100";
const ACCOUNT = { name: "content-admin", password: "content-password-1" };

let tmp;
let host;
let base;
let browser;
let page;
let serverId;
let folder;
let paper;
let paperId;
let fabricId;
let services;
const pageErrors = [];
const figures = [];

async function nextNotice(timeout = 15_000) {
  const notice = page.locator('.notice-stack [role="status"]:not(:has(.spin)), .notice-stack [role="alert"]').first();
  await notice.waitFor({ timeout });
  const kind = (await notice.getAttribute("role")) === "alert" ? "error" : "success";
  return [kind, (await notice.innerText()).trim()];
}

async function dismissNotices() {
  const notice = page.locator(".notice-stack .notice:not(.leaving)").first();
  for (let i = 0; i < 4 && (await notice.count()) > 0; i++) await notice.click({ timeout: 1000 }).catch(() => {});
  await page.locator(".notice-stack .notice").first().waitFor({ state: "detached", timeout: 3000 }).catch(() => {});
}

async function openTab(label) {
  await page.locator(".tab-list").getByRole("tab", { name: label }).click();
}

/** Starts the server from the view's run button, past the pre-start findings. */
async function startServer() {
  const view = page.locator(".server-view");
  await view.locator(".view-actions").getByRole("button", { name: "시작" }).click();
  const anyway = page.getByRole("button", { name: "그래도 켜기" });
  const started = view.locator(".status-badge", { hasText: /시작 중|실행 중/ });
  await Promise.race([
    anyway.waitFor({ timeout: 15_000 }).then(() => anyway.click(), () => {}),
    started.waitFor({ timeout: 15_000 }).catch(() => {}),
  ]);
  await view.locator(".status-badge", { hasText: "실행 중" }).waitFor({ timeout: 30_000 });
  await dismissNotices();
}

function pluginJar(name, version) {
  return storedZip({ "plugin.yml": `name: ${name}\nversion: ${version}\nmain: e2e.${name}\n` });
}

function tile(width, height, seed) {
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0; i < rgb.length; i++) rgb[i] = (i * seed) % 251;
  return encodePng({ width, height, rgb });
}

/** Modrinth's side: the installed Greeter with a newer version, and a project that needs a library. */
function catalogFixture(game) {
  const games = [game, "1.20.4"];
  services.addProject("greeter", "Greeter");
  const installed = services.addVersion("greeter", "gr-100", "1.0.0", pluginJar("Greeter", "1.0.0"), { games });
  const newer = services.addVersion("greeter", "gr-110", "1.1.0", pluginJar("Greeter", "1.1.0"), { games, changelog: "- waves back" });
  assert.equal(installed.sha512, sha512(pluginJar("Greeter", "1.0.0")));
  services.setUpdate(installed.sha512, newer.version);
  services.addProject("corelib", "Core Lib");
  services.addVersion("corelib", "cl-1", "3.0.0", pluginJar("CoreLib", "3.0.0"), { games });
  services.addProject("extras", "Extras");
  services.addVersion("extras", "ex-1", "0.9.0", pluginJar("Extras", "0.9.0"), { games });
  services.addProject("worldtools", "World Tools", {
    body: '<p>Tools for worlds.</p><img src=x onerror="window.__ran = \'img\'"><script>window.__ran = "script"</script><a href="javascript:window.__ran=\'link\'">go</a> <a href="https://example.org/docs">docs</a>',
    categories: ["utility", "paper"],
  });
  services.addVersion("worldtools", "wt-1", "1.0.0", pluginJar("WorldTools", "1.0.0"), {
    games,
    dependencies: [
      { project_id: "corelib", dependency_type: "required" },
      { project_id: "extras", dependency_type: "optional" },
    ],
  });
  const hit = (id, title) => ({
    project_id: id, slug: id, title, description: `${title} does things`, project_type: "plugin", author: "e2e-author",
    downloads: 12_345, follows: 67, date_modified: "2026-12-01T00:00:00Z", categories: ["utility", "paper"], versions: games,
  });
  services.setSearch([hit("worldtools", "World Tools"), hit("greeter", "Greeter")]);
}

before(async () => {
  for (const needed of [tool, fakeJava, chromiumPath]) assert.ok(existsSync(needed), `${needed} is missing: run ./x build`);
  tmp = mkdtempSync(join(tmpdir(), "ov-content-"));
  mkdirSync(artifacts, { recursive: true });
  const home = join(tmp, "home");
  mkdirSync(home);
  const env = {
    ...process.env,
    XDG_DATA_HOME: join(tmp, "data"),
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_CACHE_HOME: join(home, ".cache"),
    HOME: home,
  };
  delete env.DISPLAY;
  mkdirSync(join(tmp, "authority"));
  services = await startServices(join(tmp, "authority"));
  Object.assign(env, services.env);
  host = startHost(tool, env, join(artifacts, "host.log"));
  await host.call("save_web_account", { name: ACCOUNT.name, password: ACCOUNT.password, role: "관리자", servers: [] });
  const port = await webPanelOn(host);
  base = `http://127.0.0.1:${port}/`;

  await host.call("create_instance_from_jar", { jarPath: serverJar(tmp, "content-server") });
  const [server] = await host.call("list_instances");
  serverId = server.id;
  folder = server.path;
  // each server on a port of its own: a Minecraft server of this machine may hold 25565
  writeFileSync(join(folder, "server.properties"), `server-port=${await freePort()}\n`);
  const java = fakeJdk(tmp);
  await host.call("update_launch_settings", fakeLaunch(serverId, java));

  // the server folder's content
  mkdirSync(join(folder, "big"));
  for (let i = 0; i < 1200; i++) writeFileSync(join(folder, "big", `entry-${String(i).padStart(4, "0")}.txt`), `${i}\n`);
  writeFileSync(join(folder, "windows.txt"), "first line\r\nsecond line\r\nthird line\r\n");
  writeFileSync(join(folder, "unix.yml"), "motd: hello\nplayers: 20\n");
  writeFileSync(join(folder, "tile.png"), tile(16, 16, 7));
  mkdirSync(join(folder, "conf"));
  writeFileSync(join(folder, "conf", "a.yml"), "a: 1\n");
  // a world whose level name differs from its folder's
  mkdirSync(join(folder, "world"));
  writeFileSync(join(folder, "world", "level.dat"), nbtFile({
    Data: {
      LevelName: ["string", "Shown Name"], Difficulty: ["byte", 2], hardcore: ["byte", 0], RandomSeed: ["long", 42],
      SpawnX: ["int", 10], SpawnY: ["int", 64], SpawnZ: ["int", -5], LastPlayed: ["long", 0],
      GameRules: { keepInventory: ["string", "false"], randomTickSpeed: ["string", "3"], doFireTick: ["string", "true"] },
    },
  }));

  // a player Mojang knows, with a save in the world
  services.addPlayer("Steve_01", STEVE);
  mkdirSync(join(folder, "world", "playerdata"));
  writeFileSync(join(folder, "world", "playerdata", `${STEVE}.dat`), nbtFile({
    Dimension: ["string", "minecraft:the_nether"], Health: ["float", 18.5], foodLevel: ["int", 17], XpLevel: ["int", 30],
    playerGameType: ["int", 0], Pos: ["list", "double", [-12.4, 64, 30.6]],
    Inventory: ["list", "compound", [
      { id: ["string", "minecraft:diamond_sword"], count: ["int", 1], Slot: ["byte", 0] },
      { id: ["string", "minecraft:torch"], count: ["int", 32], Slot: ["byte", 9] },
      { id: ["string", "minecraft:iron_helmet"], count: ["int", 1], Slot: ["byte", 103] },
    ]],
  }));

  // a Paper server with one plugin, imported from its folder
  paper = join(tmp, "paper");
  mkdirSync(join(paper, "plugins"), { recursive: true });
  writeFileSync(join(paper, "server.jar"), storedZip({ "META-INF/MANIFEST.MF": "Manifest-Version: 1.0\r\nMain-Class: io.papermc.paperclip.Main\r\n\r\n", "version.json": "{\"id\": \"1.21.1\"}" }));
  writeFileSync(join(paper, "plugins", "Greeter.jar"), pluginJar("Greeter", "1.0.0"));
  writeFileSync(join(paper, "server.properties"), `server-port=${await freePort()}\n`);
  paperId = (await host.call("import_instance", { folder: paper, copy: false })).id;
  const paperVersion = (await host.call("list_instances")).find((row) => row.id === paperId).version;
  catalogFixture(paperVersion);

  // a Fabric server, whose catalog also finds modpacks
  const fabricJar = join(tmp, "fabric-server-launch.jar");
  writeFileSync(fabricJar, storedZip({
    "META-INF/MANIFEST.MF": "Manifest-Version: 1.0\r\nMain-Class: net.fabricmc.installer.ServerLauncher\r\n\r\n",
    "install.properties": "game-version=1.21.4\n",
  }));
  fabricId = (await host.call("create_instance_from_jar", { jarPath: fabricJar })).id;
  // the Paper server runs on the fake Java too; PaperMC lists twelve versions
  await host.call("update_launch_settings", fakeLaunch(paperId, java));
  services.setCoreVersions("paper", { "1.21": ["1.21.4", "1.21.3", "1.21.2", "1.21.1", "1.21"], "1.20": ["1.20.6", "1.20.5", "1.20.4", "1.20.2", "1.20.1"], "1.19": ["1.19.4"], "1.18": ["1.18.2"] });

  browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args: CHROMIUM_FLAGS });
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, locale: "ko-KR", timezoneId: "Asia/Seoul", reducedMotion: "reduce" });
  page = await context.newPage();
  page.on("pageerror", (e) => pageErrors.push(String(e)));
  await page.clock.setFixedTime(NOW);
  await waitFor("the web panel", async () => (await fetch(`${base}whoami`, { method: "POST" }).catch(() => ({ status: 0 }))).status > 0);
  await page.goto(base);
  await page.locator('input[autocomplete="username"]').fill(ACCOUNT.name);
  await page.locator('input[type="password"]').fill(ACCOUNT.password);
  await page.locator('.web-login-card button[type="submit"]').click();
  await page.locator('[data-ready="home"]').waitFor();
  await page.locator(`.server-card[data-server-id="${serverId}"]`).click();
  await page.locator(".server-view").waitFor();
});

after(async () => {
  await browser?.close().catch(() => {});
  await host?.stop();
  await services?.stop();
  if (tmp) for (const group of leftoverServers(tmp)) process.kill(-group, "SIGKILL");
  if (tmp) rmSync(tmp, { recursive: true, force: true });
  for (const line of figures) console.log(line);
});

describe("content tabs against the real program", { concurrency: false }, () => {
  test("files: a folder of 1,200 entries comes in pages; sorting waits for the whole folder", async () => {
    await openTab("파일");
    const list = page.locator(".file-list");
    await list.locator('.file-row[data-path="big"]').waitFor();
    await list.locator('.file-row[data-path="big"] .file-open').click();
    const more = page.getByRole("button", { name: "더 보기 · 700개 남음" });
    await more.waitFor();
    assert.equal(await page.locator(".file-header .sort-name").isDisabled(), true);
    // the list's end as drawn once scrolled to it: the button right under the
    // last row loaded, or, with the whole folder in, that row at the list's bottom
    const end = async (lastPath) => {
      const drawn = () => list.evaluate((el) => {
        const paths = [...el.querySelectorAll(".file-row")].map((r) => r.dataset.path).sort();
        return `${el.scrollTop} of ${el.scrollHeight}, rows ${paths[0]} to ${paths.at(-1)}`;
      });
      await waitFor(`${lastPath} drawn at the list's end`, () => list.evaluate((el, path) => {
        el.scrollTop = el.scrollHeight;
        return Boolean(el.querySelector(`.file-row[data-path="${path}"]`));
      }, lastPath)).catch(async (error) => assert.fail(`${error.message}: ${await drawn()}`));
      return list.evaluate((el, path) => {
        const row = el.querySelector(`.file-row[data-path="${path}"]`).getBoundingClientRect();
        const button = el.querySelector(".more")?.getBoundingClientRect();
        const rows = [...el.querySelectorAll(".file-row")].map((r) => r.getBoundingClientRect().bottom);
        return { below: Math.max(...rows) - row.bottom, gap: button ? button.top - row.bottom : null, left: el.clientHeight + el.getBoundingClientRect().top + el.clientTop - (button ?? row).bottom };
      }, lastPath);
    };
    const firstPage = await end("big/entry-0499.txt");
    assert.equal(firstPage.below, 0);
    assert.ok(firstPage.gap >= 0 && firstPage.gap <= 20, `the button ${firstPage.gap} px under the last row`);
    assert.ok(firstPage.left >= 0 && firstPage.left <= 20, `${firstPage.left} px under the button`);
    await more.click();
    const last = page.getByRole("button", { name: "더 보기 · 200개 남음" });
    await last.click();
    await last.waitFor({ state: "detached" });
    assert.equal(await page.locator(".path-bar .total").innerText(), "1200개");
    const whole = await end("big/entry-1199.txt");
    assert.deepEqual([whole.below, whole.gap, Math.round(whole.left)], [0, null, 0]);
    // name is the starting order: one press turns it around
    await page.locator(".file-header .sort-name").click();
    // the new order starts at the top, the last entry first
    const first = list.locator(".file-row").first();
    await waitFor("the turned order", async () => (await first.getAttribute("data-path")) === "big/entry-1199.txt");
    await page.screenshot({ path: join(artifacts, "files-big.png") });
    await page.locator(".path-bar .crumb").first().click();
    await list.locator('.file-row[data-path="windows.txt"]').waitFor();
  });

  test("files: a CRLF file shows CRLF, Ctrl+S saves it and its line ends stay CRLF on disk", async () => {
    await page.locator('.file-row[data-path="windows.txt"] .file-open').click();
    const status = page.locator(".editor-status");
    await status.locator(".line-ends", { hasText: "CRLF" }).waitFor();
    await page.locator(".cm-content").click();
    await page.keyboard.press("Control+End");
    await page.keyboard.type("fourth line");
    await page.keyboard.press("Enter");
    await status.getByText("저장하지 않은 변경").waitFor();
    await page.keyboard.press("Control+s");
    assert.deepEqual(await nextNotice(), ["success", "파일을 저장했어요!"]);
    await status.getByText("저장됨").waitFor();
    assert.equal(readFileSync(join(folder, "windows.txt"), "utf8"), "first line\r\nsecond line\r\nthird line\r\nfourth line\r\n");
    await page.screenshot({ path: join(artifacts, "files-editor.png") });

    // an LF file keeps LF
    await page.locator(".file-explorer").getByRole("button", { name: "unix.yml" }).click();
    // "CRLF" holds "LF" too: wait for the other file's own line ends
    await status.locator(".line-ends", { hasText: /^LF$/ }).waitFor();
    assert.equal(await status.locator(".line-ends").innerText(), "LF");
    assert.match(await status.innerText(), /YAML/);
    await dismissNotices();
  });

  test("files: a 16x16 picture is shown eight times its size", async () => {
    await page.locator(".file-explorer").getByRole("button", { name: "tile.png" }).click();
    await page.locator(".image-facts").getByText("8배로 키워 보는 중").waitFor();
    assert.match(await page.locator(".image-facts").innerText(), /16 × 16/);
    const box = await page.locator(".image-stage img").boundingBox();
    assert.equal(Math.round(box.width), 128);
    await page.getByRole("button", { name: "모두 닫고 목록으로" }).click();
    await page.locator(".file-list").waitFor();
  });

  test("files: a browser upload goes through /upload and add_server_uploads", async () => {
    const seen = [];
    const watch = (request) => {
      const url = new URL(request.url());
      if (url.pathname === "/upload" || url.pathname === "/api/add_server_uploads") {
        seen.push({ path: url.pathname, name: url.searchParams.get("name"), session: request.headers()["x-qd-session"] ?? "", body: request.postData() });
      }
    };
    page.on("request", watch);
    const chooser = page.waitForEvent("filechooser");
    await page.locator(".path-bar").getByRole("button", { name: "새 파일·새 폴더·파일 업로드" }).click();
    await page.getByRole("menuitem", { name: "파일 업로드" }).click();
    await (await chooser).setFiles([{ name: "notes.txt", mimeType: "text/plain", buffer: Buffer.from("uploaded\n") }]);
    assert.deepEqual(await nextNotice(), ["success", "파일을 추가했어요."]);
    page.off("request", watch);
    assert.equal(readFileSync(join(folder, "notes.txt"), "utf8"), "uploaded\n");
    assert.deepEqual(seen.map((s) => s.path), ["/upload", "/api/add_server_uploads"]);
    assert.equal(seen[0].name, "notes.txt");
    assert.ok(seen[0].session.length > 0, "the upload carries the session");
    const args = JSON.parse(seen[1].body);
    assert.deepEqual(Object.keys(args).sort(), ["id", "path", "uploads"]);
    assert.equal(args.id, serverId);
    assert.equal(args.path, "");
    assert.equal(args.uploads.length, 1);
    await page.locator('.file-row[data-path="notes.txt"]').waitFor();
    await dismissNotices();
  });

  test("files: picked entries are zipped and deleted to the trash, which puts one back", async () => {
    await page.locator('.file-row[data-path="notes.txt"] input[type="checkbox"]').check();
    await page.locator('.file-row[data-path="unix.yml"] input[type="checkbox"]').check();
    await page.locator(".pick-bar").getByRole("button", { name: "압축하기" }).click();
    await page.locator(".dialog input").fill("picked.zip");
    await page.locator(".dialog").getByRole("button", { name: "압축하기" }).click();
    assert.deepEqual((await nextNotice())[0], "success");
    await page.locator('.file-row[data-path="picked.zip"]').waitFor();
    await dismissNotices();

    await page.locator('.file-row[data-path="notes.txt"] input[type="checkbox"]').check();
    await page.locator(".pick-bar").getByRole("button", { name: "삭제" }).click();
    await page.locator(".dialog").getByRole("button", { name: "삭제" }).click();
    assert.deepEqual(await nextNotice(), ["success", "1개를 삭제했어요."]);
    await page.locator('.file-row[data-path="notes.txt"]').waitFor({ state: "detached" });
    assert.equal(existsSync(join(folder, "notes.txt")), false);
    await dismissNotices();

    await page.locator(".path-bar").getByRole("button", { name: "휴지통" }).click();
    const trash = page.locator(".file-trash");
    await trash.locator(".trash-row", { hasText: "notes.txt" }).getByRole("button", { name: "복원" }).click();
    assert.deepEqual(await nextNotice(), ["success", "notes.txt로 복원했어요."]);
    assert.equal(readFileSync(join(folder, "notes.txt"), "utf8"), "uploaded\n");
    await trash.getByRole("button", { name: "닫기" }).first().click();
    await dismissNotices();
  });

  test("files: a zip made outside unpacks from its menu into a folder of its name; a file downloads in the browser", async () => {
    writeFileSync(join(folder, "made.zip"), storedZip({ "readme.txt": "from the test\n", "sub/b.yml": "b: 2\n" }));
    await page.locator(".path-bar").getByRole("button", { name: "새로고침" }).click();
    await page.getByRole("button", { name: "made.zip 메뉴" }).click();
    await page.getByRole("menuitem", { name: "압축 풀기" }).click();
    assert.deepEqual(await nextNotice(), ["success", "made에 풀었어요."]);
    assert.equal(readFileSync(join(folder, "made", "readme.txt"), "utf8"), "from the test\n");
    assert.equal(readFileSync(join(folder, "made", "sub", "b.yml"), "utf8"), "b: 2\n");
    await page.locator('.file-row[data-path="made"]').waitFor();
    await dismissNotices();

    const download = page.waitForEvent("download");
    await page.getByRole("button", { name: "windows.txt 메뉴" }).click();
    await page.getByRole("menuitem", { name: "다운로드" }).click();
    const file = await download;
    assert.equal(file.suggestedFilename(), "windows.txt");
    assert.equal(readFileSync(await file.path(), "utf8"), readFileSync(join(folder, "windows.txt"), "utf8"));
    assert.deepEqual(await nextNotice(), ["success", "windows.txt를 내려받았어요."]);
    await dismissNotices();
    // the folder as the tab pictures expect it
    rmSync(join(folder, "made"), { recursive: true });
    rmSync(join(folder, "made.zip"));
    await page.locator(".path-bar").getByRole("button", { name: "새로고침" }).click();
    await page.locator('.file-row[data-path="made"]').waitFor({ state: "detached" });
  });

  test("files: a name that is not UTF-8 and one holding a backslash are shown, renamed, trashed and put back byte for byte", async () => {
    // the names as the file system spells them
    const raw = (...parts) => Buffer.concat([Buffer.from(`${folder}/`), ...parts.map((p) => Buffer.from(p))]);
    const bad = raw("bad", [0xff], ".txt");
    writeFileSync(bad, "not utf-8\n");
    writeFileSync(join(folder, "back\\slash.txt"), "backslash\n");
    await page.locator(".path-bar").getByRole("button", { name: "새로고침" }).click();

    await page.getByRole("button", { name: "back\\slash.txt 메뉴" }).click();
    await page.getByRole("menuitem", { name: "이름 변경" }).click();
    await page.locator(".dialog input").fill("front.txt");
    await page.locator(".dialog").getByRole("button", { name: "변경" }).click();
    assert.deepEqual(await nextNotice(), ["success", "이름을 변경했어요."]);
    assert.equal(readFileSync(join(folder, "front.txt"), "utf8"), "backslash\n");
    await dismissNotices();

    await page.getByRole("button", { name: "bad\uFFFD.txt 메뉴" }).click();
    await page.getByRole("menuitem", { name: "삭제" }).click();
    await page.locator(".dialog").getByRole("button", { name: "삭제" }).click();
    assert.deepEqual(await nextNotice(), ["success", "bad\uFFFD.txt를 삭제했어요."]);
    assert.equal(existsSync(bad), false);
    await dismissNotices();
    await page.locator(".path-bar").getByRole("button", { name: "휴지통" }).click();
    const trash = page.locator(".file-trash");
    await trash.locator(".trash-row", { hasText: "bad\uFFFD.txt" }).getByRole("button", { name: "복원" }).click();
    assert.equal((await nextNotice())[0], "success");
    assert.equal(readFileSync(bad, "utf8"), "not utf-8\n");
    await trash.getByRole("button", { name: "닫기" }).first().click();
    await dismissNotices();
    // the folder as the tab pictures expect it
    rmSync(bad);
    rmSync(join(folder, "front.txt"));
    await page.locator(".path-bar").getByRole("button", { name: "새로고침" }).click();
    await page.locator('.file-row[data-path="front.txt"]').waitFor({ state: "detached" });
  });

  test("players: a name with a blank is refused in the page and the list files stay as they were", async () => {
    const lists = ["ops.json", "whitelist.json"].map((name) => join(folder, name));
    const before = lists.map((file) => (existsSync(file) ? readFileSync(file, "utf8") : null));
    const calls = [];
    const watch = (request) => new URL(request.url()).pathname.startsWith("/api/") && calls.push(new URL(request.url()).pathname);
    page.on("request", watch);
    await openTab("플레이어");
    await page.locator(".player-add input").fill("a b");
    await page.locator(".player-add").getByRole("button", { name: "추가" }).click();
    await page.locator(".player-add .field-error", { hasText: "마인크래프트 이름은 영문·숫자·밑줄로 16자까지예요." }).waitFor();
    await page.screenshot({ path: join(artifacts, "players.png") });
    page.off("request", watch);
    assert.deepEqual(calls.filter((c) => c.includes("toggle_player_access") || c.includes("lookup_mojang_profile")), []);
    assert.deepEqual(lists.map((file) => (existsSync(file) ? readFileSync(file, "utf8") : null)), before);
  });

  test("players: a stopped server finds the name at Mojang first; the saved data opens in the detail", async () => {
    const whitelist = join(folder, "whitelist.json");
    const before = existsSync(whitelist) ? readFileSync(whitelist, "utf8") : null;
    await page.locator(".player-add input").fill("Nobody_x");
    await page.locator(".player-add").getByRole("button", { name: "추가" }).click();
    // the name field says it, inside the form, and no notice comes up in the corner
    const said = page.locator('.player-add [role="alert"]');
    await said.waitFor();
    assert.equal(await said.innerText(), "Mojang에서 Nobody_x를 찾지 못했어요. 이름이 맞는지 확인해주세요. 서버를 켜 두면 이름만으로도 처리할 수 있어요.");
    assert.equal(await page.locator(".player-add input").getAttribute("aria-describedby"), await said.getAttribute("id"));
    assert.equal(await page.locator(".notice-stack .notice.error").count(), 0);
    assert.equal(existsSync(whitelist) ? readFileSync(whitelist, "utf8") : null, before);

    await page.locator(".player-add input").fill("steve_01");
    await page.locator(".player-add").getByRole("button", { name: "추가" }).click();
    const ask = page.locator(".dialog");
    await ask.getByText("Steve_01을 화이트리스트에 넣을까요?").waitFor();
    await ask.getByRole("button", { name: "넣기" }).click();
    assert.deepEqual(await nextNotice(), ["success", "Steve_01의 화이트리스트를 변경했어요."]);
    assert.deepEqual(JSON.parse(readFileSync(whitelist, "utf8")).map((e) => [e.uuid, e.name]), [[STEVE, "Steve_01"]]);
    // the field empties once the lists are read again
    await waitFor("the emptied name field", async () => (await page.locator(".player-add input").inputValue()) === "");
    await dismissNotices();

    await page.getByRole("button", { name: "Steve_01 메뉴" }).click();
    await page.getByRole("menuitem", { name: "자세히 보기" }).click();
    const detail = page.locator(".player-detail");
    await detail.getByText("저장된 플레이어 데이터").waitFor();
    const facts = Object.fromEntries(await detail.locator(".detail-facts div").evaluateAll((rows) => rows.map((r) => [r.querySelector("dt").textContent, r.querySelector("dd").textContent])));
    assert.deepEqual(facts, { 좌표: "-12, 64, 31", 체력: "18.5", 배고픔: "17", "경험치 레벨": "30", "게임 모드": "서바이벌" });
    assert.match(await detail.locator(".detail-head").innerText(), /minecraft:the_nether/);
    await detail.locator('.slot[data-item="minecraft:torch"] .count', { hasText: "32" }).waitFor();
    await detail.locator('.slot[data-item="minecraft:diamond_sword"]').waitFor();
    await detail.locator('.slot[data-item="minecraft:iron_helmet"]').waitFor();
    assert.equal(await detail.locator(".slot.empty", { hasText: "왼손" }).count(), 1);
    await page.screenshot({ path: join(artifacts, "player-detail.png") });
    await detail.getByRole("button", { name: "닫기" }).click();
    await detail.waitFor({ state: "detached" });
  });

  test("backups: \"지금 백업\" makes one; a running server asks first", async () => {
    await openTab("백업");
    await page.getByText("아직 백업이 없어요.", { exact: false }).waitFor();
    await page.getByRole("button", { name: "지금 백업" }).click();
    assert.deepEqual(await nextNotice(60_000), ["success", "백업했어요!"]);
    await page.locator(".backup-count strong", { hasText: "1벌" }).waitFor();
    assert.equal((await host.call("list_backups", { id: serverId })).length, 1);
    await page.screenshot({ path: join(artifacts, "backups.png") });
    await dismissNotices();

    await startServer();
    await openTab("백업");
    await page.getByRole("button", { name: "지금 백업" }).click();
    const dialog = page.locator(".dialog");
    await dialog.getByText("서버가 켜져 있어요. 그대로 백업할까요?").waitFor();
    await dialog.getByRole("button", { name: "취소" }).click();
    assert.equal((await host.call("list_backups", { id: serverId })).length, 1);
    await page.locator(".view-actions").getByRole("button", { name: "정지" }).click();
    await page.locator(".server-view .status-badge", { hasText: "정지됨" }).waitFor({ timeout: 30_000 });
    await page.locator(".notice-stack").getByText("서버 1을 정지했어요.").waitFor();
    await dismissNotices();
  });

  test("backups: a restore puts the folder back after a safety backup; a delete removes one", async () => {
    await openTab("백업");
    const before = readFileSync(join(folder, "windows.txt"), "utf8");
    writeFileSync(join(folder, "windows.txt"), "changed after the backup\n");
    const [kept] = await host.call("list_backups", { id: serverId });
    await page.locator(".backup-row").first().getByRole("button", { name: "복원" }).click();
    const dialog = page.locator(".dialog");
    await dialog.getByText(/ 백업으로 복원할까요\?$/).waitFor();
    await dialog.getByRole("button", { name: "복원" }).click();
    assert.deepEqual(await nextNotice(60_000), ["success", "백업으로 복원했어요!"]);
    await page.locator(".backup-count strong", { hasText: "2벌" }).waitFor();
    assert.equal(readFileSync(join(folder, "windows.txt"), "utf8"), before);
    const rows = await host.call("list_backups", { id: serverId });
    assert.equal(rows.length, 2);
    assert.equal(rows[1].fileName, kept.fileName);
    assert.equal(rows[0].note, "되돌리기 전");
    await dismissNotices();

    await page.getByRole("button", { name: `${rows[0].fileName} 삭제` }).click();
    await page.locator(".dialog").getByRole("button", { name: "삭제" }).click();
    assert.deepEqual(await nextNotice(), ["success", "백업을 삭제했어요."]);
    await page.locator(".backup-count strong", { hasText: "1벌" }).waitFor();
    assert.deepEqual((await host.call("list_backups", { id: serverId })).map((r) => r.fileName), [kept.fileName]);
    await dismissNotices();
  });

  test("players: with the server running a name goes to the console as it is, without a Mojang lookup", async () => {
    await startServer();
    await openTab("플레이어");
    await page.getByText("서버가 실행 중이라 콘솔 명령으로 바로 반영해요. 이름만 있으면 돼요.").waitFor();
    const sent = [];
    const watch = (request) => {
      const path = new URL(request.url()).pathname;
      if (path === "/api/toggle_player_access" || path === "/api/lookup_mojang_profile") sent.push([path, JSON.parse(request.postData())]);
    };
    page.on("request", watch);
    await page.locator(".player-add input").fill("Alex_2");
    await page.locator(".player-add").getByRole("button", { name: "추가" }).click();
    const ask = page.locator(".dialog");
    await ask.getByText("Alex_2를 화이트리스트에 넣을까요?").waitFor();
    await ask.getByRole("button", { name: "넣기" }).click();
    assert.deepEqual(await nextNotice(), ["success", "Alex_2의 화이트리스트를 변경했어요."]);
    page.off("request", watch);
    assert.deepEqual(sent, [["/api/toggle_player_access", { input: { id: serverId, name: "Alex_2", uuid: "", action: "whitelist" } }]]);
    await dismissNotices();
    await page.locator(".view-actions").getByRole("button", { name: "정지" }).click();
    await page.locator(".server-view .status-badge", { hasText: "정지됨" }).waitFor({ timeout: 30_000 });
    await dismissNotices();
  });

  test("worlds: settings are saved with the folder they were read from and only the changed rules", async () => {
    await page.locator(".view-actions").waitFor();
    await openTab("월드");
    const row = page.locator('.world-row[data-world="world"]');
    await row.getByRole("button", { name: "설정 열기" }).click();
    const sheet = page.locator(".world-settings");
    await sheet.getByText("Shown Name").waitFor();
    await sheet.locator('.rule[data-rule="keepInventory"] [role="switch"]').click();
    let sent = null;
    const watch = (request) => new URL(request.url()).pathname === "/api/save_world_settings" && (sent = JSON.parse(request.postData()));
    page.on("request", watch);
    await sheet.getByRole("button", { name: "저장", exact: true }).click();
    await page.locator(".dialog").getByRole("button", { name: "저장하기" }).click();
    assert.deepEqual(await nextNotice(), ["success", "월드 설정을 저장했어요!"]);
    page.off("request", watch);
    assert.equal(sent.input.world, "world");
    assert.deepEqual(sent.input.gameRules, [{ name: "keepInventory", value: "true" }]);
    const reread = await host.call("read_world_settings", { id: serverId, world: "world" });
    assert.equal(reread.gameRules.find((r) => r.name === "keepInventory").value, "true");
    assert.equal(reread.gameRules.find((r) => r.name === "randomTickSpeed").value, "3");
    await dismissNotices();
  });

  test("worlds: a bookmark at (-100, 12) shows its nether place", async () => {
    await page.locator(".worlds-tab").getByRole("tab", { name: "좌표" }).click();
    const form = page.locator(".bookmark-form");
    await form.getByLabel("이름 (예: 네더 요새)").fill("fort");
    await form.getByLabel("X", { exact: true }).fill("-100");
    await form.getByLabel("Z", { exact: true }).fill("12");
    await form.getByRole("button", { name: "저장" }).click();
    assert.deepEqual(await nextNotice(), ["success", "fort를 저장했어요."]);
    await page.locator('.bookmark-row[data-bookmark="fort"] .conversion', { hasText: "네더 -12, 2" }).waitFor();
    await page.screenshot({ path: join(artifacts, "worlds-marks.png") });
    await dismissNotices();
  });

  test("add-ons: a zip on Paper is refused in the page; a jar goes in with its notice", async () => {
    await page.locator(".sidebar").getByRole("button", { name: "내 서버" }).click();
    await page.locator(`.server-card[data-server-id="${paperId}"]`).click();
    await openTab("플러그인");
    await page.locator('.addon-row[data-file="Greeter.jar"]').waitFor();
    const calls = [];
    const watch = (request) => new URL(request.url()).pathname === "/api/add_addon_upload" && calls.push(request.postData());
    page.on("request", watch);
    let chooser = page.waitForEvent("filechooser");
    await page.getByRole("button", { name: "직접 추가" }).click();
    await (await chooser).setFiles([{ name: "pack.zip", mimeType: "application/zip", buffer: storedZip({ "a.txt": "a" }) }]);
    assert.deepEqual(await nextNotice(), ["error", ".jar 파일만 추가할 수 있어요."]);
    assert.equal(calls.length, 0);
    await dismissNotices();

    chooser = page.waitForEvent("filechooser");
    await page.getByRole("button", { name: "직접 추가" }).click();
    await (await chooser).setFiles([{ name: "Waver.jar", mimeType: "application/java-archive", buffer: pluginJar("Waver", "2.0.0") }]);
    assert.deepEqual(await nextNotice(), ["success", "1개를 새로 넣었어요."]);
    page.off("request", watch);
    assert.equal(calls.length, 1);
    // the browser's road takes no path of the host's: add_addon_files is refused whatever the role
    const refused = await page.evaluate(async (id) => {
      const reply = await fetch("/api/add_addon_files", {
        method: "POST", headers: { "Content-Type": "application/json", "X-QD-Session": sessionStorage.getItem("qd-session") ?? "" },
        body: JSON.stringify({ id, paths: ["/etc/hostname"] }),
      });
      return reply.json();
    }, paperId);
    assert.deepEqual(refused, { error: "웹에서는 할 수 없는 일이에요." });
    await page.locator('.addon-row[data-file="Waver.jar"]').waitFor();
    assert.ok(existsSync(join(paper, "plugins", "Waver.jar")));
    await page.screenshot({ path: join(artifacts, "addons.png") });
    await dismissNotices();

    // dragging over the rows picks both; the click that ends the drag opens nothing
    const from = await page.locator('.addon-row[data-file="Greeter.jar"] .row-main').boundingBox();
    const to = await page.locator('.addon-row[data-file="Waver.jar"] .row-main').boundingBox();
    await page.mouse.move(from.x + 10, from.y + 10);
    await page.mouse.down();
    await page.mouse.move(to.x + 10, to.y + 10, { steps: 6 });
    await page.mouse.up();
    const bar = page.locator(".addons-tab .pick-bar");
    await bar.getByText("2개 선택").waitFor();
    assert.equal(await page.locator(".catalog, .project-page").count(), 0);
    await bar.getByRole("button", { name: "선택 해제" }).click();
  });

  test("every tab is drawn at 1440x900: each region has a box and holds a picture, and the page matches its approved picture", async () => {
    // the last selector is what the tab shows once it has settled
    const regions = {
      파일: [".path-bar", ".file-header", ".file-list", '.file-row[data-path="plugins"]'],
      플러그인: [".content-head", ".addon-filters", ".addon-table", '.addon-row[data-file="Greeter.jar"] .new-version'],
      월드: [".worlds-tab .segmented", ".worlds-tab .content-head", ".worlds-tab .content-empty"],
      플레이어: [".content-head", ".player-add", ".filter-tabs"],
      백업: [".content-head", ".summary", ".backups-tab .content-empty"],
    };
    // file times follow the real files, not the page's clock
    const volatile = [".file-open .time"];
    const names = { 파일: "files", 플러그인: "addons", 월드: "worlds", 플레이어: "players", 백업: "backups" };
    for (const [tab, selectors] of Object.entries(regions)) {
      await openTab(tab);
      await page.locator(".tab-area").locator(selectors.at(-1)).first().waitFor();
      await dismissNotices();
      await page.mouse.move(0, 899);
      await page.waitForTimeout(150);
      const png = await page.screenshot({ animations: "disabled", caret: "hide", mask: volatile.map((m) => page.locator(m)) });
      writeFileSync(join(artifacts, `tab-${names[tab]}.png`), png);
      for (const selector of selectors) {
        const region = page.locator(".tab-area").locator(selector).first();
        const box = await region.boundingBox();
        assert.ok(box && box.width > 0 && box.height > 0, `${tab} ${selector} has a box`);
        const content = pictureContent(decodePng(await region.screenshot()));
        assert.ok(content.colours >= 16 && content.otherShare >= 0.01, `${tab} ${selector} is not blank: ${JSON.stringify(content)}`);
      }
      const share = differingShare(png, `content-${names[tab]}`, approved, artifacts);
      assert.ok(share <= ALLOWED_SHARE, `${tab}: ${(share * 100).toFixed(2)} % of the pixels differ from the approved picture`);
    }
  });

  test("add-ons: the catalog finds a project; its page runs nothing of its body; installing asks for what it needs", async () => {
    await page.locator(".sidebar").getByRole("button", { name: "내 서버" }).click();
    await page.locator(`.server-card[data-server-id="${paperId}"]`).click();
    await openTab("플러그인");
    await page.locator('.addon-row[data-file="Greeter.jar"]').waitFor();
    await page.getByRole("button", { name: "플러그인 추가" }).click();
    const card = page.locator('.catalog-card[data-project="worldtools"]');
    await card.waitFor();
    assert.match(await card.innerText(), /12k/);
    assert.match(await card.innerText(), /1\.21\.1 지원/);
    await page.screenshot({ path: join(artifacts, "catalog.png") });
    const searches = services.requests.filter((r) => r.path === "/v2/search");
    assert.ok(searches.length >= 1, "the catalog searched Modrinth");

    await card.locator(".card-title").click();
    const project = page.locator('.project-page[data-project="worldtools"]');
    await project.locator(".project-body").getByText("Tools for worlds.").waitFor();
    const body = project.locator(".project-body");
    assert.equal(await body.locator("script").count(), 0);
    assert.equal(await body.locator("img[onerror]").count(), 0);
    assert.equal(await body.locator('a[href^="javascript:"]').count(), 0);
    assert.equal(await page.evaluate(() => window.__ran ?? null), null);
    // a link of the body opens outside, without a way back to this page, and the view stays
    const at = page.url();
    await page.context().route("https://example.org/**", (route) => route.fulfill({ contentType: "text/html", body: "<p>docs</p>" }));
    const popup = page.context().waitForEvent("page");
    await body.getByRole("link", { name: "docs" }).click();
    const opened = await popup;
    assert.equal(opened.url(), "https://example.org/docs");
    assert.equal(await opened.evaluate(() => window.opener), null);
    await opened.close();
    await page.context().unroute("https://example.org/**");
    assert.equal(page.url(), at);
    await project.waitFor();
    await page.screenshot({ path: join(artifacts, "project.png") });

    await project.locator(".card-side").getByRole("button", { name: "설치" }).click();
    const dialog = page.locator(".dependency-dialog");
    await dialog.getByText("함께 필요한 것이 있어요").waitFor();
    assert.equal(await dialog.locator('.dep-group.required [data-project="corelib"]').getAttribute("aria-checked"), "true");
    assert.equal(await dialog.locator('.dep-group.optional [data-project="extras"]').getAttribute("aria-checked"), "false");
    await page.screenshot({ path: join(artifacts, "dependencies.png") });
    await dialog.getByRole("button", { name: "2개 설치" }).click();
    assert.deepEqual(await nextNotice(30_000), ["success", "World Tools와 함께 필요한 1개를 설치했어요."]);
    assert.ok(existsSync(join(paper, "plugins", "worldtools-1.0.0.jar")));
    assert.ok(existsSync(join(paper, "plugins", "corelib-3.0.0.jar")));
    assert.equal(existsSync(join(paper, "plugins", "extras-0.9.0.jar")), false);
    await project.locator(".card-side").getByText("설치됨").waitFor();
    await dismissNotices();
    await project.getByRole("button", { name: "목록으로" }).click();
    await page.getByRole("button", { name: "돌아가기" }).click();
    await page.locator('.addon-row[data-file="worldtools-1.0.0.jar"]').waitFor();
  });

  test("add-ons: an update found on Modrinth is applied, and the kept old file is put back", async () => {
    const row = page.locator('.addon-row[data-file="Greeter.jar"]');
    await openTab("파일");
    await openTab("플러그인");
    await row.getByRole("button", { name: "새 버전 1.1.0" }).waitFor();
    await page.getByRole("button", { name: /모두 업데이트/ }).click();
    const dialog = page.locator(".upd-dialog");
    await dialog.locator('.upd-row[data-file="Greeter.jar"]').getByText("1.1.0").waitFor();
    await page.screenshot({ path: join(artifacts, "updates.png") });
    await dialog.getByRole("button", { name: "1개 업데이트" }).click();
    assert.deepEqual(await nextNotice(30_000), ["success", "업데이트를 적용하고 이전 파일을 보관했어요."]);
    await dismissNotices();
    assert.ok(existsSync(join(paper, "plugins", "greeter-1.1.0.jar")));
    assert.equal(existsSync(join(paper, "plugins", "Greeter.jar")), false);

    // the kept file shows once the tab opens again
    await openTab("파일");
    await openTab("플러그인");
    const kept = page.locator(".rollback-list .rollback-row", { hasText: "Greeter.jar" });
    await kept.click();
    await page.locator(".dialog").getByRole("button", { name: "복원" }).click();
    assert.deepEqual(await nextNotice(), ["success", "이전 버전으로 복원했어요!"]);
    assert.ok(existsSync(join(paper, "plugins", "Greeter.jar")));
    await dismissNotices();

    // another version goes in before the installed file leaves
    const current = page.locator('.addon-row[data-file="greeter-1.1.0.jar"]');
    await current.getByRole("button", { name: "버전 변경" }).click();
    const picker = page.locator(".version-picker");
    await picker.locator('.picker-row[data-version="gr-100"]').click();
    await picker.getByRole("button", { name: "이 버전으로 변경" }).click();
    const [kind, text] = await nextNotice(30_000);
    assert.equal(kind, "success");
    assert.match(text, /^Greeter를 .*1\.0\.0으로 변경했어요\.$/);
    assert.ok(existsSync(join(paper, "plugins", "greeter-1.0.0.jar")));
    assert.equal(existsSync(join(paper, "plugins", "greeter-1.1.0.jar")), false);
    await dismissNotices();
  });

  test("add-ons: a version change whose download fails keeps the installed file and says why", async () => {
    // served bytes that do not match the digest the API gives
    const { version } = services.addVersion("greeter", "gr-120", "1.2.0", pluginJar("Greeter", "1.2.0"), { games: [(await host.call("list_instances")).find((r) => r.id === paperId).version] });
    version.files[0].hashes.sha512 = "0".repeat(128);
    const deletes = [];
    const watch = (request) => new URL(request.url()).pathname === "/api/delete_addon" && deletes.push(request.postData());
    page.on("request", watch);
    const current = page.locator('.addon-row[data-file="greeter-1.0.0.jar"]');
    await current.getByRole("button", { name: "버전 변경" }).click();
    const picker = page.locator(".version-picker");
    await picker.locator('.picker-row[data-version="gr-120"]').click();
    await picker.getByRole("button", { name: "이 버전으로 변경" }).click();
    assert.deepEqual(await nextNotice(30_000), ["error", "모드·플러그인 파일의 SHA-512 검증에 실패했어요. 파일을 설치하지 않았어요."]);
    page.off("request", watch);
    assert.deepEqual(deletes, []);
    assert.ok(existsSync(join(paper, "plugins", "greeter-1.0.0.jar")));
    assert.equal(existsSync(join(paper, "plugins", "greeter-1.2.0.jar")), false);
    await current.waitFor();
    await dismissNotices();
  });

  // --- addons34 ---
  /** The Modrinth searches sent since `from`, as the program asked for them. */
  const searchesSince = (from) => services.requests.slice(from).filter((r) => r.path === "/v2/search").map((r) => {
    const asked = new URLSearchParams(r.query);
    return { query: asked.get("query"), facets: JSON.parse(asked.get("facets")), offset: asked.get("offset"), index: asked.get("index") };
  });

  /** Does what the page is told and answers the one search it sends to Modrinth. */
  async function searchAfter(action) {
    const from = services.requests.length;
    await action();
    await waitFor("the search at Modrinth", () => searchesSince(from).length > 0);
    return searchesSince(from)[0];
  }

  async function paperGame() {
    return (await host.call("list_instances")).find((r) => r.id === paperId).version;
  }

  test("add-ons: the switch renames the file to .disabled and back; the row keeps its title and shows the state", async () => {
    const plugins = join(paper, "plugins");
    const row = (file) => page.locator(`.addon-row[data-file="${file}"]`);
    await row("worldtools-1.0.0.jar").locator(".row-main strong", { hasText: "World Tools" }).waitFor();
    await row("worldtools-1.0.0.jar").getByRole("switch", { name: "끄기" }).click();
    assert.deepEqual(await nextNotice(), ["success", "World Tools를 껐어요."]);
    const off = row("worldtools-1.0.0.jar.disabled");
    await off.waitFor();
    assert.match(await off.getAttribute("class"), /\boff\b/);
    assert.equal(await off.getByRole("switch").getAttribute("aria-checked"), "false");
    // the metadata followed the file to its new name
    assert.equal(await off.locator(".row-main strong").innerText(), "World Tools");
    assert.equal(await off.locator(".addon-version small").innerText(), "worldtools-1.0.0.jar");
    assert.ok(existsSync(join(plugins, "worldtools-1.0.0.jar.disabled")));
    assert.equal(existsSync(join(plugins, "worldtools-1.0.0.jar")), false);
    await page.locator(".addon-filters button", { hasText: "꺼짐" }).locator("em", { hasText: "1" }).waitFor();
    await dismissNotices();

    await off.getByRole("switch", { name: "켜기" }).click();
    assert.deepEqual(await nextNotice(), ["success", "World Tools를 켰어요."]);
    const on = row("worldtools-1.0.0.jar");
    await on.waitFor();
    assert.doesNotMatch(await on.getAttribute("class"), /\boff\b/);
    assert.ok(existsSync(join(plugins, "worldtools-1.0.0.jar")));
    assert.equal(existsSync(join(plugins, "worldtools-1.0.0.jar.disabled")), false);
    assert.equal(await page.locator(".addon-filters button", { hasText: "꺼짐" }).count(), 0);
    await dismissNotices();
  });

  test("add-ons: deleting asks first; the file leaves the folder for the server's trash", async () => {
    const row = page.locator('.addon-row[data-file="Waver.jar"]');
    await row.getByRole("button", { name: "삭제" }).click();
    const dialog = page.locator(".dialog");
    await dialog.getByText("Waver를 삭제할까요?").waitFor();
    await dialog.getByText("바로 지우지 않고 앱 보관 폴더로 옮겨요. 서버 폴더에는 아무것도 남지 않고, 필요하면 되찾을 수 있어요.").waitFor();
    // a refusal keeps the file
    await dialog.getByRole("button", { name: "취소" }).click();
    await dialog.waitFor({ state: "detached" });
    assert.ok(existsSync(join(paper, "plugins", "Waver.jar")));

    await row.getByRole("button", { name: "삭제" }).click();
    await dialog.getByRole("button", { name: "삭제" }).click();
    assert.deepEqual(await nextNotice(), ["success", "Waver를 삭제했어요."]);
    await row.waitFor({ state: "detached" });
    assert.equal(existsSync(join(paper, "plugins", "Waver.jar")), false);
    const trash = await host.call("list_server_trash", { id: paperId });
    assert.equal(trash.filter((t) => t.name === "Waver.jar").length, 1);
    await dismissNotices();
  });

  test("catalog: the rail's category, versions and the typed words reach Modrinth's search; the version rail shows 8 and the rest on asking", async () => {
    const game = await paperGame();
    const base = [["project_type:plugin"], ["categories:paper"]];
    const side = ["server_side:required", "server_side:optional"];
    const opening = await searchAfter(() => page.getByRole("button", { name: "플러그인 추가" }).click());
    assert.deepEqual(opening, { query: "", facets: [...base, [`versions:${game}`], side], offset: "0", index: "downloads" });
    await page.locator('.catalog-card[data-project="greeter"]').waitFor();

    // PaperMC knows twelve versions: eight show, the other four on asking
    const rail = page.locator(".version-rail");
    const more = rail.getByRole("button", { name: "더 보기 (4)" });
    await more.waitFor();
    assert.equal(await rail.locator('input[type="checkbox"]').count(), 8);
    assert.equal(await rail.locator(".check-row", { hasText: "이 서버" }).locator("span").innerText(), game);
    await more.click();
    await rail.getByRole("button", { name: "접기" }).waitFor();
    assert.equal(await rail.locator('input[type="checkbox"]').count(), 12);
    await page.screenshot({ path: join(artifacts, "catalog-rail.png") });

    const ticked = await searchAfter(() => rail.locator(".check-row", { hasText: "1.18.2" }).locator("input").check());
    assert.deepEqual(ticked.facets, [...base, [`versions:${game}`, "versions:1.18.2"], side]);
    const tools = await searchAfter(() => page.locator(".catalog-rail .pill", { hasText: "도구" }).click());
    assert.deepEqual(tools.facets, [...base, [`versions:${game}`, "versions:1.18.2"], side, ["categories:utility"]]);
    // only one category at a time
    const magic = await searchAfter(() => page.locator(".catalog-rail .pill", { hasText: "마법" }).click());
    assert.deepEqual(magic.facets.at(-1), ["categories:magic"]);
    const typed = await searchAfter(() => page.locator(".catalog-search input").fill("world"));
    assert.deepEqual(typed, { query: "world", facets: [...base, [`versions:${game}`, "versions:1.18.2"], side, ["categories:magic"]], offset: "0", index: "downloads" });
    const all = await searchAfter(() => page.locator(".catalog-rail .pill", { hasText: "전체" }).click());
    assert.deepEqual(all.facets, [...base, [`versions:${game}`, "versions:1.18.2"], side]);
    // no version ticked: no version filter at all
    await searchAfter(() => rail.locator(".check-row", { hasText: "1.18.2" }).locator("input").uncheck());
    const none = await searchAfter(() => rail.locator(".check-row", { hasText: "이 서버" }).locator("input").uncheck());
    assert.deepEqual(none.facets, [...base, side]);
    await rail.getByRole("button", { name: "접기" }).click();
    await more.waitFor();
    await page.getByRole("button", { name: "돌아가기" }).click();
    await page.locator('.addon-row[data-file="Greeter.jar"]').waitFor();
  });

  test("monitor: the Drovank strip offers the newer build of an old add-on and takes it out after asking", async () => {
    const plugins = join(paper, "plugins");
    const status = await host.call("addon_status", { id: paperId });
    const old = status.latestVersion - 1;
    writeFileSync(join(plugins, `Ostrivelkane-${old}.jar`), storedZip({ "plugin.yml": `name: Ostrivelkane\nversion: ${old}\nmain: e2e.Old\n` }));
    await openTab("모니터");
    const strip = page.locator(".addon-strip");
    await strip.getByText(`v${old}`).waitFor();
    assert.match(await strip.innerText(), /^Drovank 플러그인/);
    // the particle follows the number's reading, which the particle table's own tests hold
    const update = strip.getByRole("button", { name: new RegExp(`^v${status.latestVersion}(으로|로) 올리기$`) });
    assert.equal(await update.isEnabled(), true);
    await page.screenshot({ path: join(artifacts, "monitor-strip.png") });

    await strip.getByRole("button", { name: "제거" }).click();
    const dialog = page.locator(".dialog");
    await dialog.getByText("Drovank 플러그인을 제거할까요?").waitFor();
    await dialog.getByText("설치한 파일만 제거해요. 모니터의 TPS·접속자와 지도 위 자리가 안 보이게 돼요.").waitFor();
    await dialog.getByRole("button", { name: "제거" }).click();
    assert.deepEqual(await nextNotice(), ["success", "Drovank 플러그인을 제거했어요."]);
    assert.equal(existsSync(join(plugins, `Ostrivelkane-${old}.jar`)), false);
    await strip.getByText("아직 없어요. 넣으면 TPS·접속자·지도 위 자리가 보여요.").waitFor();
    assert.equal(await strip.getByRole("button", { name: "설치" }).isEnabled(), true);
    await dismissNotices();
    await openTab("플러그인");
    await page.locator('.addon-row[data-file="Greeter.jar"]').waitFor();
  });

  test("add-ons: an update taken while the server runs waits in the queue, shows in the tab and goes in at the next start", async () => {
    const plugins = join(paper, "plugins");
    await startServer();
    // the strip cannot install into a running server
    await openTab("모니터");
    const strip = page.locator(".addon-strip");
    await strip.getByText("서버를 먼저 정지해주세요.").waitFor();
    assert.equal(await strip.getByRole("button", { name: "설치" }).isDisabled(), true);

    await openTab("플러그인");
    const take = page.getByRole("button", { name: /^받아서 대기/ });
    await take.click();
    const dialog = page.locator(".upd-dialog");
    await dialog.locator('.upd-row[data-file="Greeter.jar"]').waitFor();
    // the copy under the other name waits for another day
    for (const other of await dialog.locator('.upd-row:not([data-file="Greeter.jar"]) input[type="checkbox"]').all()) await other.uncheck();
    await dialog.getByRole("button", { name: "1개 업데이트" }).click();
    assert.deepEqual(await nextNotice(30_000), ["success", "1개를 받아 뒀어요. 서버를 다시 시작하면 적용돼요."]);
    await dialog.waitFor({ state: "detached" });
    const queue = page.locator(".pending-list");
    await queue.getByText("1개를 받아 뒀어요").waitFor();
    assert.match(await queue.innerText(), /재시작하면 적용돼요/);
    assert.match(await queue.locator(".pending-row").innerText(), /1\.0\.0 → 1\.1\.0 · 저장소/);
    await page.screenshot({ path: join(artifacts, "addons-pending.png") });
    // nothing changed in the folder of the running server
    assert.ok(existsSync(join(plugins, "Greeter.jar")));
    assert.equal(existsSync(join(plugins, "greeter-1.1.0.jar")), false);
    await dismissNotices();

    const stop = async () => {
      await page.locator(".view-actions").getByRole("button", { name: "정지" }).click();
      await page.locator(".server-view .status-badge", { hasText: "정지됨" }).waitFor({ timeout: 30_000 });
      await dismissNotices();
    };
    // stopping keeps the queue: the next start puts it in place
    await stop();
    assert.equal((await host.call("list_pending_addons", { id: paperId })).length, 1);
    assert.ok(existsSync(join(plugins, "Greeter.jar")));
    await startServer();
    assert.ok(existsSync(join(plugins, "greeter-1.1.0.jar")));
    assert.equal(existsSync(join(plugins, "Greeter.jar")), false);
    assert.deepEqual(await host.call("list_pending_addons", { id: paperId }), []);
    await stop();
    await openTab("파일");
    await openTab("플러그인");
    await page.locator('.addon-row[data-file="greeter-1.1.0.jar"]').waitFor();
    assert.equal(await queue.count(), 0);

    // the folder as the next tests expect it: the kept file back, the new one out
    await page.locator(".rollback-list .rollback-row", { hasText: "Greeter.jar" }).first().click();
    await page.locator(".dialog").getByRole("button", { name: "복원" }).click();
    assert.deepEqual(await nextNotice(), ["success", "이전 버전으로 복원했어요!"]);
    await dismissNotices();
    await page.locator('.addon-row[data-file="greeter-1.1.0.jar"]').getByRole("button", { name: "삭제" }).click();
    await page.locator(".dialog").getByRole("button", { name: "삭제" }).click();
    assert.deepEqual(await nextNotice(), ["success", "Greeter를 삭제했어요."]);
    await page.locator('.addon-row[data-file="greeter-1.1.0.jar"]').waitFor({ state: "detached" });
    assert.ok(existsSync(join(plugins, "Greeter.jar")));
    await dismissNotices();
  });

  test("a tab opened while the start is still answering stays open when its answer comes", async () => {
    // the start's answer is held back after the server runs, as a busy machine holds it
    let answer;
    const held = new Promise((done) => (answer = done));
    const hold = async (route) => {
      const response = await route.fetch();
      await held;
      await route.fulfill({ response });
    };
    // the page's calls still out (its event stream aside)
    const asking = new Set();
    const out = (request) => new URL(request.url()).pathname.startsWith("/api/") && asking.add(request);
    const back = (request) => asking.delete(request);
    await page.route("**/api/start_instance", hold);
    page.on("request", out);
    page.on("requestfinished", back);
    page.on("requestfailed", back);
    const selected = (label) => page.locator(".tab-list").getByRole("tab", { name: label, selected: true });
    try {
      await page.locator(".sidebar").getByRole("button", { name: "내 서버" }).click();
      await page.locator(`.server-card[data-server-id="${paperId}"]`).click();
      await openTab("플러그인");
      await startServer();
      await openTab("모니터");
      await selected("모니터").waitFor();
      answer();
      // what the page does on the answer (the lists read anew) is over once no call has been out for a while
      let quiet = 0;
      await waitFor("the page done with the start's answer", async () => {
        quiet = asking.size === 0 ? quiet + 1 : 0;
        return quiet >= 3;
      });
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      assert.equal(await selected("모니터").count(), 1, "the monitor the owner opened is still shown");
    } finally {
      answer();
      await page.unroute("**/api/start_instance", hold);
      page.off("request", out);
      page.off("requestfinished", back);
      page.off("requestfailed", back);
      // stopped again for the next tests, whatever this one found
      await page.locator(".view-actions").getByRole("button", { name: "정지" }).click();
      await page.locator(".server-view .status-badge", { hasText: "정지됨" }).waitFor({ timeout: 30_000 });
      await dismissNotices();
      await openTab("플러그인");
    }
  });

  test("worlds: the map draws the tiles of the add-on's region summaries", async () => {
    // the add-on's jar and its map folder, as the server would leave them
    writeFileSync(join(paper, "plugins", "Ostrivelkane-1.jar"), storedZip({ "plugin.yml": "name: Ostrivelkane\nversion: 1\nmain: e2e.Map\n" }));
    mkdirSync(join(paper, "world"), { recursive: true });
    writeFileSync(join(paper, "world", "level.dat"), nbtFile({ Data: { LevelName: ["string", "world"], LastPlayed: ["long", 0] } }));
    const maps = join(paper, "plugins", "Ostrivelkane", "map");
    mkdirSync(join(maps, "overworld"), { recursive: true });
    const writer = join(root, "tests", "map", "mnm_writer.py");
    const spec = join(tmp, "region.json");
    const columns = [];
    for (let x = 0; x < 512; x += 4) for (let z = 0; z < 512; z += 4) if ((x + z) % 64 < 32) columns.push([x, z, 1, 0, 0, 70, 3, 0]);
    writeFileSync(spec, JSON.stringify({ blocks: ["minecraft:grass_block", "minecraft:water"], biomes: ["minecraft:plains"], fill: [0, 0xffff, 0, 64, 0, 0], columns }));
    for (const region of ["r.0.0.mnm", "r.1.1.mnm", "r.-1.0.mnm"]) execFileSync("python3", [writer, "region", spec, join(maps, "overworld", region)]);
    execFileSync("python3", [writer, "png", "256", "256", "145", "189", "89", join(maps, "grass.png")]);
    execFileSync("python3", [writer, "png", "256", "256", "72", "181", "24", join(maps, "foliage.png")]);
    writeFileSync(join(maps, "palette.json"), JSON.stringify({ blocks: { "minecraft:grass_block": ["7fb238", "grass"], "minecraft:water": ["3f76e4", "water"] } }));

    const asked = [];
    const watch = (request) => new URL(request.url()).pathname === "/api/render_map_tile" && asked.push(JSON.parse(request.postData()));
    page.on("request", watch);
    await page.locator(".sidebar").getByRole("button", { name: "내 서버" }).click();
    await page.locator(`.server-card[data-server-id="${paperId}"]`).click();
    await openTab("월드");
    await page.getByRole("button", { name: "world 지도 열기" }).click();
    const tiles = page.locator(".map-stage img.map-tile");
    // drawn once the count of tiles has held still for a second
    let seen = -1;
    let since = Date.now();
    await waitFor("the drawn tiles", async () => {
      const now = await tiles.count();
      if (now !== seen) [seen, since] = [now, Date.now()];
      return now >= 3 && Date.now() - since > 1000;
    }, { timeout: 30_000 });
    page.off("request", watch);
    assert.ok(asked.length > 0);
    for (const args of asked) assert.deepEqual(Object.keys(args).sort(), ["id", "night", "realm", "ty", "tx", "z"].sort());
    const first = await tiles.first().getAttribute("src");
    assert.match(first, /^data:image\/png;base64,/);
    await page.screenshot({ path: join(artifacts, "worlds-map.png") });
    await page.locator(".map-page").getByRole("button", { name: "돌아가기" }).click();
  });

  // --- worlds34 ---
  const ALEX_MAP = "a1e0a1e0-0000-4000-8000-00000000a1e0";
  const SAM_MAP = "5a305a30-0000-4000-8000-000000005a30";
  const NELL_MAP = "be11be11-0000-4000-8000-00000000be11";
  const BAN_QUESTION_BODY = "서버에 못 들어와요. 접속 중이면 바로 끊겨요. 차단 갈래에서 풀 수 있어요.";

  /** Answers the open question after checking its title, body and confirm button (label and kind). */
  async function answerQuestion(title, body, button, danger) {
    const dialog = page.locator(".dialog")
      .filter({ has: page.locator(".dialog-title").getByText(title, { exact: true }) })
      .filter({ has: page.locator(".dialog-body").getByText(body, { exact: true }) });
    await dialog.waitFor();
    const confirm = dialog.locator('.dialog-actions button[type="submit"]');
    assert.equal((await confirm.innerText()).trim(), button);
    assert.equal(await confirm.evaluate((b) => b.classList.contains("danger")), danger);
    await confirm.click();
    await dialog.waitFor({ state: "detached" });
  }

  /** The API calls named in `names`, with their bodies, made while `run` runs. */
  async function callsDuring(names, run) {
    const seen = [];
    const watch = (request) => {
      const name = new URL(request.url()).pathname.replace(/^\/api\//, "");
      if (names.includes(name)) seen.push([name, JSON.parse(request.postData())]);
    };
    page.on("request", watch);
    try {
      await run();
    } finally {
      page.off("request", watch);
    }
    return seen;
  }

  /** Waits for `n` animation frames of the page. */
  function frames(n) {
    return page.evaluate((left) => new Promise((done) => {
      const step = () => (left-- > 0 ? requestAnimationFrame(step) : done());
      step();
    }), n);
  }

  /** Where a map pin stands on screen: the stage's inner corner plus the pin's offsets. */
  async function pinAnchor(pin) {
    return pin.evaluate((el) => {
      const stage = el.parentElement;
      const r = stage.getBoundingClientRect();
      return { x: r.left + stage.clientLeft + parseFloat(el.style.left), y: r.top + stage.clientTop + parseFloat(el.style.top) };
    });
  }

  test("worlds: the map pins online players, where players away were last, and the realm's bookmarks", async () => {
    const cache = join(paper, "usercache.json");
    writeFileSync(cache, JSON.stringify([["Alex_map", ALEX_MAP], ["Sam_map", SAM_MAP], ["Nell_map", NELL_MAP]]
      .map(([name, uuid]) => ({ name, uuid, expiresOn: "2027-01-01 00:00:00 +0000" }))));
    const saves = join(paper, "world", "playerdata");
    mkdirSync(saves, { recursive: true });
    // Alex is online, so the live place counts and not the save; Nell was last in the nether
    const spots = [[SAM_MAP, "minecraft:overworld", 300, 400], [ALEX_MAP, "minecraft:overworld", -300, -50], [NELL_MAP, "minecraft:the_nether", 20, 20]];
    for (const [uuid, dimension, x, z] of spots) {
      writeFileSync(join(saves, `${uuid}.dat`), nbtFile({ Dimension: ["string", dimension], Pos: ["list", "double", [x, 64, z]] }));
    }
    // the add-on's live state, fresh for the whole test
    const live = join(paper, "plugins", "Ostrivelkane", "live.json");
    writeFileSync(live, JSON.stringify({ at: Date.now() + 3_600_000, players: [
      { name: "Alex_map", world: "world", x: 100.4, y: 64, z: 50.7 },
      { name: "Nora_map", world: "world_nether", x: 10, y: 64, z: 10 },
      { name: "Odd_map", world: "minecraft:overworld", x: 10, y: 64, z: 10 },
    ] }));
    // saved while the tab shows: the map reads the bookmarks again
    for (const [name, dimension, x, z] of [["camp", "overworld", -200, 300], ["gate", "nether", 10, 10]]) {
      await host.call("save_bookmark", { input: { id: null, serverId: paperId, name, dimension, x, y: 70, z, note: "" } });
    }

    await page.getByRole("button", { name: "world 지도 열기" }).click();
    const stage = page.locator(".map-stage");
    const pin = (label) => stage.locator(".map-pin").filter({ has: page.locator("small").getByText(label, { exact: true }) });
    await pin("Alex_map").waitFor();
    await pin("Sam_map").waitFor();
    await pin("camp").locator(".dot").waitFor();
    assert.deepEqual((await stage.locator(".map-pin small").allInnerTexts()).sort(), ["Alex_map", "Sam_map", "camp"]);

    const alex = pin("Alex_map");
    assert.deepEqual(await alex.locator(".face").evaluate((f) => [f.className, f.dataset.tip]), ["face online", "지금 접속 중"]);
    const sam = pin("Sam_map");
    assert.equal(await sam.getAttribute("data-tip"), "Sam_map · 접속 중이 아니에요. 마지막으로 있던 자리예요.");
    assert.deepEqual(await sam.locator(".face").evaluate((f) => [f.className, f.dataset.tip]), ["face offline", "접속 중이 아님"]);
    assert.equal(await pin("camp").locator(".face").count(), 0);

    // each pin is centred on its block: the bar reads, under the pointer next to it, the block
    // that lies that many pixels (2 blocks each at the start) away from the pin's
    await page.locator(".map-bar .muted").getByText("한 점에 2블록", { exact: true }).waitFor();
    const bar = page.locator(".map-bar .mono");
    for (const [label, x, z] of [["Alex_map", 100.4, 50.7], ["Sam_map", 300, 400], ["camp", -200, 300]]) {
      const at = await pinAnchor(pin(label));
      const box = await pin(label).boundingBox();
      assert.ok(Math.abs(box.x + box.width / 2 - at.x) <= 1 && Math.abs(box.y + box.height / 2 - at.y) <= 1, `${label} is centred`);
      const pointer = { x: Math.round(at.x), y: Math.round(at.y) };
      await page.mouse.move(pointer.x, pointer.y);
      await bar.getByText(/^X -?\d+ {3}Z -?\d+$/).waitFor();
      const [, readX, readZ] = /^X (-?\d+) {3}Z (-?\d+)$/.exec(await bar.innerText()).map(Number);
      const wantX = x + 2 * (pointer.x - at.x);
      const wantZ = z + 2 * (pointer.y - at.y);
      assert.ok(wantX - readX > -1e-6 && wantX - readX < 1 + 1e-6 && wantZ - readZ > -1e-6 && wantZ - readZ < 1 + 1e-6,
        `${label}: read ${readX}, ${readZ} for ${wantX}, ${wantZ}`);
      await page.mouse.move(0, 0);
      await bar.getByText("지도 위에 커서를 올려 보세요", { exact: true }).waitFor();
    }
  });

  test("worlds: the map zooms by wheel and buttons between 16 points a block and 32 blocks a point", async () => {
    const stage = page.locator(".map-stage");
    const scale = page.locator(".map-bar .muted");
    const showsScale = async (text) => {
      await page.locator(".map-bar .muted").getByText(text, { exact: true }).waitFor();
      await frames(6);
      assert.equal(await scale.innerText(), text);
    };
    const alex = stage.locator(".map-pin").filter({ has: page.locator("small").getByText("Alex_map", { exact: true }) });
    const zoomOut = page.locator(".map-bar").getByRole("button", { name: "작게" });
    const zoomIn = page.locator(".map-bar").getByRole("button", { name: "크게" });
    await showsScale("한 점에 2블록");

    // the wheel keeps the block under the pointer in place: from 2 to 32 blocks a point the
    // pin beside the pointer comes 16 times nearer to it
    const before = await pinAnchor(alex);
    const pointer = { x: Math.round(before.x) + 3, y: Math.round(before.y) - 2 };
    await page.mouse.move(pointer.x, pointer.y);
    for (let i = 0; i < 3; i++) await page.mouse.wheel(0, 1000);
    await showsScale("한 점에 32블록");
    const after = await pinAnchor(alex);
    const near = (got, want) => Math.abs(got - want) < 0.01;
    assert.ok(near(after.x, pointer.x + (before.x - pointer.x) / 16) && near(after.y, pointer.y + (before.y - pointer.y) / 16), JSON.stringify({ pointer, before, after }));
    // past the far bound neither the wheel nor "−" moves
    await page.mouse.wheel(0, 1000);
    await showsScale("한 점에 32블록");
    await zoomOut.click();
    await showsScale("한 점에 32블록");

    await zoomIn.click();
    await showsScale("한 점에 16블록");
    const box = await stage.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    for (let i = 0; i < 6; i++) await page.mouse.wheel(0, -1000);
    await showsScale("한 블록에 16점");
    await page.mouse.wheel(0, -1000);
    await showsScale("한 블록에 16점");
    await zoomIn.click();
    await showsScale("한 블록에 16점");
    await zoomOut.click();
    await showsScale("한 블록에 8점");

    await page.locator(".map-page").getByRole("button", { name: "돌아가기" }).click();
    await page.getByRole("button", { name: "world 지도 열기" }).waitFor();
    rmSync(join(paper, "plugins", "Ostrivelkane", "live.json"));
    rmSync(join(paper, "usercache.json"));
    rmSync(join(paper, "world", "playerdata"), { recursive: true });
    for (const mark of await host.call("list_bookmarks", { id: paperId })) await host.call("delete_bookmark", { id: mark.id });
  });

  test("players: a ban from the add form asks twice and writes banned-players.json of a stopped server; undoing asks once", async () => {
    await page.locator(".sidebar").getByRole("button", { name: "내 서버" }).click();
    await page.locator(`.server-card[data-server-id="${serverId}"]`).click();
    await openTab("플레이어");
    await page.getByText("서버가 정지 상태라 목록 파일을 직접 고쳐요. UUID는 이름으로 알아서 찾아요.").waitFor();
    const banned = join(folder, "banned-players.json");
    const bans = () => (existsSync(banned) ? JSON.parse(readFileSync(banned, "utf8")).map((e) => [e.uuid, e.name]) : []);
    const form = page.locator(".player-add");
    await form.getByRole("radio", { name: "차단" }).click();
    const submit = form.locator('button[type="submit"]');
    assert.deepEqual(await submit.evaluate((b) => [b.textContent.trim(), b.classList.contains("danger")]), ["차단", true]);
    await form.locator("input").fill("steve_01");

    // cancelling the first question sends nothing
    const cancelled = await callsDuring(["lookup_mojang_profile", "toggle_player_access"], async () => {
      await submit.click();
      const first = page.locator(".dialog").filter({ has: page.locator(".dialog-body").getByText(BAN_QUESTION_BODY, { exact: true }) });
      await first.locator(".dialog-title").getByText("steve_01을 차단할까요?", { exact: true }).waitFor();
      await first.getByRole("button", { name: "취소" }).click();
      await first.waitFor({ state: "detached" });
    });
    assert.deepEqual(cancelled, []);
    assert.deepEqual(bans(), []);

    const sent = await callsDuring(["lookup_mojang_profile", "toggle_player_access"], async () => {
      await submit.click();
      await answerQuestion("steve_01을 차단할까요?", BAN_QUESTION_BODY, "차단", true);
      await answerQuestion("Steve_01을 차단할까요?", "정지 상태이므로 목록 파일을 직접 고쳐요.", "차단하기", true);
      assert.deepEqual(await nextNotice(), ["success", "Steve_01을 차단했어요."]);
    });
    assert.deepEqual(sent, [
      ["lookup_mojang_profile", { name: "steve_01" }],
      ["toggle_player_access", { input: { id: serverId, name: "Steve_01", uuid: STEVE, action: "ban" } }],
    ]);
    assert.deepEqual(bans(), [[STEVE, "Steve_01"]]);
    await page.locator('.player-row[data-player="Steve_01"] .chip.danger', { hasText: "차단됨" }).waitFor();
    await dismissNotices();

    // the menu of a stopped server offers no kick; lifting the ban asks only the access question
    await page.getByRole("button", { name: "Steve_01 메뉴" }).click();
    await page.getByRole("menuitem", { name: "차단 풀기" }).waitFor();
    assert.equal(await page.getByRole("menuitem", { name: "서버에서 내보내기" }).count(), 0);
    await page.getByRole("menuitem", { name: "차단 풀기" }).click();
    await answerQuestion("Steve_01의 차단을 풀까요?", "정지 상태이므로 목록 파일을 직접 고쳐요.", "차단 풀기", true);
    assert.deepEqual(await nextNotice(), ["success", "Steve_01의 차단을 풀었어요."]);
    assert.deepEqual(bans(), []);
    await page.locator('.player-row[data-player="Steve_01"] .chip.danger').waitFor({ state: "detached" });
    await form.getByRole("radio", { name: "화이트리스트" }).click();
    await dismissNotices();
  });

  test("players: on a running server a ban from the menu asks twice and a kick once, each reaching the console", async () => {
    await startServer();
    await openTab("플레이어");
    await page.getByText("서버가 실행 중이라 콘솔 명령으로 바로 반영해요. 이름만 있으면 돼요.").waitFor();
    const stdin = join(folder, "fake-stdin.txt");
    const consoleHas = (line) => waitFor(`"${line}" on the console`, () => existsSync(stdin) && readFileSync(stdin, "utf8").split("\n").some((l) => l.trim() === line));
    const running = "서버가 실행 중이므로 콘솔 명령으로 바로 반영해요.";

    const sent = await callsDuring(["lookup_mojang_profile", "toggle_player_access"], async () => {
      await page.getByRole("button", { name: "Steve_01 메뉴" }).click();
      await page.getByRole("menuitem", { name: "서버에서 차단하기" }).click();
      await answerQuestion("Steve_01을 차단할까요?", BAN_QUESTION_BODY, "차단", true);
      await answerQuestion("Steve_01을 차단할까요?", `${running} 서버가 목록 파일도 함께 갱신해요.`, "차단하기", true);
      assert.deepEqual(await nextNotice(), ["success", "Steve_01을 차단했어요."]);
      await consoleHas("ban Steve_01");
      await dismissNotices();

      await page.getByRole("button", { name: "Steve_01 메뉴" }).click();
      await page.getByRole("menuitem", { name: "서버에서 내보내기" }).click();
      await answerQuestion("Steve_01을 서버에서 내보낼까요?", running, "내보내기", true);
      assert.deepEqual(await nextNotice(), ["success", "Steve_01을 내보냈어요."]);
      await consoleHas("kick Steve_01");
    });
    assert.deepEqual(sent, [
      ["toggle_player_access", { input: { id: serverId, name: "Steve_01", uuid: STEVE, action: "ban" } }],
      ["toggle_player_access", { input: { id: serverId, name: "Steve_01", uuid: STEVE, action: "kick" } }],
    ]);
    await dismissNotices();
    await page.locator(".view-actions").getByRole("button", { name: "정지" }).click();
    await page.locator(".server-view .status-badge", { hasText: "정지됨" }).waitFor({ timeout: 30_000 });
    await dismissNotices();
  });

  test("players: \"최근 접속\" shows the first 30 players of the back end's order while its count shows all", async () => {
    // written after the fake server's run, which starts its own log
    const log = join(folder, "logs", "latest.log");
    const kept = existsSync(log) ? readFileSync(log) : null;
    const regulars = Array.from({ length: 30 }, (_, i) => `Player_${String(i).padStart(2, "0")}`);
    const late = Array.from({ length: 5 }, (_, i) => `zz_late_${i}`);
    const joins = [...late, ...regulars.slice().reverse(), "Player_03", "Player_03"];
    mkdirSync(dirname(log), { recursive: true });
    writeFileSync(log, joins.map((name, i) => `[12:00:${String(i % 60).padStart(2, "0")}] [Server thread/INFO]: ${name} joined the game\n`).join(""));

    await page.locator(".players-tab .content-head").getByRole("button", { name: "새로고침" }).click();
    const recent = page.locator(".filter-tabs").getByRole("tab", { name: /^최근 접속/ });
    await recent.locator(".count", { hasText: /^35$/ }).waitFor();
    await recent.click();
    const names = page.locator(".players-tab .content-list .player-row strong");
    await waitFor("the recent rows", async () => (await names.count()) === 30);
    const order = (await host.call("list_player_activity", { id: serverId })).map((row) => row.name);
    assert.deepEqual(order.slice(0, 30), regulars);
    assert.deepEqual(await names.allInnerTexts(), regulars);
    assert.match(await page.locator(".players-tab .player-row").nth(3).innerText(), /접속 3회 · /);

    await page.locator(".filter-tabs").getByRole("tab", { name: /^전체/ }).click();
    if (kept) writeFileSync(log, kept);
    else rmSync(log);
  });

  test("history: back and forward walk the folders, the open file and the catalog's pages", async () => {
    await page.locator(".sidebar").getByRole("button", { name: "내 서버" }).click();
    await page.locator(`.server-card[data-server-id="${serverId}"]`).click();
    await openTab("파일");
    const list = page.locator(".file-list");
    await list.locator('.file-row[data-path="conf"] .file-open').click();
    await list.locator('.file-row[data-path="conf/a.yml"] .file-open').click();
    const tab = page.locator('.editor-tab[data-path="conf/a.yml"]');
    await tab.waitFor();
    await madeEntry(async () => {
      await page.getByRole("button", { name: "모두 닫고 목록으로" }).click();
      await list.locator('.file-row[data-path="conf/a.yml"]').waitFor();
    });

    await page.goBack();
    await tab.waitFor();
    assert.equal(await page.locator(".editor-tab").count(), 1);
    await page.goBack();
    await list.locator('.file-row[data-path="conf/a.yml"]').waitFor();
    await page.goBack();
    await list.locator('.file-row[data-path="windows.txt"]').waitFor();
    await page.goForward();
    await list.locator('.file-row[data-path="conf/a.yml"]').waitFor();
    await page.goForward();
    await tab.waitFor();

    // the catalog and its project page, reopened from another tab
    await page.locator(".sidebar").getByRole("button", { name: "내 서버" }).click();
    await page.locator(`.server-card[data-server-id="${paperId}"]`).click();
    await openTab("플러그인");
    await page.getByRole("button", { name: "플러그인 추가" }).click();
    await page.locator('.catalog-card[data-project="greeter"] .card-title').click();
    const project = page.locator('.project-page[data-project="greeter"]');
    await project.waitFor();
    await madeEntry(async () => {
      await openTab("월드");
      await page.locator(".worlds-tab").waitFor();
    });
    await page.goBack();
    await project.waitFor();
    await page.goBack();
    await page.locator('.catalog-card[data-project="greeter"]').waitFor();
    assert.equal(await project.count(), 0);
    await page.goBack();
    await page.locator('.addon-row[data-file="Greeter.jar"]').waitFor();
    assert.equal(await page.locator(".catalog").count(), 0);
    await page.goForward();
    await page.goForward();
    await project.waitFor();
    await project.getByRole("button", { name: "목록으로" }).click();
    await page.getByRole("button", { name: "돌아가기" }).click();
  });

  test("files: deleting a picked folder closes the editor tabs of the files under it", async () => {
    mkdirSync(join(folder, "old"), { recursive: true });
    writeFileSync(join(folder, "old", "x.yml"), "x: 1\n");
    writeFileSync(join(folder, "keep.yml"), "keep: 1\n");
    await page.locator(".sidebar").getByRole("button", { name: "내 서버" }).click();
    await page.locator(`.server-card[data-server-id="${serverId}"]`).click();
    await openTab("파일");
    const list = page.locator(".file-list");
    await list.locator('.file-row[data-path="keep.yml"] .file-open').click();
    await page.locator(".file-explorer").getByRole("button", { name: "old" }).click();
    await madeEntry(async () => {
      await page.locator(".file-explorer").getByRole("button", { name: "x.yml" }).click();
      await page.locator('.editor-tab[data-path="old/x.yml"]').waitFor();
    });
    // back to the list with both tabs still open, each move to one known place:
    // the first file in "old", the first file at the top, the list
    const explorerAt = (path) => page.locator(`.file-explorer .explorer-folder[data-tip="/${path}"]`);
    await page.goBack();
    await explorerAt("old").waitFor();
    await page.locator('.editor-tab.active[data-path="keep.yml"]').waitFor();
    await page.goBack();
    await explorerAt("").waitFor();
    await page.locator('.editor-tab.active[data-path="keep.yml"]').waitFor();
    await page.goBack();
    await list.locator('.file-row[data-path="old"]').waitFor();
    await list.locator('.file-row[data-path="old"] input[type="checkbox"]').check();
    await page.locator(".pick-bar").getByRole("button", { name: "삭제" }).click();
    await page.locator(".dialog").getByRole("button", { name: "삭제" }).click();
    assert.deepEqual(await nextNotice(), ["success", "1개를 삭제했어요."]);
    await list.locator('.file-row[data-path="old"]').waitFor({ state: "detached" });
    await dismissNotices();
    await list.locator('.file-row[data-path="keep.yml"] .file-open').click();
    await page.locator('.editor-tab[data-path="keep.yml"]').waitFor();
    assert.deepEqual(await page.locator(".editor-tab").evaluateAll((tabs) => tabs.map((t) => t.dataset.path)), ["keep.yml"]);
    await page.getByRole("button", { name: "모두 닫고 목록으로" }).click();
  });

  // --- files34 ---
  /**
   * Runs `act` and waits until the window has recorded the history entry it
   * made: the screen shows a new place a moment before its entry is pushed.
   */
  async function madeEntry(act) {
    await page.evaluate(() => window.history.replaceState({ ...window.history.state, waiting: true }, ""));
    await act();
    await waitFor("the new history entry", () => page.evaluate(() => !window.history.state?.waiting));
  }

  /** The add menu's "새 파일" or "새 폴더" prompt, its field filled with `name`. */
  async function askNew(item, name) {
    await page.locator(".path-bar").getByRole("button", { name: "새 파일·새 폴더·파일 업로드" }).click();
    await page.getByRole("menuitem", { name: item, exact: true }).click();
    const dialog = page.locator(".dialog");
    await dialog.locator("input").fill(name);
    return dialog;
  }

  /** The names in a folder, sorted. */
  async function namesIn(dir) {
    const { readdirSync } = await import("node:fs");
    return readdirSync(dir).sort();
  }

  /** Where a trashed item of this computer's servers lies in the app's data folder. */
  async function trashedOnDisk(stored) {
    const { readdirSync } = await import("node:fs");
    const found = readdirSync(join(tmp, "data"), { recursive: true }).find((p) => p.endsWith(`/trash/${stored}`));
    assert.ok(found, `${stored} is in a trash folder`);
    return join(tmp, "data", found);
  }

  test("files: a new file and a new folder reach the disk; a name that is there or a bad one makes nothing", async () => {
    const list = page.locator(".file-list");
    await list.locator('.file-row[data-path="keep.yml"]').waitFor();
    const dialog = page.locator(".dialog");
    const asked = [];
    const watch = (request) => new URL(request.url()).pathname.startsWith("/api/create_server_") && asked.push(new URL(request.url()).pathname);
    page.on("request", watch);
    try {
      // a blank name cannot be sent
      await askNew("새 파일", "   ");
      assert.equal(await dialog.getByRole("button", { name: "생성" }).isDisabled(), true);
      await dialog.getByRole("button", { name: "취소" }).click();
      await dialog.waitFor({ state: "detached" });
      assert.deepEqual(asked, []);

      // the trimmed name is made and opens, empty, in the editor
      await (await askNew("새 파일", "  fresh.yml ")).getByRole("button", { name: "생성" }).click();
      assert.deepEqual(await nextNotice(), ["success", "fresh.yml을 만들었어요."]);
      await page.locator('.editor-tab.active[data-path="fresh.yml"]').waitFor();
      assert.equal(await page.locator(".cm-content").textContent(), "");
      assert.equal(readFileSync(join(folder, "fresh.yml"), "utf8"), "");
      await page.getByRole("button", { name: "모두 닫고 목록으로" }).click();
      await list.locator('.file-row[data-path="fresh.yml"]').waitFor();
      await dismissNotices();

      await (await askNew("새 폴더", "made-here")).getByRole("button", { name: "생성" }).click();
      assert.deepEqual(await nextNotice(), ["success", "폴더를 생성했어요."]);
      await list.locator('.file-row[data-path="made-here"]').waitFor();
      assert.deepEqual(await namesIn(join(folder, "made-here")), []);
      await dismissNotices();

      // refusals show the back end's sentence and leave the folder as it was
      const before = await namesIn(folder);
      const made = asked.length;
      for (const [item, name, said] of [
        ["새 파일", "keep.yml", "keep.yml이 이미 있어요."],
        ["새 파일", "made-here", "made-here가 이미 있어요."],
        ["새 폴더", "conf", "conf가 이미 있어요."],
        ["새 파일", "conf/b.yml", "이름에는 빗금을 넣을 수 없어요."],
        ["새 폴더", "a\\b", "이름에는 빗금을 넣을 수 없어요."],
        ["새 파일", "tool.exe", "tool.exe는 글자로 된 파일이 아니라 여기서 만들 수 없어요. .yml·.json·.txt·.properties 같은 이름으로 해주세요."],
      ]) {
        await (await askNew(item, name)).getByRole("button", { name: "생성" }).click();
        assert.deepEqual(await nextNotice(), ["error", said], `${item} ${name}`);
        await dismissNotices();
      }
      assert.equal(asked.length, made + 6, "each refusal came from the back end");
      assert.deepEqual(await namesIn(folder), before);
      assert.deepEqual(await namesIn(join(folder, "conf")), ["a.yml"]);
      assert.deepEqual(await namesIn(join(folder, "made-here")), []);
      assert.equal(readFileSync(join(folder, "keep.yml"), "utf8"), "keep: 1\n");
      assert.equal(await page.locator(".editor-tab").count(), 0);
    } finally {
      page.off("request", watch);
    }
    rmSync(join(folder, "fresh.yml"), { force: true });
    rmSync(join(folder, "made-here"), { recursive: true, force: true });
    await page.locator(".path-bar").getByRole("button", { name: "새로고침" }).click();
    await list.locator('.file-row[data-path="made-here"]').waitFor({ state: "detached" });
  });

  test("files: the trash deletes one entry for good and empties itself, each after its question", async () => {
    for (const name of ["doomed.txt", "spare.txt"]) {
      writeFileSync(join(folder, name), `${name}\n`);
      await host.call("trash_server_path", { id: serverId, path: name });
    }
    const stored = Object.fromEntries((await host.call("list_server_trash", { id: serverId })).map((row) => [row.name, row.stored]));
    const doomed = await trashedOnDisk(stored["doomed.txt"]);
    const spare = await trashedOnDisk(stored["spare.txt"]);
    const dialog = page.locator(".dialog");
    const trash = page.locator(".file-trash");
    await page.locator(".path-bar").getByRole("button", { name: "휴지통" }).click();
    const row = trash.locator(".trash-row", { hasText: "doomed.txt" });

    // cancelling the question keeps the entry
    await row.getByRole("button", { name: "정말 지우기" }).click();
    assert.equal(await dialog.locator(".dialog-title").innerText(), "doomed.txt를 정말 지울까요?");
    assert.equal(await dialog.locator(".dialog-body").innerText(), "휴지통에서도 없어져요. 되돌릴 수 없어요.");
    await dialog.getByRole("button", { name: "취소" }).click();
    await dialog.waitFor({ state: "detached" });
    assert.ok(existsSync(doomed));
    assert.equal(await row.count(), 1);

    await row.getByRole("button", { name: "정말 지우기" }).click();
    await dialog.getByRole("button", { name: "지우기" }).click();
    assert.deepEqual(await nextNotice(), ["success", "doomed.txt를 지웠어요."]);
    await row.waitFor({ state: "detached" });
    assert.equal(existsSync(doomed), false);
    assert.equal(readFileSync(spare, "utf8"), "spare.txt\n");
    const left = await host.call("list_server_trash", { id: serverId });
    assert.ok(!left.some((r) => r.name === "doomed.txt"));
    assert.equal(await trash.locator(".trash-row").count(), left.length);
    assert.match(await trash.locator(".sheet-footer").innerText(), new RegExp(`^${left.length}개 · 모두 `));

    await trash.locator(".sheet-footer").getByRole("button", { name: "비우기" }).click();
    assert.equal(await dialog.locator(".dialog-title").innerText(), "휴지통을 비울까요?");
    assert.equal(await dialog.locator(".dialog-body").innerText(), `${left.length}개가 영영 없어져요. 되돌릴 수 없어요.`);
    await dialog.getByRole("button", { name: "비우기" }).click();
    // a press on a notice would close the trash, as any press outside it does: the notices stay till the end
    await page.locator('.notice-stack [role="status"]', { hasText: "휴지통을 비웠어요." }).waitFor();
    await trash.getByText("휴지통이 비어 있어요.").waitFor();
    await trash.getByText("파일 칸에서 무언가를 지우면 여기로 옵니다.").waitFor();
    assert.equal(await trash.locator(".sheet-footer").count(), 0);
    assert.deepEqual(await host.call("list_server_trash", { id: serverId }), []);
    assert.equal(existsSync(spare), false);
    assert.deepEqual((await namesIn(dirname(spare))).filter((name) => name !== "목록.json"), []);
    await trash.getByRole("button", { name: "닫기" }).first().click();
    await trash.waitFor({ state: "detached" });
    await dismissNotices();
  });

  test("window: a folder upload asks before merging into a folder that is there; cancel leaves it, merging pours the files in", async () => {
    const outside = join(tmp, "folder-uploads");
    mkdirSync(join(outside, "pack"), { recursive: true });
    writeFileSync(join(outside, "pack", "same.txt"), "new\n");
    writeFileSync(join(outside, "pack", "added.txt"), "added\n");
    mkdirSync(join(outside, "fresh"), { recursive: true });
    writeFileSync(join(outside, "fresh", "x.txt"), "x\n");
    mkdirSync(join(folder, "pack"));
    writeFileSync(join(folder, "pack", "same.txt"), "old\n");
    writeFileSync(join(folder, "pack", "kept.txt"), "kept\n");
    const web = await serveDist(join(root, "frontend", "dist"));
    const errors = [];
    const seen = [];
    const { page: win, context } = await windowPage(browser, web, host, { pageErrors: errors, onCall: (command, args) => seen.push([command, args]) });
    const poured = () => seen.filter(([command]) => command === "add_server_folders").map(([, args]) => args);
    const upload = async (source) => {
      await win.evaluate((path) => (window.__ovPick = [path]), source);
      await win.locator(".path-bar").getByRole("button", { name: "새 파일·새 폴더·파일 업로드" }).click();
      await win.getByRole("menuitem", { name: "폴더 업로드" }).click();
    };
    const onDisk = async () => Object.fromEntries((await namesIn(join(folder, "pack"))).map((name) => [name, readFileSync(join(folder, "pack", name), "utf8")]));
    try {
      await win.locator(`.server-card[data-server-id="${serverId}"]`).click();
      await win.locator(".tab-list").getByRole("tab", { name: "파일" }).click();
      await win.locator('.file-row[data-path="pack"]').waitFor();
      const dialog = win.locator(".dialog");

      await upload(join(outside, "pack"));
      assert.equal(await dialog.locator(".dialog-title").innerText(), "pack 폴더가 이미 있어요. 합칠까요?");
      assert.equal(await dialog.locator(".dialog-body").innerText(),
        "안의 파일을 그대로 부어 넣어요. 같은 이름의 파일은 새것으로 갈아 끼우고, 넣는 쪽에 없는 파일은 그 자리에 그대로 남아요.");
      assert.equal(await dialog.locator(".btn.danger").count(), 0);
      await dialog.getByRole("button", { name: "취소" }).click();
      await dialog.waitFor({ state: "detached" });
      assert.deepEqual(poured(), []);
      assert.deepEqual(await onDisk(), { "kept.txt": "kept\n", "same.txt": "old\n" });

      await upload(join(outside, "pack"));
      await dialog.getByRole("button", { name: "합치기" }).click();
      await win.locator('.notice-stack [role="status"]', { hasText: "폴더를 합쳤어요." }).waitFor({ timeout: 15_000 });
      assert.deepEqual(poured(), [{ id: serverId, path: "", sources: [join(outside, "pack")], merge: true }]);
      assert.deepEqual(await onDisk(), { "added.txt": "added\n", "kept.txt": "kept\n", "same.txt": "new\n" });

      // nothing in the way: no question, put in as it is
      await upload(join(outside, "fresh"));
      await win.locator('.notice-stack [role="status"]', { hasText: "폴더를 넣었어요." }).waitFor({ timeout: 15_000 });
      assert.deepEqual(poured()[1], { id: serverId, path: "", sources: [join(outside, "fresh")], merge: false });
      await win.locator('.file-row[data-path="fresh"]').waitFor();
      assert.equal(readFileSync(join(folder, "fresh", "x.txt"), "utf8"), "x\n");
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
      web.close();
      rmSync(join(folder, "pack"), { recursive: true, force: true });
      rmSync(join(folder, "fresh"), { recursive: true, force: true });
    }
  });

  test("history: quick moves back in a row end where the last one points and keep the entries ahead", async () => {
    const list = page.locator(".file-list");
    const explorer = page.locator(".file-explorer");
    // each move's entry is made before the next move starts
    await madeEntry(() => list.locator('.file-row[data-path="conf"] .file-open').click());
    await madeEntry(async () => {
      await list.locator('.file-row[data-path="conf/a.yml"] .file-open').click();
      await page.locator('.editor-tab.active[data-path="conf/a.yml"]').waitFor();
    });
    await madeEntry(() => explorer.getByRole("button", { name: "..", exact: true }).click());
    await madeEntry(async () => {
      await explorer.getByRole("button", { name: "keep.yml", exact: true }).click();
      await page.locator('.editor-tab.active[data-path="keep.yml"]').waitFor();
    });

    // the second move's folder is still loading when the third comes
    await page.goBack();
    await page.goBack();
    await page.goBack();
    await list.locator('.file-row[data-path="conf/a.yml"]').waitFor();
    assert.equal(await page.locator(".path-bar .crumb").last().innerText(), "conf");
    await page.goBack();
    await list.locator('.file-row[data-path="keep.yml"]').waitFor();
    await page.goForward();
    await list.locator('.file-row[data-path="conf/a.yml"]').waitFor();
    await page.goForward();
    await page.locator('.editor-tab.active[data-path="conf/a.yml"]').waitFor();
    await page.goBack();
    await page.goBack();
    await list.locator('.file-row[data-path="keep.yml"]').waitFor();
    assert.equal(await page.locator(".editor-tab").count(), 0);
  });

  test("catalog: a modpack found on Modrinth is downloaded into the modpack sheet and previewed there", async () => {
    const index = {
      formatVersion: 1, game: "minecraft", versionId: "2.0", name: "Small Pack",
      files: [
        { path: "mods/lithium.jar", env: { client: "required", server: "required" }, downloads: ["https://cdn.modrinth.com/data/a/lithium.jar"], fileSize: 10, hashes: { sha1: "0".repeat(40), sha512: "0".repeat(128) } },
        { path: "mods/sodium.jar", env: { client: "required", server: "unsupported" }, downloads: ["https://cdn.modrinth.com/data/b/sodium.jar"], fileSize: 10, hashes: { sha1: "1".repeat(40), sha512: "1".repeat(128) } },
      ],
      dependencies: { minecraft: "1.21.4", "fabric-loader": "0.16.10" },
    };
    services.addProject("smallpack", "Small Pack", { project_type: "modpack", loaders: ["fabric"] });
    services.addVersion("smallpack", "sp-2", "2.0", storedZip({ "modrinth.index.json": JSON.stringify(index) }),
      { games: ["1.21.4"], loaders: ["fabric"], filename: "small-pack-2.0.mrpack" });
    services.setModpackSearch([{
      project_id: "smallpack", slug: "smallpack", title: "Small Pack", description: "A pack of two mods", project_type: "modpack", author: "e2e-author",
      downloads: 4_321, follows: 9, date_modified: "2026-12-01T00:00:00Z", categories: ["fabric"], versions: ["1.21.4"],
    }]);
    await page.locator(".sidebar").getByRole("button", { name: "내 서버" }).click();
    await page.locator(`.server-card[data-server-id="${fabricId}"]`).click();
    await page.locator(".tab-list").getByRole("tab", { name: "모드", exact: true }).click();
    await page.getByRole("button", { name: "모드 추가" }).click();
    await page.locator(".catalog-kinds").getByRole("tab", { name: "모드팩" }).click();
    const card = page.locator('.modpack-card[data-project="smallpack"]');
    await card.waitFor();
    assert.match(await page.locator(".catalog-head h2").innerText(), /^모드팩 찾아보기/);
    assert.match(await card.innerText(), /4\.3k/);
    await page.screenshot({ path: join(artifacts, "catalog-modpacks.png") });
    await card.getByRole("button", { name: "받기" }).click();
    const sheet = page.locator(".modal-modpack");
    await sheet.locator(".pack-files li").first().waitFor({ timeout: 30_000 });
    assert.equal(await page.locator(".catalog").count(), 0);
    assert.deepEqual(await sheet.locator(".pack-files code").allInnerTexts(), ["mods/lithium.jar", "mods/sodium.jar"]);
    assert.match(await sheet.locator(".path-button span").innerText(), /small-pack-2\.0\.mrpack$/);
    assert.ok(services.requests.some((r) => r.path === "/data/smallpack/versions/sp-2/small-pack-2.0.mrpack"), "the pack came from the CDN");
    await page.screenshot({ path: join(artifacts, "catalog-modpack-sheet.png") });
    await sheet.getByRole("button", { name: "닫기" }).click();
  });

  test("window: files dragged from the desktop show the veil and land in the folder or the add-ons", async () => {
    const web = await serveDist(join(root, "frontend", "dist"));
    const errors = [];
    const seen = [];
    const { page: win, context, deliver } = await windowPage(browser, web, host, { pageErrors: errors, onCall: (command, args) => seen.push([command, args]) });
    try {
      const outside = join(tmp, "dropped");
      mkdirSync(outside, { recursive: true });
      writeFileSync(join(outside, "notes.txt"), "dropped\n");
      writeFileSync(join(outside, "Dropper.jar"), pluginJar("Dropper", "1.0.0"));
      writeFileSync(join(outside, "pack.zip"), storedZip({ "a.txt": "a" }));

      await win.locator(`.server-card[data-server-id="${serverId}"]`).click();
      await win.locator(".tab-list").getByRole("tab", { name: "파일" }).click();
      await win.locator('.file-row[data-path="conf"] .file-open').click();
      await win.locator('.file-row[data-path="conf/a.yml"]').waitFor();
      deliver("drag-enter", { paths: [join(outside, "notes.txt")], position: { x: 600, y: 400 } });
      const veil = win.locator(".files-tab .drop-veil");
      await veil.getByText("여기에 놓으면 이 폴더에 넣어요").waitFor();
      assert.equal(await veil.locator(".mono").innerText(), "/conf");
      await win.screenshot({ path: join(artifacts, "window-drop-files.png") });
      deliver("drag-leave", {});
      await veil.waitFor({ state: "detached" });
      deliver("drag-over", { position: { x: 600, y: 400 } });
      await veil.waitFor();
      deliver("drag-drop", { paths: [join(outside, "notes.txt")], position: { x: 600, y: 400 } });
      await veil.waitFor({ state: "detached" });
      await win.locator('.notice-stack [role="status"]', { hasText: "파일을 추가했어요." }).waitFor({ timeout: 15_000 });
      await win.locator('.file-row[data-path="conf/notes.txt"]').waitFor();
      assert.equal(readFileSync(join(folder, "conf", "notes.txt"), "utf8"), "dropped\n");

      // a download in the window asks where to put the file and copies it there
      const saved = join(outside, "kept.yml");
      await win.evaluate((path) => (window.__ovSave = path), saved);
      await win.getByRole("button", { name: "a.yml 메뉴" }).click();
      await win.getByRole("menuitem", { name: "다운로드" }).click();
      await win.locator('.notice-stack [role="status"]', { hasText: "a.yml을 저장했어요." }).waitFor({ timeout: 15_000 });
      assert.deepEqual(await win.evaluate(() => window.__ovSaveAsked), { title: "다른 곳에 저장", defaultPath: "a.yml" });
      assert.equal(readFileSync(saved, "utf8"), "a: 1\n");

      await win.locator(".sidebar").getByRole("button", { name: "내 서버" }).click();
      await win.locator(`.server-card[data-server-id="${paperId}"]`).click();
      await win.locator(".tab-list").getByRole("tab", { name: "플러그인" }).click();
      await win.locator('.addon-row[data-file="Greeter.jar"]').waitFor();
      deliver("drag-enter", { paths: [join(outside, "Dropper.jar")], position: { x: 600, y: 400 } });
      const addonVeil = win.locator(".addons-tab .drop-veil");
      await addonVeil.getByText("여기에 놓으면 설치해요").waitFor();
      await addonVeil.getByText(".jar 파일만 받아요 · 이미 깔린 것과 같은 플러그인이면 새 버전으로 바꿔요").waitFor();
      await win.screenshot({ path: join(artifacts, "window-drop-addons.png") });
      deliver("drag-drop", { paths: [join(outside, "pack.zip")], position: { x: 600, y: 400 } });
      await win.locator('.notice-stack [role="alert"]', { hasText: ".jar 파일만 추가할 수 있어요." }).waitFor();
      assert.equal(existsSync(join(paper, "plugins", "pack.zip")), false);
      deliver("drag-drop", { paths: [join(outside, "Dropper.jar")], position: { x: 600, y: 400 } });
      await win.locator('.notice-stack [role="status"]', { hasText: "1개를 새로 넣었어요." }).waitFor({ timeout: 15_000 });
      await win.locator('.addon-row[data-file="Dropper.jar"]').waitFor();
      assert.ok(existsSync(join(paper, "plugins", "Dropper.jar")));
      // the add-on's folder opens by its own name under the server, no path built here
      await win.locator('.addon-row[data-file="Dropper.jar"]').getByRole("button", { name: "폴더에서 보기" }).click();
      await waitFor("the folder call", () => seen.some(([command]) => command === "open_server_folder"));
      assert.deepEqual(seen.filter(([command]) => command === "open_server_folder").map(([, args]) => args), [{ id: paperId, inside: "plugins" }]);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
      web.close();
    }
  });

  test("no page errors", () => {
    assert.deepEqual(pageErrors, []);
  });
});
