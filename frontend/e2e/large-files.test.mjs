// A browser's large files against the real program: headless Chromium signs
// in to the web panel of the built program (under a private Xvfb) and hands
// it modpacks of 40 and 100 MB and two add-on jars of 14 MiB through the
// screens themselves. Each file is streamed alone to /upload and the command
// names it by the reference that route answered, so nothing has to fit in
// one command's body; a body that never could is told it is too large.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { chromium } from "playwright-core";
import { CHROMIUM_FLAGS, dismissNotices as dismissNoticesOf, nextNotice as nextNoticeOf, signInHere, startWebProgram, stopWebProgram } from "./support/browser.mjs";
import { storedZip } from "./support/files.mjs";
import { artifacts as artifactsRoot, buildDir, chromiumPath, tool } from "./support/paths.mjs";
import { callTool } from "./support/processes.mjs";

const program = join(buildDir, "ostrivelkane");
const artifacts = `${artifactsRoot}-large-files`;
const ready = [program, tool, chromiumPath].every((f) => existsSync(f));
const ACCOUNT = { name: "files-admin", password: "files-password-1" };
const MB = 1_000_000;
const MiB = 1 << 20;
const REFERENCE = /^[0-9a-f]{32}\//;

const OUTSIDE = {
  check_addon_updates: [],
  enrich_addons: [],
  inspect_addons: { addons: [], conflicts: [], unknown: 0, offline: true },
  search_modpacks: { hits: [], hasMore: false, page: 0 },
};

let tmp, env, base, xvfb, app, context, page, server;
const pageErrors = [];
// what the page sent: uploads by name and size, commands with their bodies
let sent = [];

/** Bytes that fill a file without being all alike. */
function filler(size, seed) {
  const bytes = Buffer.alloc(size);
  for (let i = 0; i < size; i += 4) bytes.writeUInt32LE((Math.imul(i + seed, 2654435761) >>> 0), Math.min(i, size - 4));
  return bytes;
}

function packFile(name, index, overrides) {
  const file = join(tmp, name);
  const entries = { "modrinth.index.json": JSON.stringify({ formatVersion: 1, game: "minecraft", versionId: "1.0", name, ...index }) };
  for (const [path, bytes] of Object.entries(overrides)) entries[`overrides/${path}`] = bytes;
  writeFileSync(file, storedZip(entries));
  return file;
}

const nextNotice = (timeout) => nextNoticeOf(page, timeout);
const dismissNotices = () => dismissNoticesOf(page);
const uploads = () => sent.filter((s) => s.upload);
const commands = (name) => sent.filter((s) => s.command === name);

async function openModsTab() {
  await page.locator(".sidebar").getByRole("button", { name: "내 서버" }).click();
  await page.locator(`.server-card[data-server-id="${server.id}"]`).click();
  await page.locator(".tab-list").getByRole("tab", { name: "모드", exact: true }).click();
}

async function choosePack(file) {
  await openModsTab();
  await page.getByRole("button", { name: "모드팩", exact: true }).click();
  const sheet = page.locator(".modal-modpack");
  await sheet.waitFor();
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), sheet.locator(".path-button").click()]);
  await chooser.setFiles(file);
  await sheet.locator(".pack-preview").waitFor({ timeout: 60_000 });
  return sheet;
}

