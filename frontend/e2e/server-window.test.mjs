// The window-only road of the create screen in headless Chromium: an init
// script puts the window's bridge into the page and hands every invoke to one
// long-lived build/ostrivelkane-call on the window road; the tool's events are
// dispatched into the page. The publishers (Purpur, Adoptium) are a loopback
// HTTPS fake that the tool trusts, so real downloads run and their real
// events move the creation toast and the job tray; an archive import's real
// "archive-import" events move the import toast.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { createHash } from "node:crypto";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { dirname, extname, join, normalize, resolve } from "node:path";
import { createInterface } from "node:readline";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { storedZip } from "./support/files.mjs";
import { CHROMIUM_FLAGS } from "./support/browser.mjs";
import { checkScreen } from "./support/screens.mjs";
import { waitFor } from "./support/processes.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "..", "..");
const buildDir = resolve(process.env.BUILD_DIR ?? join(root, "build"));
const tool = join(buildDir, "ostrivelkane-call");
const httpsFake = join(buildDir, "ov-https-fake");
const dist = join(root, "frontend", "dist");
const chromiumPath = process.env.CHROMIUM ?? "/usr/bin/chromium";
const artifacts = `${resolve(process.env.E2E_ARTIFACTS ?? join(buildDir, "e2e-artifacts"))}-server-window`;

const pageErrors = [];
let tmp, fake, call, site, context, page, jar;
// a command's reply waits for its gate, so a toast stays while its progress is read
const replyGates = {};
const sent = [];

/** build/ostrivelkane-call kept running: replies come in the order of the lines, events between them. */
function startCall(env) {
  const child = spawn(tool, [], { env, stdio: ["pipe", "pipe", "inherit"] });
  const waiting = [];
  const events = [];
  let onEvent = () => {};
  createInterface({ input: child.stdout }).on("line", (line) => {
    if (!line.startsWith("{")) return;
    const message = JSON.parse(line);
    if ("event" in message) {
      events.push(message);
      onEvent(message);
      return;
    }
    waiting.shift()?.(message);
  });
  return {
    child,
    events,
    set onEvent(f) {
      onEvent = f;
    },
    invoke(cmd, args) {
      return new Promise((resolveReply) => {
        waiting.push(resolveReply);
        child.stdin.write(`${JSON.stringify({ cmd, args, road: "window" })}\n`);
      });
    },
  };
}

/** The built front end over loopback, as the window's own origin would serve it. */
function serveDist() {
  const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml", ".png": "image/png", ".woff2": "font/woff2" };
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname)).replace(/^(\.\.[/\\])+/, "");
    let file = join(dist, path);
    if (!file.startsWith(dist) || !existsSync(file) || path === "/") file = join(dist, "index.html");
    res.writeHead(200, { "Content-Type": types[extname(file)] ?? "application/octet-stream" });
    res.end(readFileSync(file));
  });
  return new Promise((ok) => server.listen(0, "127.0.0.1", () => ok(server)));
}

// The page's side of the window bridge: invokes go out through a binding,
// events come back through __ovDispatch.
function windowShim() {
  const listeners = new Map();
  const never = () => Promise.resolve(null);
  window.__ovDispatch = (name, payload) => {
    for (const handler of listeners.get(name) ?? []) handler(payload);
  };
  window.ovBridge = {
    invoke: (command, args) =>
      window.__ovInvoke(command, args).then((reply) => ("err" in reply ? Promise.reject(reply.err) : reply.ok)),
    listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(handler);
      return Promise.resolve(() => listeners.get(event).delete(handler));
    },
    // the test queues the picks; with none queued a dialog is cancelled
    dialog: { open: () => Promise.resolve(window.__ovPicks?.shift() ?? null) },
    window: {
      minimize: never, toggleMaximize: never, isMaximized: never, close: never, requestClose: never, startDragging: never,
      onCloseRequested: () => Promise.resolve(() => {}),
      onResized: () => Promise.resolve(() => {}),
    },
  };
}

