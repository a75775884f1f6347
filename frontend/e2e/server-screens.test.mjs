// End to end in a real browser for the screens that set up and watch one
// server: the create steps, launch settings, properties, monitor, tasks,
// removed servers and Java processes. The built program runs under a private
// Xvfb with the web panel on; the server is made from a jar on the window's
// road before the program starts. Commands that would reach outside services
// (the publishers' version and build lists, creating from a publisher) are
// answered at the browser's edge, so nothing leaves this machine. Each screen
// is photographed at 1440 x 900 and compared with its approved picture in
// e2e/screens (UPDATE_SCREENS=1 writes them anew).
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, utimesSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { PNG } from "pngjs";
import { serverJar } from "./support/fake-java.mjs";
import { storedZip } from "./support/files.mjs";
import { checkScreen } from "./support/screens.mjs";
import { CHROMIUM_FLAGS, dismissNotices as dismissNoticesOf, nextNotice as nextNoticeOf, startWebProgram, stopWebProgram, webApi } from "./support/browser.mjs";
import { callTool } from "./support/processes.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "..", "..");
const buildDir = resolve(process.env.BUILD_DIR ?? join(root, "build"));
const program = join(buildDir, "ostrivelkane");
const tool = join(buildDir, "ostrivelkane-call");
// beside the other file's folder, which that file empties when it starts
const artifacts = `${resolve(process.env.E2E_ARTIFACTS ?? join(buildDir, "e2e-artifacts"))}-server-screens`;
const chromiumPath = process.env.CHROMIUM ?? "/usr/bin/chromium";
const FLAGS = [...CHROMIUM_FLAGS, "--font-render-hinting=none", "--disable-lcd-text"];
const ACCOUNT = { name: "screens-admin", password: "screens-password-1" };
const NOW = new Date("2026-12-17T21:00:00+09:00");

const pageErrors = [];
let tmp, env, base, xvfb, app, context, page, serverId, modServerId, dataDir;

function api(command, args = {}) {
  return webApi(base, page, command, args);
}

/** Answers one command at the browser's edge and records what was sent. */
async function answer(command, reply) {
  const sent = [];
  await page.route(`**/api/${command}`, async (route) => {
    sent.push(JSON.parse(route.request().postData() ?? "{}"));
    await route.fulfill({ contentType: "application/json", body: JSON.stringify(reply) });
  });
  return sent;
}

const nextNotice = (timeout) => nextNoticeOf(page, timeout);
const dismissNotices = () => dismissNoticesOf(page);

/**
 * Photographs the page, checks that every named region is drawn and holds
 * something, and compares the picture with its approved one.
 */
async function screen(name, regions, mask = []) {
  await checkScreen(page, name, regions, { artifacts, mask });
}

function findFile(dir, name) {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isFile() && entry.name === name) return path;
    if (entry.isDirectory()) {
      const found = findFile(path, name);
      if (found) return found;
    }
  }
  return null;
}