describe("a browser's large files against the real program", { skip: ready ? false : "needs the built program and Chromium", concurrency: false }, () => {
  before(async () => {
    tmp = mkdtempSync(join(tmpdir(), "ov-large-files-"));
    const home = join(tmp, "home");
    mkdirSync(home);
    mkdirSync(join(tmp, "fb"));
    mkdirSync(artifacts, { recursive: true });
    env = { ...process.env, XDG_DATA_HOME: join(tmp, "data"), XDG_CONFIG_HOME: join(home, ".config"), XDG_CACHE_HOME: join(home, ".cache"), HOME: home, NO_AT_BRIDGE: "1" };
    delete env.DISPLAY;
    // a stopped Fabric server, made from a jar on the window's road
    const fabricJar = join(tmp, "fabric-server-launch.jar");
    writeFileSync(fabricJar, storedZip({
      "META-INF/MANIFEST.MF": "Manifest-Version: 1.0\r\nMain-Class: net.fabricmc.installer.ServerLauncher\r\n\r\n",
      "install.properties": "game-version=1.21.4\n",
    }));
    const [made] = await callTool(tool, [{ cmd: "create_instance_from_jar", args: { jarPath: fabricJar } }], env);
    assert.ok(made.ok, made.err);
    server = typeof made.ok === "string" ? JSON.parse(made.ok) : made.ok;
    let port;
    ({ xvfb, app, port } = await startWebProgram({ program, tool, env, tmp, artifacts, account: ACCOUNT }));
    base = `http://127.0.0.1:${port}/`;

    context = await chromium.launchPersistentContext(join(tmp, "chromium-profile"), {
      executablePath: chromiumPath, headless: true, args: CHROMIUM_FLAGS, env: { ...env, HOME: home }, viewport: { width: 1440, height: 900 }, locale: "ko-KR",
    });
    page = context.pages()[0] ?? (await context.newPage());
    page.on("pageerror", (e) => pageErrors.push(String(e)));
    page.on("request", (request) => {
      const url = new URL(request.url());
      if (request.method() !== "POST") return;
      if (url.pathname === "/upload") sent.push({ upload: url.searchParams.get("name") });
      else if (url.pathname.startsWith("/api/")) sent.push({ command: url.pathname.slice(5), body: request.postData() ?? "" });
    });
    // what would ask Modrinth is answered at the browser's edge: nothing leaves this machine
    for (const [command, value] of Object.entries(OUTSIDE)) {
      await page.route(`**/api/${command}`, (route) => route.fulfill({ contentType: "application/json", body: JSON.stringify({ value }) }));
    }
    await page.goto(base);
    await signInHere(page, ACCOUNT);
    await page.locator(`.server-card[data-server-id="${server.id}"]`).waitFor();
  });

  after(async () => {
    await stopWebProgram({ context, app, xvfb, tmp });
  });

  test("modpack sheet: a 40 MB .mrpack goes up by the upload route and the program previews it", async () => {
    const pack = packFile("big40.mrpack", {
      files: [
        { path: "mods/lithium.jar", env: { client: "required", server: "required" }, downloads: ["https://cdn.modrinth.com/data/a/lithium.jar"], fileSize: 10, hashes: { sha1: "0".repeat(40), sha512: "0".repeat(128) } },
        { path: "mods/sodium.jar", env: { client: "required", server: "unsupported" }, downloads: ["https://cdn.modrinth.com/data/b/sodium.jar"], fileSize: 10, hashes: { sha1: "1".repeat(40), sha512: "1".repeat(128) } },
      ],
      dependencies: { minecraft: "1.21.4", "fabric-loader": "0.16.10" },
    }, { "config/textures.bin": filler(40 * MB, 1) });
    sent = [];
    const sheet = await choosePack(pack);
    assert.deepEqual(await sheet.locator(".pack-files code").allInnerTexts(), ["mods/lithium.jar", "mods/sodium.jar"]);
    assert.match(await sheet.locator(".pack-summary").innerText(), /총\s*2\s*개 파일/);
    assert.deepEqual(uploads(), [{ upload: "big40.mrpack" }]);
    const [{ body }] = commands("preview_mrpack");
    const { path } = JSON.parse(body);
    assert.match(path, REFERENCE);
    assert.ok(path.endsWith("/big40.mrpack"), path);
    assert.equal(await sheet.locator(".path-button span").innerText(), path);
    assert.deepEqual(commands("stash_upload"), [], "no file rides inside a command");
    await sheet.getByRole("button", { name: "닫기" }).click();
  });

  test("modpack sheet: a 100 MB pack is previewed and its files put into the server, all from the browser", async () => {
    const big = filler(100 * MB, 2);
    const pack = packFile("big100.mrpack", { files: [], dependencies: { minecraft: "1.21.4", "fabric-loader": "0.16.10" } }, { "config/large.bin": big });
    sent = [];
    const sheet = await choosePack(pack);
    assert.match(await sheet.locator(".pack-summary").innerText(), /총\s*0\s*개 파일/);
    await sheet.getByRole("button", { name: "모드팩 추가" }).click();
    await page.locator(".dialog").getByRole("button", { name: "모드팩 추가" }).click();
    assert.deepEqual(await nextNotice(120_000), ["success", "모드팩을 추가했어요!"]);
    const placed = join(server.path, "config", "large.bin");
    assert.equal(statSync(placed).size, big.length);
    assert.ok(readFileSync(placed).equals(big));
    assert.equal(uploads().length, 1, "sent once for the preview and the import");
    const [{ body }] = commands("import_mrpack");
    assert.equal(JSON.parse(body).input.path, JSON.parse(commands("preview_mrpack")[0].body).path);
    await dismissNotices();
    // the tab is read anew, and the sheet may go with it
    if (await sheet.count()) await sheet.getByRole("button", { name: "닫기" }).click();
  });

  test("add-ons: two jars of 14 MiB go up one by one and go in, named in one small command", async () => {
    const jars = [0, 1].map((i) => {
      const file = join(tmp, `big-${i}.jar`);
      writeFileSync(file, storedZip({
        "fabric.mod.json": JSON.stringify({ schemaVersion: 1, id: `big${i}`, name: `Big ${i}`, version: "1.0" }),
        "assets/big/blob.bin": filler(14 * MiB, 10 + i),
      }));
      return file;
    });
    sent = [];
    await openModsTab();
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.getByRole("button", { name: "직접 추가" }).click()]);
    await chooser.setFiles(jars);
    assert.deepEqual(await nextNotice(60_000), ["success", "2개를 새로 넣었어요."]);
    for (const [i, jar] of jars.entries()) assert.ok(readFileSync(join(server.path, "mods", `big-${i}.jar`)).equals(readFileSync(jar)));
    assert.deepEqual(uploads().map((u) => u.upload), ["big-0.jar", "big-1.jar"]);
    const [{ body }] = commands("add_addon_upload");
    assert.ok(body.length < 1000, `${body.length} bytes`);
    const { files } = JSON.parse(body);
    assert.deepEqual(files.map((f) => f.name), ["big-0.jar", "big-1.jar"]);
    for (const f of files) assert.match(f.upload, REFERENCE);
    await page.locator('.addon-row[data-file="big-1.jar"]').waitFor();
    await dismissNotices();
  });

  test("create sheet: an own pack goes up by the upload route and the program reads it by its reference", async () => {
    // a Quilt pack is refused once its index is read, before anything is fetched or made
    const pack = packFile("quilt.mrpack", { files: [], dependencies: { minecraft: "1.21.4", "quilt-loader": "0.26.0" } }, { "config/a.bin": filler(40 * MB, 3) });
    sent = [];
    await page.locator(".sidebar").getByRole("button", { name: "내 서버" }).click();
    await page.locator(".topbar").getByRole("button", { name: "서버 생성" }).click();
    const sheet = page.locator(".modal-create");
    await sheet.locator(".core-cell", { hasText: "모드팩" }).click();
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), sheet.getByRole("button", { name: "모드팩 직접 업로드" }).click()]);
    await chooser.setFiles(pack);
    assert.deepEqual(await nextNotice(60_000), ["error", "Quilt 모드팩은 아직 만들 수 없어요. Fabric·NeoForge·Forge 팩을 골라주세요."]);
    assert.deepEqual(uploads().map((u) => u.upload), ["quilt.mrpack"]);
    const [{ body }] = commands("create_from_modpack");
    assert.match(JSON.parse(body).input.path, REFERENCE);
    await dismissNotices();
  });

  test("a command body that one caller could never hold is told it is too large, not busy", async () => {
    const reply = await page.evaluate(async (size) => {
      const response = await fetch("/api/stash_upload", {
        method: "POST",
        headers: { "Content-Type": "application/json", "X-QD-Session": sessionStorage.getItem("qd-session") ?? "" },
        body: JSON.stringify({ name: "pack.mrpack", data: "A".repeat(size) }),
      });
      return { status: response.status, body: await response.json() };
    }, 40 * MB);
    assert.deepEqual(reply, { status: 413, body: { error: "보낸 내용이 너무 커요. 명령 하나에는 32MB까지 보낼 수 있어요." } });
  });

  test("no page errors", () => {
    assert.deepEqual(pageErrors, []);
  });
});