before(async () => {
  for (const needed of [tool, httpsFake, chromiumPath, join(dist, "index.html")]) assert.ok(existsSync(needed), `${needed} is missing: run ./x build`);
  tmp = mkdtempSync(join(tmpdir(), "ov-window-"));
  const home = join(tmp, "home");
  mkdirSync(home);

  // Purpur's answers: one version, three builds, the newest build's jar with its digest
  jar = storedZip({ "META-INF/MANIFEST.MF": "Manifest-Version: 1.0\r\nMain-Class: E2eServer\r\n\r\n", "pad.bin": Buffer.alloc(3 << 20, 7) });
  const files = {
    "/v2/purpur": { project: "purpur", versions: ["1.21.3", "1.21.4"] },
    "/v2/purpur/1.21.4": { project: "purpur", version: "1.21.4", builds: { latest: "2400", all: ["2398", "2399", "2400"] } },
  };
  const build = { project: "purpur", version: "1.21.4", build: "2400", md5: createHash("md5").update(jar).digest("hex") };
  files["/v2/purpur/1.21.4/latest"] = build;
  files["/v2/purpur/1.21.4/2400"] = build;
  const routes = Object.entries(files).map(([path, body], i) => {
    const file = join(tmp, `answer-${i}.json`);
    writeFileSync(file, JSON.stringify(body));
    return `${path}=${file}`;
  });
  writeFileSync(join(tmp, "purpur.jar"), jar);
  routes.push(`/v2/purpur/1.21.4/2400/download=${join(tmp, "purpur.jar")}`);

  // Adoptium's Java 21: a runtime whose java answers -version as Java 21
  const jdk = join(tmp, "jdk", "jdk-21.0.5+11", "bin");
  mkdirSync(jdk, { recursive: true });
  writeFileSync(join(jdk, "java"), "#!/bin/sh\necho 'openjdk version \"21.0.5\" 2024-10-15' >&2\n");
  chmodSync(join(jdk, "java"), 0o755);
  const runtime = join(tmp, "jdk21.tar.gz");
  execFileSync("tar", ["-czf", runtime, "-C", join(tmp, "jdk"), "jdk-21.0.5+11"]);
  const link = "https://github.com/adoptium/temurin21-binaries/releases/download/jdk-21.0.5/OpenJDK21U-jdk.tar.gz";
  const asset = join(tmp, "adoptium-21.json");
  writeFileSync(asset, JSON.stringify([{ binary: { package: { link, checksum: createHash("sha256").update(readFileSync(runtime)).digest("hex") } } }]));
  routes.push(`/v3/assets/latest/21/hotspot=${asset}`, `${new URL(link).pathname}=${runtime}`);
  const ca = join(tmp, "ca.pem");
  fake = spawn(httpsFake, [ca, ...routes], { stdio: ["ignore", "pipe", "inherit"] });
  const [tlsPort] = await new Promise((ok) => createInterface({ input: fake.stdout }).once("line", (l) => ok(l.trim().split(/\s+/).map(Number))));

  const env = {
    ...process.env, XDG_DATA_HOME: join(tmp, "data"), XDG_CONFIG_HOME: join(home, ".config"), XDG_CACHE_HOME: join(home, ".cache"), HOME: home, TZ: "Asia/Seoul",
    OSTRIVELKANE_CALL_CONNECT_TO: `:443:127.0.0.1:${tlsPort}`, OSTRIVELKANE_CALL_CA: ca,
  };
  delete env.DISPLAY;
  call = startCall(env);
  site = await serveDist();

  context = await chromium.launchPersistentContext(join(tmp, "chromium-profile"), {
    executablePath: chromiumPath, headless: true, args: [...CHROMIUM_FLAGS, "--font-render-hinting=none", "--disable-lcd-text"], viewport: { width: 1440, height: 900 },
    locale: "ko-KR", timezoneId: "Asia/Seoul", reducedMotion: "reduce",
  });
  page = context.pages()[0] ?? (await context.newPage());
  page.on("pageerror", (e) => pageErrors.push(String(e)));
  await page.exposeFunction("__ovInvoke", async (command, args) => {
    const reply = await call.invoke(command, args);
    sent.push([command, args, reply]);
    await replyGates[command];
    return reply;
  });
  await page.addInitScript(windowShim);
  call.onEvent = ({ event, payload }) => void page.evaluate(([n, p]) => window.__ovDispatch?.(n, p), [event, payload]).catch(() => {});
  await page.goto(`http://127.0.0.1:${site.address().port}/`);
  await page.locator('[data-ready="home"]').waitFor();
});

after(async () => {
  await context?.close();
  site?.close();
  if (call) {
    call.child.stdin.end();
    await new Promise((ok) => (call.child.exitCode !== null ? ok() : call.child.once("exit", ok)));
  }
  fake?.kill("SIGTERM");
  if (tmp) rmSync(tmp, { recursive: true, force: true });
});

