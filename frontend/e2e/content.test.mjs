// End to end for the server view's content tabs: a browser against the web
// panel of the real program core (the command tool as host), a local server
// with real files in its folder and the fake server as its Java.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { ALLOWED_SHARE, differingShare } from "./support/approved.mjs";
import { decodePng, encodePng, pictureContent, storedZip } from "./support/files.mjs";
import { startHost } from "./support/host.mjs";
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
  const port = await freePort();
  base = `http://127.0.0.1:${port}/`;
  host = startHost(tool, env, join(artifacts, "host.log"));
  await host.call("save_web_account", { name: ACCOUNT.name, password: ACCOUNT.password, role: "관리자", servers: [] });
  await host.call("set_web_panel", { on: true, port });

  const jar = join(tmp, "content-server.jar");
  writeFileSync(jar, storedZip({ "META-INF/MANIFEST.MF": "Manifest-Version: 1.0\r\nMain-Class: E2eServer\r\n\r\n" }));
  await host.call("create_instance_from_jar", { jarPath: jar });
  const [server] = await host.call("list_instances");
  serverId = server.id;
  folder = server.path;
  const jdk = join(tmp, "fake-jdk", "bin");
  mkdirSync(jdk, { recursive: true });
  symlinkSync(fakeJava, join(jdk, "java"));
  await host.call("update_launch_settings", { input: { id: serverId, maxMemoryMib: 1024, minMemoryMib: 1024, jvmArgs: "", javaPath: join(jdk, "java") } });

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
    await more.click();
    const last = page.getByRole("button", { name: "더 보기 · 200개 남음" });
    await last.click();
    await last.waitFor({ state: "detached" });
    assert.equal(await page.locator(".path-bar .total").innerText(), "1200개");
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
    assert.deepEqual(await nextNotice(), ["success", "notes.txt(으)로 복원했어요."]);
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
    assert.deepEqual(await nextNotice(), ["success", "windows.txt을(를) 내려받았어요."]);
    await dismissNotices();
    // the folder as the tab pictures expect it
    rmSync(join(folder, "made"), { recursive: true });
    rmSync(join(folder, "made.zip"));
    await page.locator(".path-bar").getByRole("button", { name: "새로고침" }).click();
    await page.locator('.file-row[data-path="made"]').waitFor({ state: "detached" });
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
    assert.deepEqual(await nextNotice(), ["error", "Mojang에서 Nobody_x을(를) 찾지 못했어요. 이름이 맞는지 확인해주세요. 서버를 켜 두면 이름만으로도 처리할 수 있어요."]);
    assert.equal(existsSync(whitelist) ? readFileSync(whitelist, "utf8") : null, before);
    await dismissNotices();

    await page.locator(".player-add input").fill("steve_01");
    await page.locator(".player-add").getByRole("button", { name: "추가" }).click();
    const ask = page.locator(".dialog");
    await ask.getByText("Steve_01을(를) 화이트리스트에 넣을까요?").waitFor();
    await ask.getByRole("button", { name: "넣기" }).click();
    assert.deepEqual(await nextNotice(), ["success", "Steve_01의 화이트리스트을(를) 변경했어요."]);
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
    await page.locator(".notice-stack").getByText("서버 1을(를) 정지했어요.").waitFor();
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
    await ask.getByText("Alex_2을(를) 화이트리스트에 넣을까요?").waitFor();
    await ask.getByRole("button", { name: "넣기" }).click();
    assert.deepEqual(await nextNotice(), ["success", "Alex_2의 화이트리스트을(를) 변경했어요."]);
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
    assert.deepEqual(await nextNotice(), ["success", "fort을(를) 저장했어요."]);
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
    assert.deepEqual(await nextNotice(30_000), ["success", "World Tools과(와) 함께 필요한 1개를 설치했어요."]);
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
    assert.match(text, /^Greeter을\(를\) .*1\.0\.0\(으\)로 변경했어요\.$/);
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
      assert.deepEqual(await nextNotice(), ["success", "fresh.yml을(를) 만들었어요."]);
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
        ["새 파일", "keep.yml", "keep.yml이(가) 이미 있어요."],
        ["새 파일", "made-here", "made-here이(가) 이미 있어요."],
        ["새 폴더", "conf", "conf이(가) 이미 있어요."],
        ["새 파일", "conf/b.yml", "이름에는 빗금을 넣을 수 없어요."],
        ["새 폴더", "a\\b", "이름에는 빗금을 넣을 수 없어요."],
        ["새 파일", "tool.exe", "tool.exe은(는) 글자로 된 파일이 아니라 여기서 만들 수 없어요. .yml·.json·.txt·.properties 같은 이름으로 해주세요."],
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
    assert.equal(await dialog.locator(".dialog-title").innerText(), "doomed.txt을(를) 정말 지울까요?");
    assert.equal(await dialog.locator(".dialog-body").innerText(), "휴지통에서도 없어져요. 되돌릴 수 없어요.");
    await dialog.getByRole("button", { name: "취소" }).click();
    await dialog.waitFor({ state: "detached" });
    assert.ok(existsSync(doomed));
    assert.equal(await row.count(), 1);

    await row.getByRole("button", { name: "정말 지우기" }).click();
    await dialog.getByRole("button", { name: "지우기" }).click();
    assert.deepEqual(await nextNotice(), ["success", "doomed.txt을(를) 지웠어요."]);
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
    await list.locator('.file-row[data-path="conf"] .file-open').click();
    await list.locator('.file-row[data-path="conf/a.yml"] .file-open').click();
    await page.locator('.editor-tab.active[data-path="conf/a.yml"]').waitFor();
    await explorer.getByRole("button", { name: "..", exact: true }).click();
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
      await win.locator('.notice-stack [role="status"]', { hasText: "a.yml을(를) 저장했어요." }).waitFor({ timeout: 15_000 });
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