before(async () => {
  for (const needed of [program, tool, chromiumPath]) assert.ok(existsSync(needed), `${needed} is missing: run ./x build`);
  tmp = mkdtempSync(join(tmpdir(), "ov-screens-"));
  const home = join(tmp, "home");
  mkdirSync(home);
  mkdirSync(join(tmp, "fb"));
  rmSync(artifacts, { recursive: true, force: true });
  mkdirSync(artifacts, { recursive: true });
  env = { ...process.env, XDG_DATA_HOME: join(tmp, "data"), XDG_CONFIG_HOME: join(home, ".config"), XDG_CACHE_HOME: join(home, ".cache"), HOME: home, NO_AT_BRIDGE: "1", TZ: "Asia/Seoul" };
  delete env.DISPLAY;

  // one stopped server made from a jar, with start 2048 and maximum 4096 MiB
  const jar = serverJar(tmp, "screens-server");
  const [made] = await callTool(tool, [{ cmd: "create_instance_from_jar", args: { jarPath: jar } }], env);
  assert.ok(made.ok, made.err);
  const instance = typeof made.ok === "string" ? JSON.parse(made.ok) : made.ok;
  serverId = instance.id;
  mkdirSync(join(instance.path, "logs"), { recursive: true });
  writeFileSync(join(instance.path, "logs", "latest.log"), [
    "[12:00:01] [Server thread/INFO]: Starting minecraft server version 1.21.4",
    "[12:00:02] [Server thread/WARN]: Can't keep up! Is the server overloaded?",
    "[12:00:03] [Server thread/INFO]: Plugin motd set to <b>Welcome</b> & more",
    "[12:00:04] [Server thread/ERROR]: Encountered an unexpected exception",
    "java.lang.IllegalStateException: boom",
    "\tat net.minecraft.server.Main.main(Main.java:1)",
    "[12:00:05] [Server thread/INFO]: Done (1.234s)! For help, type \"help\"",
  ].join("\n") + "\n");
  // an older log beside it, written before
  const older = join(instance.path, "logs", "2026-12-29-1.log");
  writeFileSync(older, "[11:00:00] [Server thread/INFO]: a day before\n");
  utimesSync(older, new Date("2026-12-29T12:00:00Z"), new Date("2026-12-29T12:00:00Z"));
  writeFileSync(join(instance.path, "server.properties"),
    "motd=A Minecraft Server\nview-distance=10\nrcon.password=hunter2\nenable-rcon=false\ndifficulty=easy\nmy-plugin-flag=on\n");
  // a Fabric server for the modpack sheet, which only mod cores open
  const fabricJar = join(tmp, "fabric-server-launch.jar");
  writeFileSync(fabricJar, storedZip({
    "META-INF/MANIFEST.MF": "Manifest-Version: 1.0\r\nMain-Class: net.fabricmc.installer.ServerLauncher\r\n\r\n",
    "install.properties": "game-version=1.21.4\n",
  }));
  const [madeMod] = await callTool(tool, [{ cmd: "create_instance_from_jar", args: { jarPath: fabricJar } }], env);
  assert.ok(madeMod.ok, madeMod.err);
  modServerId = (typeof madeMod.ok === "string" ? JSON.parse(madeMod.ok) : madeMod.ok).id;
  const replies = await callTool(tool, [
    { cmd: "rename_instance", args: { input: { id: modServerId, name: "모드 서버" } } },
    { cmd: "rename_instance", args: { input: { id: serverId, name: "야생 서버" } } },
    { cmd: "update_launch_settings", args: { input: { id: serverId, maxMemoryMib: 4096, minMemoryMib: 2048, jvmArgs: "", javaPath: "java" } } },
  ], env);
  assert.deepEqual(replies.map((r) => r.err ?? "ok"), ["ok", "ok", "ok"]);
  dataDir = join(tmp, "data");
  let port;
  ({ xvfb, app, port } = await startWebProgram({ program, tool, env, tmp, artifacts, account: ACCOUNT }));
  base = `http://127.0.0.1:${port}/`;

  context = await chromium.launchPersistentContext(join(tmp, "chromium-profile"), {
    executablePath: chromiumPath,
    headless: true,
    args: FLAGS,
    env: { ...env, HOME: home },
    viewport: { width: 1440, height: 900 },
    locale: "ko-KR",
    timezoneId: "Asia/Seoul",
    reducedMotion: "reduce",
  });
  page = context.pages()[0] ?? (await context.newPage());
  page.on("pageerror", (e) => pageErrors.push(String(e)));
  await page.clock.setFixedTime(NOW);
  await page.goto(base);
  await page.locator(".web-login").waitFor();
  await page.locator('input[autocomplete="username"]').fill(ACCOUNT.name);
  await page.locator('input[type="password"]').fill(ACCOUNT.password);
  await page.locator('.web-login-card button[type="submit"]').click();
  await page.locator('[data-ready="home"]').waitFor();
  await page.locator(`.server-card[data-server-id="${serverId}"]`).waitFor();
});

after(async () => {
  await stopWebProgram({ context, app, xvfb, tmp });
  console.log(`artifacts: ${artifacts}`);
});