describe("the create screen on the window's road", { concurrency: false }, () => {
  test("Purpur from the publisher: its versions and builds, and the download's share in the toast", async () => {
    await page.locator(".topbar").getByRole("button", { name: "서버 생성" }).click();
    const sheet = page.locator(".modal-create");
    await sheet.locator(".core-cell").first().waitFor();
    assert.deepEqual(await sheet.locator(".core-cell strong").allInnerTexts(), ["Vanilla", "Paper", "Purpur", "Folia", "Fabric", "Forge", "NeoForge", "Velocity", "Pumpkin", "직접 선택", "모드팩"]);
    await sheet.locator(".core-cell", { hasText: "Purpur" }).click();
    await sheet.locator(".build-card .mono").first().waitFor();
    assert.deepEqual(await sheet.locator(".build-card .mono").allInnerTexts().then((l) => l.map((t) => t.trim())), ["2400", "2399", "2398"]);

    // the events are held back and let in one at a time, so each share can be read
    const held = [];
    call.onEvent = (e) => held.push(e);
    let answer;
    replyGates.create_instance = new Promise((ok) => (answer = ok));
    await sheet.getByRole("button", { name: "생성", exact: true }).click();
    const toast = page.locator(".create-toast");
    await waitFor("a download share", () => held.some((e) => e.event === "server-download" && e.payload?.stage === "downloading" && e.payload.received < e.payload.total));
    const shares = new Set();
    for (const e of held.splice(0)) {
      await page.evaluate(([n, p]) => window.__ovDispatch(n, p), [e.event, e.payload]);
      if (e.event !== "server-download" || e.payload?.stage !== "downloading" || !e.payload.total) continue;
      const expected = `${Math.min(100, Math.round((e.payload.received / e.payload.total) * 100))}%`;
      await toast.locator(".job-percent", { hasText: new RegExp(`^${expected}$`) }).waitFor({ timeout: 2000 });
      shares.add(expected);
      if (shares.size >= 2) break;
    }
    assert.ok(shares.size >= 1, "the toast showed a share of the real download");
    call.onEvent = ({ event, payload }) => void page.evaluate(([n, p]) => window.__ovDispatch?.(n, p), [event, payload]).catch(() => {});
    for (const e of held.splice(0)) await page.evaluate(([n, p]) => window.__ovDispatch(n, p), [e.event, e.payload]);
    answer();
    await page.locator(".server-card", { hasText: "Purpur" }).waitFor({ timeout: 30_000 });
    const [, { input }] = sent.find(([c]) => c === "create_instance");
    assert.deepEqual([input.core, input.version, input.coreBuild, input.eulaAccepted], ["Purpur", "1.21.4", "2400", true]);
    const downloads = call.events.filter((e) => e.event === "server-download" && e.payload?.stage === "downloading");
    assert.equal(downloads.at(-1).payload.received, jar.length);
  });

  test("an archive import: the toast follows the unpacking and goes at its end", async () => {
    const archive = join(tmp, "old-world.zip");
    const entries = { "old-world/server.properties": "motd=old\n", "old-world/eula.txt": "eula=true\n", "old-world/server.jar": jar };
    for (let i = 0; i < 6; i++) entries[`old-world/world/region/r.${i}.0.mca`] = Buffer.alloc(4096, i);
    writeFileSync(archive, storedZip(entries));
    const held = [];
    call.onEvent = (e) => held.push(e);
    let answer;
    replyGates.import_instance_archive = new Promise((ok) => (answer = ok));
    await page.evaluate((path) => (window.__ovPicks = [path]), archive);
    await page.locator(".topbar").getByRole("button", { name: "서버 가져오기" }).click();
    const sheet = page.locator(".modal-import");
    await sheet.getByRole("radio", { name: "앱 폴더로 복사" }).click();
    await checkScreen(page, "import-sheet", { header: ".modal-import .sheet-title", choices: ".modal-import .import-choices" }, { artifacts, hide: [".notice-stack"] });
    await sheet.getByRole("button", { name: /압축 파일\(zip\)에서 가져오기/ }).click();
    await sheet.waitFor({ state: "detached" });
    const toast = page.locator(".task-toast", { hasText: "압축 파일에서 가져오는 중" });
    await toast.getByText("압축을 여는 중").waitFor();
    assert.equal(await toast.locator(".bar.waiting").count(), 1);

    await waitFor("the unpacking's end", () => held.some((e) => e.event === "archive-import" && e.payload?.stage === "complete"), { timeout: 30_000 });
    const steps = held.filter((e) => e.event === "archive-import" && e.payload?.stage === "extracting");
    assert.ok(steps.length >= 2, "the unpacking told of its files");
    for (const { payload } of [steps[0], steps.at(-1)]) {
      await page.evaluate((p) => window.__ovDispatch("archive-import", p), payload);
      await toast.getByText(`${payload.done} / ${payload.total}개 파일`).waitFor({ timeout: 5000 });
      const width = await toast.locator(".bar span").evaluate((e) => e.style.width);
      assert.equal(width, `${Math.min(100, Math.round((payload.done / payload.total) * 100))}%`);
    }
    call.onEvent = ({ event, payload }) => void page.evaluate(([n, p]) => window.__ovDispatch?.(n, p), [event, payload]).catch(() => {});
    for (const e of held.splice(0)) await page.evaluate(([n, p]) => window.__ovDispatch(n, p), [e.event, e.payload]);
    // the toast lasts as long as the call, not as the events
    await toast.waitFor({ timeout: 2000 });
    answer();
    await toast.waitFor({ state: "detached", timeout: 15_000 });
    await page.locator(".notice-stack", { hasText: "압축 파일에서 서버를 가져왔어요." }).waitFor();
    const [, { archivePath, into }, reply] = sent.find(([c]) => c === "import_instance_archive");
    assert.deepEqual([archivePath, into], [archive, null]);
    await page.locator(`.server-card[data-server-id="${reply.ok.id}"]`).waitFor({ timeout: 15_000 });
    assert.ok(existsSync(join(reply.ok.path, "world", "region", "r.5.0.mca")), "the world was unpacked into the app's folder");
  });

  test("the local Java card: a runtime from Adoptium with the tray following it, and a java picked in the window", async () => {
    for (const notice of await page.locator(".notice-stack .notice").all()) await notice.click({ timeout: 1000 }).catch(() => {});
    await page.locator(".server-card", { hasText: "Purpur" }).click();
    const card = page.locator(".launch .java-card");
    await card.waitFor();
    const held = [];
    call.onEvent = (e) => held.push(e);
    let answer;
    replyGates.download_java = new Promise((ok) => (answer = ok));
    await card.getByRole("button", { name: "Java 설치" }).click();
    const dialog = page.locator(".dialog");
    await dialog.getByText("설치하고 싶은 Java의 버전을 선택해주세요").waitFor();
    assert.equal(await dialog.getByRole("radio", { name: "Java 21" }).isChecked(), true, "the version the server needs is chosen");
    await dialog.getByRole("button", { name: "다운로드" }).click();
    await card.getByRole("button", { name: "다운로드 중…" }).waitFor();
    assert.equal(await card.getByRole("button", { name: "다운로드 중…" }).isDisabled(), true);

    await waitFor("the runtime's end", () => held.some((e) => e.event === "java-download" && e.payload?.stage === "complete"), { timeout: 30_000 });
    const tray = page.locator(".notice-stack .job-card", { hasText: "Java 21 받는 중" });
    for (const [stage, detail] of [["downloading", "Adoptium에서 받는 중"], ["extracting", "압축 푸는 중"]]) {
      const e = held.find((h) => h.event === "java-download" && h.payload?.stage === stage);
      await page.evaluate((p) => window.__ovDispatch("java-download", p), e.payload);
      await tray.getByText(detail, { exact: false }).waitFor({ timeout: 5000 });
    }
    call.onEvent = ({ event, payload }) => void page.evaluate(([n, p]) => window.__ovDispatch?.(n, p), [event, payload]).catch(() => {});
    for (const e of held.splice(0)) await page.evaluate(([n, p]) => window.__ovDispatch(n, p), [e.event, e.payload]);
    await tray.waitFor({ state: "detached", timeout: 5000 });
    answer();
    await page.locator(".notice-stack", { hasText: "Java 21을 받아서 이 서버에 물렸어요." }).waitFor();
    const downloaded = (await call.invoke("list_java_runtimes", {})).ok.find((r) => r.managed);
    assert.ok(downloaded, "the runtime is listed as downloaded");
    assert.equal(await card.locator("select").inputValue(), downloaded.path);
    await waitFor("the path saved", () => sent.some(([c, a]) => c === "update_launch_settings" && a.input.javaPath === downloaded.path));
    await card.getByText(/고른 것: Java 21/).waitFor();

    // a java program of this computer, picked in the window's chooser
    const picked = join(tmp, "picked", "bin", "java");
    mkdirSync(dirname(picked), { recursive: true });
    writeFileSync(picked, "#!/bin/sh\necho 'openjdk version \"17.0.9\" 2023-10-17' >&2\n");
    chmodSync(picked, 0o755);
    await page.evaluate((path) => (window.__ovPicks = [path]), picked);
    await card.getByRole("button", { name: "직접 선택" }).click();
    await waitFor("the picked path saved", () => sent.some(([c, a]) => c === "update_launch_settings" && a.input.javaPath === picked));
    assert.equal(await card.locator("select").inputValue(), picked);
    const stored = (await call.invoke("list_instances", {})).ok.find((s) => s.core === "Purpur");
    assert.equal(stored.javaPath, picked);
  });

  test("no page errors", () => {
    assert.deepEqual(pageErrors, []);
  });
});