describe("server screens in the browser against the real program", { concurrency: false }, () => {
  test("create: the grid, Velocity's facts and what create_instance sends", async () => {
    const sent = await answer("create_instance", { error: "테스트에서는 만들지 않아요." });
    await page.locator(".topbar").getByRole("button", { name: "서버 생성" }).click();
    const sheet = page.locator(".modal-create");
    await sheet.waitFor();
    const cells = await sheet.locator(".core-cell strong").allInnerTexts();
    assert.deepEqual(cells, ["Vanilla", "Paper", "Purpur", "Folia", "Fabric", "Forge", "NeoForge", "Velocity", "Pumpkin", "모드팩"]);
    await screen("create-cores", { header: ".modal-create .sheet-title", grid: ".modal-create .core-grid" });

    await sheet.locator(".core-cell", { hasText: "Velocity" }).click();
    await sheet.getByText("최신 안정 버전 · 프록시는 버전을 고르지 않아요.").waitFor();
    assert.equal(await sheet.locator(".version-rail").count(), 0);
    await screen("create-velocity", { header: ".modal-create .core-head", actions: ".modal-create .create-actions" });
    await sheet.getByRole("button", { name: "생성", exact: true }).click();
    assert.deepEqual(await nextNotice(), ["error", "테스트에서는 만들지 않아요."]);
    assert.equal(sent.length, 1);
    const { input } = sent[0];
    assert.equal(input.version, "latest");
    assert.equal(input.name, "");
    assert.equal(input.eulaAccepted, true);
    assert.equal(input.minMemoryMib, input.maxMemoryMib);
    assert.match(input.operationId, /^[0-9a-f-]{36}$/);
    await page.unroute("**/api/create_instance");
    await dismissNotices();
  });

  test("create: 30 builds show 24 and 더 보기 (6); an empty version list falls back", async () => {
    const builds = Array.from({ length: 30 }, (_, i) => ({ id: String(200 - i), label: `#${200 - i}`, channel: i < 2 ? "BETA" : "", stable: i >= 2, when: "" }));
    await answer("list_core_versions", { value: [] });
    const asked = await answer("list_core_builds", { value: builds });
    await page.locator(".topbar").getByRole("button", { name: "서버 생성" }).click();
    const sheet = page.locator(".modal-create");
    await sheet.locator(".core-cell", { hasText: "Paper" }).click();
    await sheet.getByRole("button", { name: "더 보기 (6)" }).waitFor();
    assert.deepEqual(asked, [{ core: "Paper", version: "1.21.4" }]);
    assert.equal(await sheet.locator(".version-pills .pill").count(), 8);
    assert.equal(await sheet.locator(".build-card").count(), 24);
    assert.equal(await sheet.locator('.build-card[aria-checked="true"]').innerText().then((t) => t.split("\n")[0]), "#198");
    await screen("create-builds", { rail: ".modal-create .version-rail", builds: ".modal-create .build-list" });
    await sheet.getByRole("button", { name: "더 보기 (6)" }).click();
    assert.equal(await sheet.locator(".build-card").count(), 30);
    await sheet.getByRole("button", { name: "닫기" }).click();
    await page.unroute("**/api/list_core_versions");
    await page.unroute("**/api/list_core_builds");
  });

  test("launch: the memory heading and command line; opening writes nothing", async () => {
    const instancesFile = findFile(dataDir, "instances.json");
    assert.ok(instancesFile, "instances.json is in the data folder");
    const before = readFileSync(instancesFile);
    const auditBefore = (await api("list_audit_entries", { id: serverId })).filter((e) => e.action === "실행 설정 저장").length;

    await page.locator(`.server-card[data-server-id="${serverId}"]`).click();
    const launch = page.locator(".launch");
    await launch.waitFor();
    await launch.locator(".memory-heading", { hasText: "2.0 ~ 4.0 GB" }).waitFor();
    assert.equal((await launch.locator(".command-line code").innerText()).trim(), "java -Xms2048M -Xmx4096M -jar server.jar nogui");
    // longer than the automatic save's wait
    await page.waitForTimeout(2000);
    assert.ok(readFileSync(instancesFile).equals(before), "instances.json is unchanged byte for byte");
    const auditAfter = (await api("list_audit_entries", { id: serverId })).filter((e) => e.action === "실행 설정 저장").length;
    assert.equal(auditAfter, auditBefore);
    // the server folder's path is this run's own
    await screen("launch", { header: ".view-header", memory: ".memory-card", command: ".command-card" }, [".overview .facts dd"]);
  });

  test("properties: unknown keys under 고급, the password field, a refusal keeps the edits", async () => {
    await page.getByRole("tab", { name: "서버 설정" }).click();
    const props = page.locator(".props");
    await props.locator(".prop-row").first().waitFor();
    assert.equal(await props.locator('.prop-row[data-key="rcon.password"] input[type="password"]').count(), 1);
    assert.equal(await props.locator('.prop-row[data-key="rcon.password"] input').inputValue(), "hunter2");
    await screen("properties", { search: ".props .search-field", icon: ".props .icon-card", general: "#props-일반" });
    await props.locator("#props-고급 .group-head").click();
    const unknown = props.locator('#props-고급 .prop-row[data-key="my-plugin-flag"]');
    await unknown.getByText("이름 없음").waitFor();

    await props.locator('.prop-row[data-key="view-distance"] input').fill("64");
    await props.locator('.prop-row[data-key="rcon.password"] input').fill("new-secret-value");
    await props.locator(".save-bar").getByText("변경된 항목 2개").waitFor();
    assert.equal(await page.locator('[data-tip*="new-secret-value"]').count(), 0);
    await props.locator(".save-bar").getByRole("button", { name: "저장" }).click();
    assert.deepEqual(await nextNotice(), ["error", "view-distance는 32 이하여야 해요."]);
    assert.equal(await props.locator('.prop-row[data-key="view-distance"] input').inputValue(), "64");
    assert.equal(await props.locator(".prop-row.changed").count(), 2);
    const onDisk = readFileSync(join((await api("list_instances")).find((s) => s.id === serverId).path, "server.properties"), "utf8");
    assert.match(onDisk, /view-distance=10/);
    await dismissNotices();
  });

  test("server icon: a picture from the browser shows in the card, the list and the rail, and goes again", async () => {
    const picture = new PNG({ width: 20, height: 12 });
    for (let i = 0; i < picture.data.length; i += 4) picture.data.set([(i * 7) % 256, 90, 200, 255], i);
    const file = join(tmp, "icon.png");
    writeFileSync(file, PNG.sync.write(picture));
    const card = page.locator(".props .icon-card");
    await card.getByText("마인크래프트 서버 목록에 뜨는 사진이에요. 어떤 사진을 선택해도 64x64로 맞춰 넣어요.").waitFor();
    assert.equal(await card.getByRole("button", { name: "삭제" }).count(), 0);
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), card.getByRole("button", { name: "사진 선택" }).click()]);
    await chooser.setFiles(file);
    assert.deepEqual(await nextNotice(), ["success", "서버 아이콘을 바꿨어요! 64x64로 맞춰 저장했어요."]);
    // the next notice read must be the removal's, not this one still showing
    await dismissNotices();
    const shown = card.locator("img.server-icon");
    await shown.waitFor();
    assert.match(await shown.getAttribute("src"), /^data:image\/png;base64,/);
    const stored = PNG.sync.read(readFileSync(join((await api("list_instances")).find((s) => s.id === serverId).path, "server-icon.png")));
    assert.deepEqual([stored.width, stored.height], [64, 64]);
    await page.locator(".server-block").getByRole("button", { name: "내 서버" }).click();
    await page.locator(`.server-card[data-server-id="${serverId}"] .card-logo img.server-icon`).waitFor();
    await page.locator(".sidebar .rail-tile", { hasText: "야생 서버" }).locator("img.server-icon").waitFor();
    assert.equal(await page.locator(`.server-card[data-server-id="${modServerId}"] img.server-icon`).count(), 0);
    await page.locator(`.server-card[data-server-id="${serverId}"]`).click();
    await page.getByRole("tab", { name: "서버 설정" }).click();
    await card.getByRole("button", { name: "삭제" }).click();
    assert.deepEqual(await nextNotice(), ["success", "서버 아이콘을 삭제했어요."]);
    await card.locator(".core-mark").waitFor();
    assert.equal(await page.locator("img.server-icon").count(), 0);
    await dismissNotices();
  });

  test("monitor: a stopped server shows its figures and the waiting charts", async () => {
    await page.getByRole("tab", { name: "모니터" }).click();
    const monitor = page.locator(".monitor");
    await monitor.getByText("서버를 켜면 1초마다 갱신돼요. 지난 기록은 아래에 있어요.").waitFor();
    await monitor.getByText("서버를 켜면 CPU·메모리·TPS 그래프가 그려져요.").waitFor();
    assert.equal(await monitor.locator(".lag-card").count(), 0);
    await screen("monitor", { figures: ".monitor .figures", empty: ".monitor .empty-state" });
  });

  test("logs: lines drawn as text, the share preview asked before anything is posted", async () => {
    const posted = [];
    await page.route("**/api/share_log", async (route) => {
      posted.push(route.request().postData());
      await route.fulfill({ contentType: "application/json", body: JSON.stringify({ error: "테스트에서는 올리지 않아요." }) });
    });
    await page.getByRole("tab", { name: "로그" }).click();
    const logs = page.locator(".logs");
    await logs.getByText("Encountered an unexpected exception").first().waitFor();
    assert.equal(await logs.locator(".console-output b").count(), 0, "markup in a log line stays text");
    await logs.getByText("Plugin motd set to <b>Welcome</b> & more", { exact: false }).first().waitFor();
    await screen("logs", { head: ".logs .log-head", lines: ".logs .console-output" });
    // the picker lists the server's logs, latest.log first, and names the file shown; so does 공유
    const picker = logs.getByRole("combobox", { name: "로그 파일" }).first();
    assert.deepEqual(await picker.locator("option").evaluateAll((options) => options.map((o) => o.value)), ["latest.log", "2026-12-29-1.log"]);
    assert.equal(await picker.evaluate((select) => select.selectedOptions[0]?.textContent), "latest.log");
    assert.match(await logs.getByRole("button", { name: "공유" }).getAttribute("data-tip"), /^latest\.log를 /);
    await logs.getByRole("button", { name: "공유" }).click();
    const dialog = page.locator(".dialog");
    await dialog.getByText(/^latest\.log를 공개 로그 공유 사이트에 올려요\./).waitFor();
    await dialog.getByText(/줄 · IP \d+곳, 홈 경로 \d+곳, 비밀값 \d+곳을 가려요\./).waitFor();
    assert.deepEqual(posted, [], "nothing is posted while the preview is shown");
    await dialog.getByRole("button", { name: "취소" }).click();
    assert.deepEqual(posted, []);
    await page.unroute("**/api/share_log");
  });

  test("tasks: a command task without a server is refused and the editor stays", async () => {
    await page.locator(".server-block").getByRole("button", { name: "내 서버" }).click();
    await page.locator(".sidebar").getByRole("button", { name: "작업" }).click();
    const sheet = page.locator(".tasks-screen");
    await sheet.getByText("아직 작업이 없어요.").waitFor();
    await screen("tasks-empty", { header: ".tasks-screen .screen-head", list: ".tasks-screen .empty-state" });
    await sheet.locator(".screen-head").getByRole("button", { name: "작업 추가" }).click();
    await sheet.getByPlaceholder("예: 새벽에 자동 저장").fill("새벽 저장");
    await sheet.getByPlaceholder("예: save-all").fill("save-all");
    await sheet.getByRole("button", { name: "저장" }).click();
    // the refusal stands by the server field, inside the editor
    const said = sheet.locator('.task-editor [role="alert"]');
    await said.waitFor();
    assert.equal(await said.innerText(), "명령어를 보낼 서버를 선택해주세요.");
    assert.equal(await sheet.getByRole("combobox", { name: "어느 서버에" }).getAttribute("aria-invalid"), "true");
    assert.equal(await page.locator(".notice-stack .notice.error").count(), 0);
    assert.equal(await sheet.getByPlaceholder("예: 새벽에 자동 저장").inputValue(), "새벽 저장");
    await screen("tasks-editor", { editor: ".tasks-screen .task-editor" }, [".notice-stack"]);
    // a sidebar screen has no close button: another sidebar entry leaves it
    assert.equal(await sheet.getByRole("button", { name: "닫기" }).count(), 0);
    await page.locator(".sidebar").getByRole("button", { name: /^내 서버/ }).click();
    await sheet.waitFor({ state: "detached" });
    await dismissNotices();
  });

  test("Java processes: the screen lists what runs, or says that nothing does", async () => {
    await page.locator(".sidebar").getByRole("button", { name: "자바 프로세스" }).click();
    const sheet = page.locator(".java-screen");
    await sheet.waitFor();
    const shown = await Promise.race([
      sheet.locator(".screen-row").first().waitFor().then(() => "rows"),
      sheet.getByText("지금 돌고 있는 Java가 없어요.").waitFor().then(() => "empty"),
    ]);
    assert.ok(shown === "rows" || shown === "empty");
    // what runs on this machine differs between runs: the picture's rows are answered at the browser's edge
    await answer("list_java_processes", { value: [
      { pid: 4242, label: "야생 서버", detail: "Paper 1.21.4", serverId, orphan: false, memoryMib: 4096, startTime: 810 },
      { pid: 5151, label: "server.jar", detail: "/srv/old", serverId: null, orphan: true, memoryMib: 2048, belongsTo: "old", startTime: 91317 },
      { pid: 6161, label: "다른 Java 프로그램", detail: "tools · ide.jar", serverId: null, orphan: false, memoryMib: 512, startTime: 4022 },
    ] });
    await sheet.getByRole("button", { name: "새로고침" }).click();
    await sheet.locator(".screen-row.orphan").getByText("5151번 · 앱 밖에서 돌고 있어요", { exact: false }).waitFor();
    // the three kinds the screen names look apart: a held server, one left outside the app, another program
    const kinds = await sheet.locator(".screen-row").evaluateAll((rows) => rows.map((row) => {
      const tile = getComputedStyle(row.querySelector(".tile"));
      return { kind: row.dataset.kind, look: `${getComputedStyle(row).backgroundColor} ${getComputedStyle(row).borderStyle} ${tile.backgroundColor} ${tile.color}`, text: row.querySelector("small").textContent };
    }));
    assert.deepEqual(kinds.map((k) => k.kind), ["held", "orphan", "other"]);
    assert.equal(new Set(kinds.map((k) => k.look)).size, 3, JSON.stringify(kinds));
    assert.match(kinds[0].text, /앱에서 돌리고 있어요/);
    assert.match(kinds[2].text, /등록한 서버가 아니에요/);
    await screen("java-processes", { header: ".java-screen .screen-head", list: ".java-screen .screen-list" });
    // "End" names the row's process by its start too: its number alone may have been taken since
    const ended = await answer("kill_java_process", { value: null });
    await sheet.locator(".screen-row.orphan").getByRole("button", { name: "끝내기" }).click();
    await page.locator(".dialog").getByRole("button", { name: "끝내기" }).click();
    await page.locator(".dialog").waitFor({ state: "detached" });
    await dismissNotices();
    assert.deepEqual(ended, [{ pid: 5151, startTime: 91317 }]);
    await page.unroute("**/api/kill_java_process");
    await page.unroute("**/api/list_java_processes");
    await sheet.getByRole("button", { name: "새로고침" }).click();
    await page.locator(".sidebar").getByRole("button", { name: /^내 서버/ }).click();
    await sheet.waitFor({ state: "detached" });
  });

  test("the removed server shows in the trash and comes back", async () => {
    await api("trash_instance", { id: serverId });
    await page.reload();
    await page.locator('[data-ready="home"]').waitFor();
    await page.locator(".sidebar-footer").getByRole("button", { name: /휴지통/ }).click();
    const sheet = page.locator(".trash-screen");
    await sheet.locator(".screen-row", { hasText: "야생 서버" }).waitFor();
    // the removal time is this run's own
    await screen("trash", { header: ".trash-screen .screen-head", list: ".trash-screen .screen-list" }, [".trash-screen .row-text small"]);
    await sheet.getByRole("button", { name: "복원" }).click();
    await page.locator(".dialog").getByRole("button", { name: "복원하기" }).click();
    assert.deepEqual(await nextNotice(), ["success", "야생 서버를 복원했어요."]);
    await page.locator(`.server-card[data-server-id="${serverId}"]`).waitFor();
  });

  test("modpack sheet: a .mrpack from the browser is previewed by the program, and asked before it is applied", async () => {
    const index = {
      formatVersion: 1, game: "minecraft", versionId: "1.0", name: "작은 팩",
      files: [
        { path: "mods/lithium.jar", env: { client: "required", server: "required" }, downloads: ["https://cdn.modrinth.com/data/a/lithium.jar"], fileSize: 10, hashes: { sha1: "0".repeat(40), sha512: "0".repeat(128) } },
        { path: "mods/sodium.jar", env: { client: "required", server: "unsupported" }, downloads: ["https://cdn.modrinth.com/data/b/sodium.jar"], fileSize: 10, hashes: { sha1: "1".repeat(40), sha512: "1".repeat(128) } },
        { path: "mods/ferrite.jar", downloads: ["https://cdn.modrinth.com/data/c/ferrite.jar"], fileSize: 10, hashes: { sha1: "2".repeat(40), sha512: "2".repeat(128) } },
      ],
      dependencies: { minecraft: "1.21.4", "fabric-loader": "0.16.10" },
    };
    const pack = join(tmp, "small.mrpack");
    writeFileSync(pack, storedZip({ "modrinth.index.json": JSON.stringify(index) }));
    await dismissNotices();
    await page.locator(`.server-card[data-server-id="${modServerId}"]`).click();
    await page.locator(".tab-list").getByRole("tab", { name: "모드", exact: true }).click();
    await page.getByRole("button", { name: "모드팩", exact: true }).click();
    const sheet = page.locator(".modal-modpack");
    await sheet.getByText("모드팩 파일 선택 (.mrpack · .zip)").waitFor();
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), sheet.locator(".path-button").click()]);
    await chooser.setFiles(pack);
    await sheet.locator(".pack-files li").first().waitFor();
    assert.deepEqual(await sheet.locator(".pack-files code").allInnerTexts(), ["mods/lithium.jar", "mods/sodium.jar", "mods/ferrite.jar"]);
    assert.equal(await sheet.locator(".pack-files li.client-only").count(), 1);
    assert.match(await sheet.locator(".pack-summary").innerText(), /총\s*3\s*개 파일/);
    // the upload's notice has gone before the picture is taken
    await page.locator(".notice-stack .notice").first().waitFor({ state: "detached" });
    await screen("modpack", { header: ".modal-modpack .sheet-title", preview: ".modal-modpack .pack-preview", export: ".modal-modpack .modpack-panel:last-child" }, [".modal-modpack .path-button span"]);
    await sheet.getByRole("button", { name: "모드팩 추가" }).click();
    const dialog = page.locator(".dialog");
    await dialog.getByText("모드팩에 들어 있는 설정 파일이 지금 설정을 덮어써요. 클라이언트 전용 모드 1개는 제외합니다.").waitFor();
    await dialog.getByRole("button", { name: "취소" }).click();
    await sheet.getByRole("button", { name: "닫기" }).click();
  });

  test("no page errors", () => {
    assert.deepEqual(pageErrors, []);
  });
});
