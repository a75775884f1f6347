// The window-only remote screens in headless Chromium through a window shim:
// an init script gives the page the window's bridge, and every invoke goes to
// one long-lived build/ostrivelkane-call (the window road), whose events come
// back into the page. A real OpenSSH sshd on a loopback port (host keys made by
// ssh-keygen, key login as this user) stands for the remote computer.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, truncateSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { storedZip } from "./support/files.mjs";
import { refusedAsTheWindows, signInHere, walkServerTabs } from "./support/browser.mjs";
import { startHost, webPanelOn } from "./support/host.mjs";
import { startFakePanel, startSshd } from "./support/places.mjs";
import { checkScreen } from "./support/screens.mjs";
import { eventSender, openWindowPage, serveDist } from "./support/window-shim.mjs";
import { freePort, waitFor } from "./support/processes.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const frontend = resolve(here, "..");
const root = resolve(frontend, "..");
const buildDir = resolve(process.env.BUILD_DIR ?? join(root, "build"));
const tool = join(buildDir, "ostrivelkane-call");
const dist = join(frontend, "dist");
const artifacts = resolve(process.env.E2E_ARTIFACTS ?? join(buildDir, "e2e-artifacts"));
const chromiumPath = process.env.CHROMIUM ?? "/usr/bin/chromium";
const ready = existsSync(tool) && existsSync(join(dist, "index.html")) && existsSync("/usr/sbin/sshd") && existsSync(chromiumPath);

let tmp;
let sshd;
let sshPort;
let web;
let caller;
let browser;
let page;
let panel;
let panelUrl;
const pageErrors = [];
const calls = [];
const inFlight = new Set();
/** Until the page's quiet scan of a host, started when the home screen showed it, has ended. */
const scanEnded = () => waitFor("the quiet scan's end", () => ![...inFlight].some((c) => /^(scan_remote_servers|import_remote_instance)$/.test(c.command)));

async function panelFetch(path, body) {
  const reply = await fetch(`${panelUrl}${path}`, body === undefined ? {} : { method: "POST", body: JSON.stringify(body) });
  return reply.json();
}

const panelRequests = async (method, path) => (await panelFetch("/__log")).filter((r) => r.method === method && r.path === path);

/** A pane of the transfer screen opened at `path`, typed into its path field. */
async function typePath(pane, path) {
  await pane.getByRole("button", { name: "눌러서 경로 치기" }).click();
  await pane.locator(".path-field").fill(path);
  await pane.locator(".path-field").press("Enter");
}

const errorNotice = () => page.locator(".notice.error").last().innerText();

describe("remote screens in the window", { skip: ready ? false : "needs the built program, the front end, sshd and Chromium" }, () => {
  before(async () => {
    tmp = mkdtempSync(join(tmpdir(), "ov-remote-e2e-"));
    const home = join(tmp, "home");
    const remoteHome = join(tmp, "remote-home");
    mkdirSync(home, { recursive: true });
    sshd = await startSshd(tmp, remoteHome);
    sshPort = sshd.port;

    let toPage = () => {};
    const hostEnv = { ...process.env, HOME: home, XDG_DATA_HOME: join(tmp, "data"), XDG_CONFIG_HOME: join(home, ".config"), XDG_CACHE_HOME: join(home, ".cache") };
    caller = startHost(tool, hostEnv, join(tmp, "host.log"), (name, payload) => toPage(name, payload), { parallel: true });
    web = await serveDist(dist);
    const seen = {
      call(command, args) {
        calls.push({ command, args });
        const reply = caller.call(command, args);
        const entry = { command };
        inFlight.add(entry);
        reply.finally(() => inFlight.delete(entry)).catch(() => {});
        return reply;
      },
    };
    ({ browser, page } = await openWindowPage(web, chromiumPath, seen, pageErrors, (send) => (toPage = send)));
    ({ child: panel, url: panelUrl } = await startFakePanel());
  });

  after(async () => {
    await browser?.close();
    web?.close();
    await caller?.stop();
    sshd?.stop();
    panel?.kill("SIGTERM");
    if (tmp) rmSync(tmp, { recursive: true, force: true });
  });

  test("the session manager confirms the host key and saves a new host with its server folder", async () => {
    // the home screen's place row opens the manager with a new host's form
    await page.locator(".place-actions").getByRole("button", { name: "새 세션 추가" }).click();
    const dialog = page.locator(".session-manager");
    await dialog.getByPlaceholder("거실 우분투").fill("loopback");
    await dialog.getByPlaceholder("192.168.0.10").fill("127.0.0.1");
    await dialog.locator('input[type="number"]').fill(String(sshPort));
    await dialog.getByPlaceholder("ubuntu").fill(process.env.USER || "root");
    const save = dialog.getByRole("button", { name: "저장", exact: true });
    assert.equal(await save.isDisabled(), true);

    await dialog.getByRole("button", { name: "호스트 키 받기" }).click();
    const shown = await dialog.locator("[data-fingerprint]").getAttribute("data-fingerprint");
    const expected = execFileSync("ssh-keygen", ["-lf", join(tmp, "host.pub")], { encoding: "utf8" }).split(" ")[1];
    assert.equal(shown, expected);
    assert.match(shown, /^SHA256:/);

    // a changed port asks for the key again
    await dialog.locator('input[type="number"]').fill("2");
    assert.equal(await save.isDisabled(), true);
    await dialog.locator('input[type="number"]').fill(String(sshPort));
    await dialog.getByRole("button", { name: "호스트 키 받기" }).click();
    await dialog.locator("[data-fingerprint]").waitFor();

    await dialog.getByRole("button", { name: "키 파일" }).click();
    await page.evaluate((path) => (window.__ovPick = path), join(tmp, "client"));
    await dialog.getByRole("button", { name: "개인 키 고르기" }).click();
    await dialog.getByText(join(tmp, "client"), { exact: true }).waitFor();
    assert.equal(await save.isDisabled(), false);
    mkdirSync(artifacts, { recursive: true });
    await page.screenshot({ path: join(artifacts, "remote-ssh-editor.png") });
    await save.click();

    const text = await waitFor("the saved notice", async () => {
      const all = await page.locator("body").innerText();
      return all.match(/SSH 서버를 저장했어요\. 서버 폴더는 (\S+)에 만들었어요\./);
    });
    assert.ok(existsSync(text[1]), `the returned folder ${text[1]} exists on the host`);
    await dialog.locator('[data-host]').getByText("loopback").waitFor();
    await checkScreen(page, "remote-sessions", { dialog: ".session-manager" }, { artifacts, mask: [".session-card-head small", ".root-path", ".sidebar .count", ".sidebar .nav-item:has(.lucide-cpu)", ".sidebar .nav-item:has(.lucide-triangle-alert)"], hide: [".notice-stack"] });
    await page.keyboard.press("Escape");
  });

  test("transfers send a local folder's files to the SSH host and skip a name already there", async () => {
    const [host] = await caller.call("list_ssh_hosts");
    const remoteRoot = host.root;
    const local = join(tmp, "outbox");
    mkdirSync(local);
    for (const name of ["a.txt", "b.txt", "same.txt"]) writeFileSync(join(local, name), name);
    writeFileSync(join(remoteRoot, "same.txt"), "there before");

    await page.getByRole("button", { name: "SFTP" }).click();
    const left = page.locator('[data-pane="left"]');
    const right = page.locator('[data-pane="right"]');
    await typePath(left, local);
    await left.locator('[data-row="a.txt"]').waitFor();
    await typePath(right, remoteRoot);
    await right.locator('[data-row="same.txt"]').waitFor();

    await left.getByRole("checkbox", { name: "모두 고르기" }).check();
    await left.getByRole("button", { name: /\(으\)로 보내기|로 보내기/ }).click();
    await waitFor("the transfer notice", async () => (await page.locator("body").innerText()).includes("2개 옮김 · 같은 이름 1개 건너뜀"));
    await right.locator('[data-row="a.txt"]').waitFor();
    assert.equal(readFileSync(join(remoteRoot, "same.txt"), "utf8"), "there before");
    await page.locator(".job .job-state").first().getByText("끝남").waitFor();
    await checkScreen(page, "remote-sftp", { panes: ".transfer-panes", jobs: ".transfer-jobs" }, { artifacts, mask: [".crumbs", ".row-time", ".job-line", ".sidebar .count", ".sidebar .nav-item:has(.lucide-cpu)", ".sidebar .nav-item:has(.lucide-triangle-alert)"], hide: [".notice-stack"] });
    assert.deepEqual(pageErrors, []);
  });

  test("a transfer cancelled while it runs sends sftp_cancel with its job and shows 취소됨", async () => {
    const [host] = await caller.call("list_ssh_hosts");
    const local = join(tmp, "outbox-big");
    mkdirSync(local);
    // sparse: seconds on the wire without gigabytes on the disk
    writeFileSync(join(local, "big.bin"), "");
    truncateSync(join(local, "big.bin"), 4 * 1024 ** 3);
    await page.getByRole("button", { name: "SFTP" }).click();
    const left = page.locator('[data-pane="left"]');
    await typePath(left, local);
    await typePath(page.locator('[data-pane="right"]'), host.root);
    await left.locator('[data-row="big.bin"]').click();
    await left.getByRole("button", { name: /로 보내기/ }).click();

    const job = page.locator(".job:not(.done)").first();
    // cancelled once bytes are on the way, so the transfer is truly running
    await waitFor("bytes on the way", async () => !/width: 0%/.test(await job.locator(".job-bar span").getAttribute("style")));
    const id = await job.getAttribute("data-job");
    await job.getByRole("button", { name: "취소" }).click();
    await page.locator(`[data-job="${id}"] .job-state`).getByText("취소됨").waitFor({ timeout: 30_000 });
    assert.deepEqual(calls.filter((c) => c.command === "sftp_cancel").map((c) => c.args), [{ job: id }]);
    assert.equal(existsSync(join(host.root, "big.bin")), false, "nothing half-sent is left on the host");
    assert.deepEqual(pageErrors, []);
  });

  // --- sftp35 ---
  /** Dismisses the notices shown, so that the next one to appear is the next action's. */
  async function dismissNotices() {
    const shown = page.locator(".notice-stack .notice");
    // one that leaves by itself meanwhile needs no click
    for (const notice of await shown.all()) await notice.click({ timeout: 2_000 }).catch(() => {});
    await shown.first().waitFor({ state: "detached" });
  }

  /** Answers the open dialog titled `title`: `value` typed into its field when given, then `button`. */
  async function answerDialog(title, button, value) {
    const dialog = page.locator(".dialog");
    await dialog.locator(".dialog-title", { hasText: title }).waitFor();
    if (value !== undefined) await dialog.locator(".dialog-field input").fill(value);
    await dialog.getByRole("button", { name: button, exact: true }).click();
    await dialog.waitFor({ state: "detached" });
  }

  test("each pane makes, renames and deletes on this computer and on the SSH host, and refuses a name with a slash or ..", async () => {
    const [host] = await caller.call("list_ssh_hosts");
    const refused = "이름에 빗금이나 ..을 쓸 수 없어요.";
    const cases = [
      { which: "left", dir: join(tmp, "pane-local"), side: { kind: "local" }, deleteBy: "button" },
      { which: "right", dir: join(tmp, "pane-remote"), side: { kind: "ssh", host_id: host.id }, deleteBy: "key" },
    ];
    await page.getByRole("button", { name: "SFTP" }).click();
    const first = calls.length;
    for (const { which, dir, side, deleteBy } of cases) {
      mkdirSync(dir);
      writeFileSync(join(dir, "old.log"), "old\n");
      const pane = page.locator(`[data-pane="${which}"]`);
      await typePath(pane, dir);
      await pane.locator('[data-row="old.log"]').waitFor();

      await pane.getByRole("button", { name: "새 폴더", exact: true }).click();
      assert.equal(await page.locator(".dialog-field span").innerText(), "이름");
      assert.equal(await page.locator(".dialog-field input").inputValue(), "");
      await answerDialog("새 폴더", "만들기", " maps ");
      await pane.locator('[data-row="maps"]').waitFor();
      assert.ok(statSync(join(dir, "maps")).isDirectory(), which);

      await dismissNotices();
      await pane.getByRole("button", { name: "새 폴더", exact: true }).click();
      await answerDialog("새 폴더", "만들기", "a/b");
      await page.locator(".notice.error", { hasText: refused }).waitFor();
      assert.equal(existsSync(join(dir, "a")), false, which);

      await pane.locator('[data-row="maps"]').click();
      await pane.getByRole("button", { name: "이름 변경 (F2)" }).click();
      assert.equal(await page.locator(".dialog-field input").inputValue(), "maps");
      await answerDialog("이름 변경", "바꾸기", "worlds");
      await pane.locator('[data-row="worlds"]').waitFor();
      assert.deepEqual(readdirSync(dir).sort(), ["old.log", "worlds"], which);

      // F2 renames the selected row; a name climbing out of the folder is refused and nothing moves
      await dismissNotices();
      await pane.locator('[data-row="worlds"]').click();
      await pane.locator(".pane-list").press("F2");
      await answerDialog("이름 변경", "바꾸기", "../worlds");
      await page.locator(".notice.error", { hasText: refused }).waitFor();
      assert.deepEqual(readdirSync(dir).sort(), ["old.log", "worlds"], which);
      assert.equal(existsSync(join(tmp, "worlds")), false, which);

      writeFileSync(join(dir, "worlds", "level.dat"), "level");
      await pane.locator('[data-row="worlds"]').click();
      await pane.locator('[data-row="old.log"]').click({ modifiers: ["Control"] });
      const askDelete = () => (deleteBy === "key" ? pane.locator(".pane-list").press("Delete") : pane.getByRole("button", { name: "삭제 (Delete)" }).click());
      await askDelete();
      const dialog = page.locator(".dialog");
      await dialog.locator(".dialog-title", { hasText: "정말 지울까요?" }).waitFor();
      assert.equal(await dialog.locator(".dialog-body").innerText(), "2개를 지워요. 이 칸에는 휴지통이 없어 되돌릴 수 없어요.");
      // held back, nothing goes
      await dialog.getByRole("button", { name: "취소" }).click();
      await dialog.waitFor({ state: "detached" });
      assert.deepEqual(readdirSync(dir).sort(), ["old.log", "worlds"], which);

      await dismissNotices();
      await askDelete();
      await answerDialog("정말 지울까요?", "삭제");
      await page.locator('.notice-stack [role="status"]', { hasText: "지웠어요." }).waitFor();
      await pane.locator(".pane-empty", { hasText: "비어 있어요" }).waitFor();
      assert.deepEqual(readdirSync(dir), [], which);
    }
    // each pane's work went to its own place
    const sent = (command) => calls.slice(first).filter((c) => c.command === command).map((c) => c.args);
    assert.deepEqual(sent("sftp_make_dir"), cases.flatMap(({ dir, side }) => [{ side, dir, name: "maps" }, { side, dir, name: "a/b" }]));
    assert.deepEqual(sent("sftp_rename"), cases.flatMap(({ dir, side }) => [{ side, dir, from: "maps", to: "worlds" }, { side, dir, from: "worlds", to: "../worlds" }]));
    assert.deepEqual(sent("sftp_delete"), cases.map(({ dir, side }) => ({ side, dir, names: ["worlds", "old.log"] })));
    assert.deepEqual(pageErrors, []);
  });

  test("files dropped from the desktop go to the SSH pane's folder, one transfer per source folder, and the local pane refuses them", async () => {
    const [host] = await caller.call("list_ssh_hosts");
    const deliver = eventSender(page);
    const desk = join(tmp, "desk");
    for (const [dir, name] of [["a", "one.txt"], ["a", "two.txt"], ["b", "three.txt"]]) {
      mkdirSync(join(desk, dir), { recursive: true });
      writeFileSync(join(desk, dir, name), `${name}\n`);
    }
    const paths = [join(desk, "a", "one.txt"), join(desk, "b", "three.txt"), join(desk, "a", "two.txt")];
    const target = join(tmp, "drop-remote");
    mkdirSync(target);

    await page.getByRole("button", { name: "SFTP" }).click();
    const left = page.locator('[data-pane="left"]');
    const right = page.locator('[data-pane="right"]');
    await typePath(right, target);
    const rightEmpty = right.locator(".pane-empty span");
    await rightEmpty.getByText("비어 있어요").waitFor();
    // the window gives positions in physical pixels
    const ratio = await page.evaluate(() => window.devicePixelRatio);
    const middle = async (pane) => {
      const box = await pane.boundingBox();
      return { x: (box.x + box.width / 2) * ratio, y: (box.y + box.height / 2) * ratio };
    };
    const overLeft = await middle(left);
    const overRight = await middle(right);

    // only a remote pane shows itself as a place to drop
    deliver("drag-enter", { paths, position: overRight });
    await rightEmpty.getByText("여기에 놓으면 옮겨요").waitFor();
    assert.equal(await page.locator(".pane.drop-target").getAttribute("data-pane"), "right");
    deliver("drag-over", { position: overLeft });
    await rightEmpty.getByText("비어 있어요").waitFor();
    assert.equal(await page.locator(".pane.drop-target").count(), 0);
    deliver("drag-over", { position: overRight });
    await rightEmpty.getByText("여기에 놓으면 옮겨요").waitFor();
    deliver("drag-leave", {});
    await rightEmpty.getByText("비어 있어요").waitFor();

    await dismissNotices();
    const before = calls.length;
    deliver("drag-drop", { paths, position: overLeft });
    await page.locator(".notice.error", { hasText: "탐색기에서 끌어온 파일은 SSH·패널 서버 칸에 놓아주세요." }).waitFor();
    assert.equal(calls.slice(before).filter((c) => c.command === "sftp_transfer").length, 0);

    deliver("drag-drop", { paths, position: overRight });
    for (const name of ["one.txt", "two.txt", "three.txt"]) await right.locator(`[data-row="${name}"]`).waitFor();
    for (const name of ["one.txt", "two.txt", "three.txt"]) assert.equal(readFileSync(join(target, name), "utf8"), `${name}\n`);
    const transfers = calls.slice(before).filter((c) => c.command === "sftp_transfer").map(({ args: { job, ...rest } }) => rest);
    const to = { kind: "ssh", host_id: host.id };
    assert.deepEqual(transfers, [
      { from: { kind: "local" }, fromDir: join(desk, "a"), names: ["one.txt", "two.txt"], to, toDir: target },
      { from: { kind: "local" }, fromDir: join(desk, "b"), names: ["three.txt"], to, toDir: target },
    ]);
    await page.locator(".job:not(.done)").first().waitFor({ state: "detached" });
    assert.deepEqual((await page.locator(".job .job-line strong").allInnerTexts()).slice(0, 2), ["올리기 · three.txt", "올리기 · 2개"]);
    // a transfer to a host scans it quietly; the next screen starts from a quiet host
    await scanEnded();
    assert.deepEqual(pageErrors, []);
  });

  test("the home screen's place tabs scan the SSH host quietly, and the remote server's view shows its place and its files", async () => {
    const [host] = await caller.call("list_ssh_hosts");
    mkdirSync(join(host.root, "survival"), { recursive: true });
    writeFileSync(join(host.root, "survival", "server.properties"), "motd=far\nserver-port=25601\n");
    writeFileSync(join(host.root, "survival", "paper-1.21.1-100.jar"), "jar");

    await page.locator(".sidebar .nav-item").first().click();
    const tabs = page.locator(".place-tabs");
    await tabs.getByRole("tab", { name: /로컬/ }).waitFor();
    assert.deepEqual(await tabs.locator(".place-tab span:not(.count)").allInnerTexts(), ["로컬", "loopback"]);

    await tabs.getByRole("tab", { name: /loopback/ }).click();
    await page.getByText("SSH 서버 폴더에서 새 서버 1개를 찾아 목록에 넣었어요.").waitFor();
    const card = page.locator(".server-card", { hasText: "survival" });
    await card.waitFor();
    assert.equal(await card.locator(".place-chip").getAttribute("data-tip"), "딴 컴퓨터의 서버예요 (SSH)");
    await checkScreen(page, "remote-home-places", { "place tabs": ".place-tabs", cards: ".cards", sidebar: ".sidebar" }, { artifacts, mask: [".status-badge", ".status-dot", ".sidebar .count", ".sidebar .nav-item:has(.lucide-cpu)", ".sidebar .nav-item:has(.lucide-triangle-alert)"], hide: [".notice-stack"] });

    await card.click();
    const chip = page.locator(".view-header .place-chip");
    assert.equal(await chip.getAttribute("data-tip"), "딴 컴퓨터의 서버예요 (SSH)");
    assert.equal((await chip.innerText()).trim(), "loopback");
    // the Java choice names the host's PATH, whatever system the host runs
    await waitFor("the remote Java hint", async () => (await page.locator(".tab-area option").allInnerTexts()).includes("java — 자동 (원격 PATH의 java)"));
    await page.locator(".sidebar .tab-list").getByRole("tab", { name: "파일" }).click();
    await page.locator(".tab-area").getByText("server.properties").waitFor();
    await page.locator(".tab-area").getByText("paper-1.21.1-100.jar").waitFor();
    await page.locator(".sidebar .nav-item").first().click();
    assert.deepEqual(pageErrors, []);
  });

  test("the import sheet's SSH panel walks the host's folders and registers the one chosen", async () => {
    // the home screen scans the host when it opens: a folder made during that scan would be taken by it
    await scanEnded();
    const [host] = await caller.call("list_ssh_hosts");
    mkdirSync(join(host.root, "creative"), { recursive: true });
    writeFileSync(join(host.root, "creative", "server.properties"), "motd=c\nserver-port=25602\n");
    writeFileSync(join(host.root, "creative", "paper-1.21.1-100.jar"), "jar");

    await page.getByRole("button", { name: "서버 가져오기" }).first().click();
    await page.getByRole("button", { name: /SSH로 가져오기/ }).click();
    const panel = page.locator(".ssh-import");
    await panel.getByRole("button", { name: "drovank" }).click();
    await panel.locator(".picker-row.is-server", { hasText: "creative" }).waitFor();
    await checkScreen(page, "remote-ssh-import", { sheet: ".modal-import", folders: ".ssh-import-list" }, { artifacts, mask: [".ssh-import-path", ".ssh-import-head select", ".sidebar .count", ".sidebar .nav-item:has(.lucide-cpu)", ".sidebar .nav-item:has(.lucide-triangle-alert)"], hide: [".notice-stack"] });
    await panel.getByRole("button", { name: /creative/ }).click();
    await waitFor("the folder's path", async () => (await panel.locator(".ssh-import-path").innerText()).endsWith("/creative"));
    await panel.getByRole("button", { name: "이 폴더 가져오기" }).click();
    await page.getByText("creative를 가져왔어요.").waitFor();
    assert.equal(await page.locator(".ssh-import").count(), 0);
    await page.locator(".server-card", { hasText: "creative" }).waitFor();
    assert.deepEqual(pageErrors, []);
  });

  test("the SSH import panel sends a zip and a whole local server to the host, the upload toast following each", async () => {
    await scanEnded();
    const [host] = await caller.call("list_ssh_hosts");
    const zip = join(tmp, "skyblock.zip");
    writeFileSync(zip, storedZip({ "server.properties": "motd=sky\nserver-port=25603\n", "paper-1.21.1-100.jar": "jar" }));
    const jar = join(tmp, "local-server.jar");
    writeFileSync(jar, storedZip({ "META-INF/MANIFEST.MF": "Manifest-Version: 1.0\r\nMain-Class: E2e\r\n\r\n" }));
    const local = await caller.call("create_instance_from_jar", { jarPath: jar });
    writeFileSync(join(local.path, "from-here.txt"), "local\n");
    await page.reload();
    await page.locator('[data-ready="home"]').waitFor();
    // every title the upload toast showed, however briefly
    await page.evaluate(() => {
      window.__toasts = [];
      new MutationObserver(() => {
        for (const toast of document.querySelectorAll(".task-toast")) {
          const title = toast.querySelector("strong")?.textContent ?? toast.textContent;
          if (!window.__toasts.includes(title)) window.__toasts.push(title);
        }
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    const openPanel = async () => {
      await page.locator(".sidebar .nav-item").first().click();
      await page.getByRole("button", { name: "서버 가져오기" }).first().click();
      await page.getByRole("button", { name: /SSH로 가져오기/ }).click();
      return page.locator(".ssh-import");
    };

    let panel = await openPanel();
    await page.evaluate((path) => (window.__ovPick = path), zip);
    await panel.getByRole("button", { name: "zip 고르기" }).click();
    await page.getByText("skyblock을 가져왔어요.").waitFor({ timeout: 60_000 });
    assert.equal(readFileSync(join(host.root, "skyblock", "server.properties"), "utf8"), "motd=sky\nserver-port=25603\n");
    assert.deepEqual(calls.filter((c) => c.command === "import_remote_archive").map((c) => c.args), [{ hostId: host.id, archivePath: zip, name: null }]);

    panel = await openPanel();
    await panel.getByRole("combobox", { name: "로컬 서버" }).selectOption(local.id);
    await panel.getByRole("button", { name: "통째로 올리기" }).click();
    // "서버 N": the number's reading decides the particle (영 일 삼 육 칠 팔, and 십 for 10, end in a consonant)
    const object = /[013678]$/.test(local.name) ? "을" : "를";
    await page.getByText(`${local.name}${object} 가져왔어요.`).waitFor({ timeout: 60_000 });
    const sent = (await caller.call("list_instances")).find((row) => row.remoteHost === host.id && row.name === local.name);
    assert.ok(sent, "the copy is registered on the host");
    assert.equal(readFileSync(join(sent.path, "from-here.txt"), "utf8"), "local\n");
    assert.ok(existsSync(join(local.path, "from-here.txt")), "the local server stays where it was");
    const toasts = await page.evaluate(() => window.__toasts);
    assert.ok(toasts.includes("skyblock을 SSH 서버로 올리는 중"), JSON.stringify(toasts));
    assert.ok(toasts.includes(`${local.name}${object} SSH 서버로 올리는 중`), JSON.stringify(toasts));
    assert.equal(await page.locator(".task-toast").count(), 0, "the toast goes with the upload's end");
    await page.locator(".sidebar .nav-item").first().click();
    assert.deepEqual(pageErrors, []);
  });

  test("panel server tabs read and write schedules and refuse a reinstall under a wrong name", async () => {
    const base = "/api/client/servers/wings/abc12345";
    await panelFetch("/__config", {
      servers: [{ identifier: "abc12345", name: "Lobby", server_owner: true, limits: { memory: 2048 },
        relationships: { allocations: { data: [{ attributes: { port: 25565, is_default: true } }] } } }],
      forced: {
        [`${base}/schedules`]: { status: 200, body: JSON.stringify({ data: [{ attributes: {
          id: 4, name: "정기 재시작", is_active: true, is_processing: false, next_run_at: null, last_run_at: null,
          cron: { minute: "0", hour: "*/6", day_of_month: "*", month: "*", day_of_week: "*" },
          relationships: { tasks: { data: [{ attributes: { id: 9, sequence_id: 1, action: "command", payload: "say bye", time_offset: 0 } }] } } } }] }) },
        "/api/client/servers/abc12345": { status: 200, body: JSON.stringify({ attributes: { identifier: "abc12345", name: "Lobby", description: "", docker_image: "java:21", sftp_details: { ip: "127.0.0.1", port: 2022 } }, meta: { daemonType: "wings" } }) },
      },
    });
    await caller.call("save_panel_host", { host: { id: "p1", name: "연습 패널", url: panelUrl, role: "admin", hidden: [] }, key: "acct-key", appKey: "app-key" });
    await caller.call("sync_panel_servers");
    await page.reload();
    await page.locator('[data-ready="home"]').waitFor();

    await page.locator(".place-tabs").getByRole("tab", { name: /연습 패널/ }).click();
    const card = page.locator(".server-card", { hasText: "Lobby" });
    assert.equal(await card.locator(".place-chip").getAttribute("data-tip"), "Fenwarobisk 패널의 서버예요");
    assert.equal(await page.getByRole("button", { name: "서버 생성" }).count(), 0);
    await card.click();
    const tabList = page.locator(".sidebar .tab-list");
    await tabList.getByRole("tab", { name: "스케줄" }).click();
    const row = page.locator('[data-schedule="4"]');
    assert.equal((await row.locator(".repetition-text").innerText()).trim(), "6시간마다 (정각)");
    assert.equal(await row.locator(".repetition-text").getAttribute("data-tip"), "cron: 0 */6 * * *");
    await checkScreen(page, "panel-schedules", { header: ".view-header", schedules: ".panel-rows" }, { artifacts, mask: [".status-badge", ".sidebar .count", ".sidebar .nav-item:has(.lucide-cpu)", ".sidebar .nav-item:has(.lucide-triangle-alert)"], hide: [".notice-stack"] });

    await page.getByRole("button", { name: "스케줄 추가" }).click();
    await page.locator(".panel-form").getByLabel("이름").fill("주 3회 백업");
    await page.getByRole("radio", { name: "매주" }).click();
    for (const day of ["일요일", "월요일", "수요일", "금요일"]) await page.locator(".repetition-body").getByRole("button", { name: day }).click();
    await page.locator(".repetition-body").getByLabel("시각").fill("04:30");
    await page.locator(".panel-form").getByRole("button", { name: "저장" }).click();
    await page.getByText("스케줄을 저장했어요.").waitFor();
    const [saved] = await panelRequests("POST", `${base}/schedules`);
    assert.deepEqual(JSON.parse(saved.body), { name: "주 3회 백업", minute: "30", hour: "4", day_of_month: "*", month: "*", day_of_week: "1,3,5", is_active: true, only_when_online: false });

    await tabList.getByRole("tab", { name: "설정", exact: true }).click();
    await page.locator(".danger-zone").getByRole("button", { name: "재설치" }).click();
    await page.locator(".dialog input").fill("Lobby2");
    await page.locator(".dialog").getByRole("button", { name: "재설치" }).click();
    await page.getByText("서버 이름이 달라서 재설치하지 않았어요.").waitFor();
    assert.deepEqual(await panelRequests("POST", `${base}/settings/reinstall`), []);
    await page.locator(".sidebar .nav-item").first().click();
    assert.deepEqual(pageErrors, []);
  });

  test("panel server tabs send the panel what databases, ports and sub-users need", async () => {
    const base = "/api/client/servers/wings/abc12345";
    const rows = (list) => ({ status: 200, body: JSON.stringify({ object: "list", data: list.map((attributes) => ({ attributes })) }) });
    await panelFetch("/__config", {
      forced: {
        [`${base}/databases`]: rows([{ id: "d1", name: "s1_luck", host: { address: "10.0.0.5", port: 3306 }, username: "u1_x", connections_from: "%",
          relationships: { password: { attributes: { password: "pw-1" } } } }]),
        [`${base}/network/allocations`]: rows([{ id: 3, ip: "10.0.0.5", ip_alias: null, port: 25565, notes: null, is_default: true }]),
        [`${base}/users`]: rows([]),
        "/api/client/servers/abc12345": { status: 200, body: JSON.stringify({ attributes: { identifier: "abc12345", name: "Lobby", description: "", docker_image: "java:21", sftp_details: { ip: "127.0.0.1", port: 2022 } }, meta: { daemonType: "wings" } }) },
      },
    });
    await page.locator(".place-tabs").getByRole("tab", { name: /연습 패널/ }).click();
    await page.locator(".server-card", { hasText: "Lobby" }).click();
    const tabList = page.locator(".sidebar .tab-list");

    await tabList.getByRole("tab", { name: "데이터베이스" }).click();
    const db = page.locator(".panel-row", { hasText: "s1_luck" });
    await db.getByText("10.0.0.5:3306").waitFor();
    await db.getByRole("button", { name: "••••••••" }).click();
    await db.getByRole("button", { name: "pw-1" }).waitFor();
    await page.getByRole("button", { name: "데이터베이스 추가" }).click();
    await page.locator(".dialog input").fill(" luck ");
    await page.locator(".dialog").getByRole("button", { name: "만들기" }).click();
    await page.getByText("데이터베이스를 만들었어요.").waitFor();
    const [made] = await panelRequests("POST", `${base}/databases`);
    assert.deepEqual(JSON.parse(made.body), { database: "luck", remote: "%" });

    await tabList.getByRole("tab", { name: "네트워크" }).click();
    await page.locator(".panel-row", { hasText: "25565" }).getByText("기본").waitFor();
    await page.getByRole("button", { name: "포트 추가" }).click();
    await page.getByText("포트를 하나 더 받았어요.").waitFor();
    assert.equal((await panelRequests("POST", `${base}/network/allocations`)).length, 1);

    await tabList.getByRole("tab", { name: "사용자", exact: true }).click();
    await page.getByText("하위 사용자가 없어요").waitFor();
    await page.getByRole("button", { name: "사용자 추가" }).click();
    await page.locator(".panel-form").getByLabel("이메일").fill("friend@example.org");
    await page.locator(".panel-form").getByRole("button", { name: "저장" }).click();
    await page.getByText("하위 사용자를 저장했어요.").waitFor();
    const [user] = await panelRequests("POST", `${base}/users`);
    assert.deepEqual(JSON.parse(user.body), { email: "friend@example.org", permissions: ["control.console", "control.start", "control.stop", "control.restart"] });
    await page.locator(".sidebar .nav-item").first().click();
    assert.deepEqual(pageErrors, []);
  });

  test("the panel administration page pages up to 50, meters a node and refuses a wrong name or an empty limit", async () => {
    await panelFetch("/__config", {
      backup_pages: 500,
      app_lists: {
        "/api/application/servers": [{ id: 11, identifier: "abc12345", name: "Lobby", user: 1, node: 1, allocation: 3, suspended: false,
          limits: { memory: 2048, disk: 10240, cpu: 100, swap: 0, io: 500, threads: null }, feature_limits: { databases: 0, allocations: 1, backups: 3 } }],
        "/api/application/nodes": [{ id: 1, name: "node-a", fqdn: "node-a.lan", memory: 8192, memory_overallocate: 50, disk: 102400, disk_overallocate: 0,
          maintenance_mode: false, daemon_listen: 8080, allocated_resources: { memory: 10240, disk: 2048 } }],
      },
    });
    await page.locator(".sidebar").getByRole("button", { name: "Fenwarobisk" }).click();
    const meter = page.locator('[data-node="1"] .meter').first();
    assert.equal((await meter.locator(".mono").innerText()).trim(), "10.0 GB / 8.0 GB");
    const users = await panelRequests("GET", "/api/application/users");
    assert.equal(users.length, 50);
    assert.equal(users.at(-1).query, "per_page=100&page=50");
    await checkScreen(page, "panel-admin-overview", { head: ".panel-admin .topbar", node: ".node-block" }, { artifacts, mask: [".host-line .mono", ".status-dot", ".sidebar .count", ".sidebar .nav-item:has(.lucide-cpu)", ".sidebar .nav-item:has(.lucide-triangle-alert)"], hide: [".notice-stack"] });

    await page.locator(".panel-admin .sections").getByRole("tab", { name: "서버" }).click();
    const lobby = page.locator('[data-server="abc12345"]');
    await lobby.getByRole("button", { name: "삭제" }).click();
    await page.locator(".dialog input").fill("lobby");
    await page.locator(".dialog").getByRole("button", { name: "삭제" }).click();
    await page.getByText("서버 이름이 달라서 삭제하지 않았어요.").waitFor();
    assert.deepEqual(await panelRequests("DELETE", "/api/application/servers/11"), []);

    await lobby.getByRole("button", { name: "한도 고치기" }).click();
    await page.locator('.limits-form input[name="memory"]').fill("");
    await page.locator(".limits-form").getByRole("button", { name: "저장" }).click();
    await page.getByText("비워 둔 칸이 있어요. 제한 없음은 0으로 적어주세요.").waitFor();
    assert.deepEqual(await panelRequests("PATCH", "/api/application/servers/11/build"), []);
    await checkScreen(page, "panel-admin-servers", { limits: ".limits-form", servers: ".panel-rows" }, { artifacts, mask: [".host-line .mono", ".status-dot", ".sidebar .count", ".sidebar .nav-item:has(.lucide-cpu)", ".sidebar .nav-item:has(.lucide-triangle-alert)"], hide: [".notice-stack"] });

    // a row the panel sends with an id alone offers nothing that would need its figures
    await panelFetch("/__config", { app_lists: { "/api/application/servers": [{ id: 12 }], "/api/application/nodes": [] } });
    await page.locator(".panel-admin .sections").getByRole("tab", { name: "노드" }).click();
    await page.locator(".panel-admin .sections").getByRole("tab", { name: "서버" }).click();
    const bare = page.locator(".panel-rows li.panel-row:not([data-server])");
    await bare.waitFor();
    for (const name of ["한도 고치기", "정지(suspend)", "재설치", "삭제"]) assert.equal(await bare.getByRole("button", { name }).isDisabled(), true, name);

    // a key answer without its secret is no key: nothing is copied and the failure is told
    const noSecret = { status: 200, body: JSON.stringify({ data: [], attributes: { identifier: "abcd1234" }, meta: {} }) };
    await panelFetch("/__config", { forced: { "/api/client/account/api-keys": noSecret, "/api/client/account/activity": { status: 200, body: '{"data":[]}' } } });
    await page.locator(".panel-admin .sections").getByRole("tab", { name: "내 계정" }).click();
    await page.getByRole("button", { name: "키 만들기" }).click();
    await page.locator(".dialog").getByRole("button", { name: "만들기" }).click();
    await page.getByText("키를 만들지 못했어요. 패널이 비밀 값을 돌려주지 않았어요.").waitFor();
    const [made] = await panelRequests("POST", "/api/client/account/api-keys");
    assert.deepEqual(JSON.parse(made.body), { description: "Drovank", allowed_ips: [] });
    assert.equal(await page.getByText("키를 만들고 복사했어요.", { exact: false }).count(), 0);
    assert.deepEqual(pageErrors, []);
  });

  // --- panel35 ---
  const lobbyBase = "/api/client/servers/wings/abc12345";
  const listOf = (rows) => ({ status: 200, body: JSON.stringify({ object: "list", data: rows.map((attributes) => ({ attributes })) }) });
  const refusal = (status, detail) => ({ status, body: JSON.stringify({ errors: [{ code: "ValidationException", status: String(status), detail }] }) });
  /** The panel's Lobby, as its Client API list and record show it. */
  const lobbyServer = (extra = {}) => ({ identifier: "abc12345", name: "Lobby", description: "", server_owner: true, limits: { memory: 2048 },
    docker_image: "ghcr.io/java:21", egg: "egg-paper", sftp_details: { ip: "127.0.0.1", port: 2022 },
    relationships: { allocations: { data: [{ attributes: { port: 25565, is_default: true } }] } }, ...extra });
  /** Lobby's start variables: the jar is open, the player count takes numbers only, the build is locked. */
  const lobbyStartup = (dockerImage) => ({ abc12345: { object: "list", meta: { startup_command: "java -Xmx2G -jar paper.jar", docker_image: dockerImage,
    docker_images: { "Java 17": "ghcr.io/java:17", "Java 21": "ghcr.io/java:21" } }, data: [
    { attributes: { name: "Server Jar File", description: "The jar to run.", env_variable: "SERVER_JARFILE", default_value: "server.jar", server_value: "paper.jar", is_editable: true, rules: "required|string|max:64" } },
    { attributes: { name: "Max Players", description: "", env_variable: "MAX_PLAYERS", default_value: "20", server_value: "20", is_editable: true, rules: "required|integer" } },
    { attributes: { name: "Build Number", description: "", env_variable: "BUILD_NUMBER", default_value: "latest", server_value: "100", is_editable: false, rules: "required" } },
  ] } });
  /** Where the panel's log stands now: what a test sent is what follows. */
  const logMark = async () => (await panelFetch("/__log")).length;
  const sentSince = async (mark, method, path) => (await panelFetch("/__log")).slice(mark).filter((r) => r.method === method && r.path === path);
  const bodiesSince = async (mark, method, path) => (await sentSince(mark, method, path)).map((r) => JSON.parse(r.body));
  async function openLobbyTab(tab) {
    await page.locator(".sidebar .nav-item").first().click();
    await page.locator(".place-tabs").getByRole("tab", { name: /연습 패널/ }).click();
    await page.locator(".server-card", { hasText: "Lobby" }).click();
    await page.locator(".sidebar .tab-list").getByRole("tab", { name: tab, exact: true }).click();
  }
  async function answerPrompt(text, button) {
    if (text !== null) await page.locator(".dialog input").fill(text);
    await page.locator(".dialog").getByRole("button", { name: button, exact: true }).click();
    await page.locator(".dialog").waitFor({ state: "detached" });
  }

  /** The administrator's panel: two people, one node with one used and two free ports, one nest of two eggs. */
  const adminLists = () => ({
    "/api/application/servers": [{ id: 11, identifier: "abc12345", name: "Lobby", user: 7, node: 1, allocation: 3, suspended: false,
      limits: { memory: 2048, disk: 10240, cpu: 100, swap: 0, io: 500, threads: null }, feature_limits: { databases: 0, allocations: 1, backups: 3 } }],
    "/api/application/users": [{ id: 7, username: "mira", email: "mira@example.org", root_admin: true, created_at: null },
      { id: 8, username: "jun", email: "jun@example.org", root_admin: false, created_at: null }],
    "/api/application/nodes": [{ id: 1, name: "node-a", fqdn: "node-a.lan", memory: 8192, memory_overallocate: 50, disk: 102400, disk_overallocate: 0,
      maintenance_mode: false, daemon_listen: 8080, allocated_resources: { memory: 10240, disk: 2048 } }],
    "/api/application/nodes/1/allocations": [{ id: 31, ip: "0.0.0.0", alias: null, port: 25565, assigned: true },
      { id: 32, ip: "0.0.0.0", alias: "play.lan", port: 25566, assigned: false }, { id: 33, ip: "0.0.0.0", alias: null, port: 25567, assigned: false }],
    "/api/application/nests": [{ id: 1, name: "Minecraft" }],
    "/api/application/nests/1/eggs": [
      { id: 5, name: "Vanilla", startup: "java -jar server.jar", docker_images: { "Java 21": "ghcr.io/java:21" } },
      { id: 6, name: "Paper", startup: "java -Xms128M -jar {{SERVER_JARFILE}}", docker_images: { "Java 8": "ghcr.io/java:8", "Java 21": "ghcr.io/java:21", "Java 17": "ghcr.io/java:17" },
        relationships: { variables: { data: [
          { attributes: { name: "Server Jar File", env_variable: "SERVER_JARFILE", default_value: "server.jar", description: "The jar" } },
          { attributes: { name: "Minecraft Version", env_variable: "MINECRAFT_VERSION", default_value: "latest", description: "Which release" } },
        ] } } },
    ],
  });
  async function openAdminSection(section) {
    await page.locator(".sidebar .nav-item").first().click();
    await page.locator(".sidebar").getByRole("button", { name: "Fenwarobisk" }).click();
    await page.locator(".panel-admin .sections").getByRole("tab", { name: section, exact: true }).click();
  }

  test("a panel server's start-up tab asks before changing the docker image and sets the start variables the panel takes", async () => {
    const mark = await logMark();
    await panelFetch("/__config", { forced: {}, servers: [lobbyServer({ docker_image: "ghcr.io/custom/java:11" })], startup: lobbyStartup("ghcr.io/custom/java:11") });
    await openLobbyTab("시작");
    const image = page.getByRole("combobox", { name: "도커 이미지" });
    await waitFor("the panel's images", async () => (await image.locator("option").count()) === 3);
    // the server's own image leads the list even though the egg does not offer it
    assert.deepEqual(await image.locator("option").allInnerTexts(), ["ghcr.io/custom/java:11", "Java 17", "Java 21"]);
    assert.equal(await image.locator("option").first().getAttribute("title"), "에그 목록에 없는 이미지");
    assert.equal(await image.inputValue(), "ghcr.io/custom/java:11");

    await image.selectOption("ghcr.io/java:17");
    assert.equal(await page.locator(".dialog .dialog-title").innerText(), "도커 이미지를 바꿀까요?");
    assert.equal(await page.locator(".dialog .dialog-body").innerText(), "Java 17 — 다음 시작부터 이 Java로 돌아요.");
    await answerPrompt(null, "취소");
    await waitFor("the choice put back", async () => (await image.inputValue()) === "ghcr.io/custom/java:11");
    await image.selectOption("ghcr.io/java:21");
    await answerPrompt(null, "바꾸기");
    await page.getByText("도커 이미지를 바꿨어요.").first().waitFor();
    await waitFor("the record read again", async () => (await image.locator("option").count()) === 2 && (await image.inputValue()) === "ghcr.io/java:21");
    assert.deepEqual(await bodiesSince(mark, "PUT", `${lobbyBase}/settings/docker-image`), [{ docker_image: "ghcr.io/java:21" }]);

    const card = page.locator(".start-variables");
    assert.equal(await card.locator("[data-tip]").first().innerText(), "java -Xmx2G -jar paper.jar");
    const variable = (env) => card.locator(".variable-row", { hasText: env });
    await variable("SERVER_JARFILE").locator("input").fill("paper-2.jar");
    await variable("SERVER_JARFILE").getByRole("button", { name: "저장" }).click();
    await page.getByText("SERVER_JARFILE을 바꿨어요. 다음에 시작할 때 적용돼요.").waitFor();
    // read back from the panel: the stored value, nothing left to save
    await waitFor("the value read back", async () => (await variable("SERVER_JARFILE").locator("input").inputValue()) === "paper-2.jar"
      && (await variable("SERVER_JARFILE").getByRole("button", { name: "저장" }).count()) === 0);

    await variable("MAX_PLAYERS").locator("input").fill("lots");
    await variable("MAX_PLAYERS").locator("input").press("Enter");
    await page.getByText("패널이 보낸 값을 받아 주지 않았어요. (422 Unprocessable Entity · The max players field must be an integer.)").waitFor();
    assert.equal(await variable("MAX_PLAYERS").locator("input").inputValue(), "lots", "the refused text stays to be mended");
    assert.equal(await variable("BUILD_NUMBER").locator("input").getAttribute("readonly"), "");
    await variable("BUILD_NUMBER").getByText("잠김").waitFor();
    assert.deepEqual(await bodiesSince(mark, "PUT", `${lobbyBase}/startup/variable`), [{ key: "SERVER_JARFILE", value: "paper-2.jar" }, { key: "MAX_PLAYERS", value: "lots" }]);
    assert.deepEqual(pageErrors, []);
  });

  test("a panel server's settings tab renames it on the panel, the header and the list following, and sets its description", async () => {
    const mark = await logMark();
    await panelFetch("/__config", { forced: {}, servers: [lobbyServer()] });
    await openLobbyTab("설정");
    const nameRow = page.locator(".panel-tab .panel-row", { hasText: "서버 이름" });
    await nameRow.locator("strong").getByText("Lobby", { exact: true }).waitFor();
    const sftp = await page.locator(".panel-tab section.card dd").allInnerTexts();
    assert.deepEqual(sftp.map((t) => t.trim()), ["sftp://127.0.0.1:2022", "mira.abc12345"]);

    // the unchanged name is no rename
    await nameRow.getByRole("button", { name: "이름 바꾸기" }).click();
    assert.equal(await page.locator(".dialog input").inputValue(), "Lobby");
    await answerPrompt(null, "바꾸기");
    await nameRow.getByRole("button", { name: "이름 바꾸기" }).click();
    await answerPrompt("  Lobby Prime  ", "바꾸기");
    await page.getByText("패널에서 이름을 바꿨어요.").waitFor();
    await page.locator(".view-header h1").getByText("Lobby Prime", { exact: true }).waitFor();
    await nameRow.locator("strong").getByText("Lobby Prime", { exact: true }).waitFor();

    await nameRow.getByRole("button", { name: "설명" }).click();
    assert.equal(await page.locator(".dialog input").inputValue(), "");
    await answerPrompt("주말 이벤트 서버", "저장");
    await page.getByText("설명을 바꿨어요.").waitFor();
    await nameRow.locator("strong").getByText("Lobby Prime · 주말 이벤트 서버", { exact: true }).waitFor();
    assert.deepEqual(await bodiesSince(mark, "POST", `${lobbyBase}/settings/rename`), [{ name: "Lobby Prime" }, { name: "Lobby Prime", description: "주말 이벤트 서버" }]);

    await page.locator(".sidebar .nav-item").first().click();
    await page.locator(".place-tabs").getByRole("tab", { name: /연습 패널/ }).click();
    await page.locator(".server-card", { hasText: "Lobby Prime" }).waitFor();
    // the panel takes its old name back for the tests that follow
    await panelFetch("/__config", { servers: [lobbyServer()] });
    await caller.call("sync_panel_servers");
    await page.reload();
    await page.locator('[data-ready="home"]').waitFor();
    assert.deepEqual(pageErrors, []);
  });

  test("a panel server's activity tab lists what the panel logged, and its software tab changes the egg after a review and a confirmation", async () => {
    const mark = await logMark();
    const hour = 3600_000;
    const egg = (id, uuid, name, description) => ({ attributes: { id, uuid, name, description } });
    await panelFetch("/__config", {
      servers: [lobbyServer()],
      startup: lobbyStartup("ghcr.io/java:21"),
      forced: { [`${lobbyBase}/activity`]: listOf([
        { id: "a1", event: "server:startup.edit", ip: "203.0.113.9", timestamp: new Date(Date.now() - 73 * hour).toISOString(),
          properties: { variable: "SERVER_JARFILE", old: "paper.jar", new: "paper-2.jar", files: ["a"], count: 2 },
          relationships: { actor: { attributes: { username: "mira" } } } },
        { id: "a2", event: "server:power.start", ip: null, timestamp: "not a time", properties: { signal: "start" } },
      ]) },
      nests: { object: "list", data: [
        { attributes: { id: 1, name: "Minecraft", description: "Java servers", relationships: { eggs: { data: [egg(5, "egg-vanilla", "Vanilla", "Mojang's own"), egg(6, "egg-paper", "Paper", "Fast")] } } } },
        { attributes: { id: 2, name: "Proxies", description: "Between servers", relationships: { eggs: { data: [egg(9, "egg-velocity", "Velocity", "")] } } } },
      ] },
      egg_previews: { 5: {
        docker_images: { "Java 8": "ghcr.io/java:8", "Java 21": "ghcr.io/java:21" },
        egg: { startup: "java -jar {{SERVER_JARFILE}} nogui" },
        warnings: ["바닐라에는 플러그인이 없어요."],
        variables: [
          { name: "Server Jar File", env_variable: "SERVER_JARFILE", default_value: "server.jar", description: "The jar", user_viewable: true, user_editable: true },
          { name: "Vanilla Version", env_variable: "VANILLA_VERSION", default_value: "latest", description: "Which release", user_viewable: true, user_editable: true },
          { name: "Token", env_variable: "HIDDEN_TOKEN", default_value: "", user_viewable: false, user_editable: false },
        ],
      } },
    });
    await openLobbyTab("활동");
    const rows = page.locator(".panel-tab .panel-row");
    await rows.nth(1).waitFor();
    const read = await rows.evaluateAll((items) => items.map((row) => {
      const small = row.querySelectorAll("small");
      return [row.querySelector("strong").textContent, small[0].textContent, small[1].textContent, small[1].getAttribute("data-tip")];
    }));
    assert.deepEqual(read.map((r) => r.slice(0, 3)), [
      ["server:startup.edit", "mira · 203.0.113.9 · variable=SERVER_JARFILE · old=paper.jar · new=paper-2.jar · count=2", "3일 전"],
      ["server:power.start", "signal=start", "—"],
    ]);
    assert.notEqual(read[0][3], "—", "the tip carries the date and time");
    await page.getByText("패널이 적어 둔 이 서버의 일이에요(최근 50개). 앱에서 한 일도 여기 남아요.").waitFor();
    assert.deepEqual((await sentSince(mark, "GET", `${lobbyBase}/activity`)).map((r) => r.query), ["include=actor&per_page=50"]);

    await page.locator(".sidebar .tab-list").getByRole("tab", { name: "소프트웨어", exact: true }).click();
    const software = page.locator(".panel-tab.software");
    await software.getByText("Minecraft · Paper").waitFor();
    const cards = software.locator(".choice-card");
    assert.deepEqual((await cards.allInnerTexts()).map((t) => t.replace(/\s+/g, " ").trim()), ["Minecraft 지금 Java servers 소프트웨어 2개", "Proxies Between servers 소프트웨어 1개"]);
    await cards.filter({ hasText: "Minecraft" }).click();
    await software.locator(".choice-card", { hasText: "Vanilla" }).click();
    await software.getByText("바닐라에는 플러그인이 없어요.").waitFor();
    assert.deepEqual(await bodiesSince(mark, "POST", `${lobbyBase}/settings/egg/preview`), [{ egg_id: 5, nest_id: 1 }]);

    // the current image stays when the egg offers it; the server's own values win over the egg's defaults
    const form = software.locator(".panel-form");
    assert.equal(await form.locator("select").inputValue(), "ghcr.io/java:21");
    assert.equal(await form.locator("textarea").inputValue(), "java -jar {{SERVER_JARFILE}} nogui");
    assert.equal(await form.locator("label", { hasText: "Server Jar File" }).locator("input").inputValue(), "paper.jar");
    assert.equal(await form.locator("label", { hasText: "HIDDEN_TOKEN" }).count(), 0);
    await form.locator("label", { hasText: "VANILLA_VERSION" }).locator("input").fill("1.21.1");
    await form.getByLabel("서버 파일을 모두 지우고 새로 설치").check();
    await form.getByRole("button", { name: "다음" }).click();

    // each changed variable on a line of its own, an empty value written as ""
    const review = await software.locator(".panel-form dd").evaluateAll((items) => items.map((dd) => (dd.querySelector("div")
      ? [...dd.querySelectorAll("div")].map((line) => line.textContent) : dd.textContent.replace(/\s+/g, " ").trim())));
    assert.deepEqual(review, ["Paper → Vanilla", "그대로", "java -jar {{SERVER_JARFILE}} nogui", ["VANILLA_VERSION=1.21.1", 'HIDDEN_TOKEN=""'], "바꾸기 전에 만들어요"]);
    assert.equal(await software.locator(".panel-form dd s").innerText(), "Paper");
    await software.getByText("서버 파일을 모두 지운 뒤 새로 설치해요. 월드·설정·플러그인이 사라져요.").waitFor();
    const apply = software.getByRole("button", { name: "바꾸기", exact: true });
    await apply.click();
    assert.equal(await page.locator(".dialog .dialog-title").innerText(), "소프트웨어를 바꿀까요?");
    assert.equal(await page.locator(".dialog .dialog-body").innerText(), "Vanilla로 바꿔요. 서버가 꺼지고 설치 스크립트가 돌아요.");
    await answerPrompt(null, "취소");
    assert.deepEqual(await sentSince(mark, "POST", `${lobbyBase}/settings/egg/apply`), []);
    await apply.click();
    await answerPrompt(null, "바꾸기");
    await page.getByText("패널이 소프트웨어를 바꾸는 중이에요. 끝나면 알려 드릴게요.").waitFor();
    await page.getByText("Vanilla로 바꿨어요.").waitFor({ timeout: 30_000 });
    await software.getByText("Minecraft · Vanilla").waitFor();
    await cards.first().waitFor();
    assert.deepEqual(await bodiesSince(mark, "POST", `${lobbyBase}/settings/egg/apply`), [{
      egg_id: 5, nest_id: 1, docker_image: "ghcr.io/java:21", startup_command: "java -jar {{SERVER_JARFILE}} nogui",
      environment: { SERVER_JARFILE: "paper.jar", VANILLA_VERSION: "1.21.1", HIDDEN_TOKEN: "" }, should_backup: true, should_wipe: true,
    }]);
    await panelFetch("/__config", { servers: [lobbyServer()] });
    assert.deepEqual(pageErrors, []);
  });

  test("the panel administration page creates a server with every field of its form, keeping the form when the panel refuses", async () => {
    const mark = await logMark();
    await panelFetch("/__config", { app_lists: adminLists(), forced: { "POST /api/application/servers": refusal(422, "The selected allocation.default is invalid.") } });
    await openAdminSection("서버");
    await page.locator('[data-server="abc12345"]').waitFor();
    await page.locator(".panel-admin .panel-head").getByRole("button", { name: "서버 만들기" }).click();
    const form = page.locator(".create-panel-server");
    const allocation = form.getByRole("combobox", { name: "주소:포트" });
    await waitFor("the node's free ports", async () => (await allocation.inputValue()) === "32");
    // the egg named like paper, the account's owner and the highest Java come preselected; used ports are not offered
    assert.equal(await form.getByRole("combobox", { name: "에그" }).inputValue(), "6");
    assert.equal(await form.getByRole("combobox", { name: "주인" }).locator("option:checked").innerText(), "mira (나)");
    assert.equal(await form.getByRole("combobox", { name: "도커 이미지" }).inputValue(), "ghcr.io/java:21");
    assert.deepEqual(await allocation.locator("option").allInnerTexts(), ["play.lan:25566", "0.0.0.0:25567"]);

    await form.getByLabel("서버 이름").fill("  Survival  ");
    await form.getByRole("combobox", { name: "주인" }).selectOption("8");
    await form.getByRole("combobox", { name: "도커 이미지" }).selectOption("ghcr.io/java:17");
    await form.getByLabel("메모리 (MiB)").fill("6,144");
    assert.equal(await form.getByLabel("메모리 (MiB)").inputValue(), "6144");
    await form.getByLabel("CPU % (0은 제한 없음)").fill("150");
    await allocation.selectOption("33");
    await form.getByText("에그 설정값 2개").click();
    await form.locator("details label", { hasText: "MINECRAFT_VERSION" }).locator("input").fill("1.21.1");

    const create = form.getByRole("button", { name: "서버 만들기" });
    await create.click();
    await page.getByText("패널이 보낸 값을 받아 주지 않았어요. (422 Unprocessable Entity · The selected allocation.default is invalid.)").waitFor();
    assert.equal(await form.getByLabel("서버 이름").inputValue(), "  Survival  ", "the form stays as it was filled");
    // the notice lies over the form's foot until it is clicked away
    await page.getByRole("alert").click();
    await page.getByRole("alert").waitFor({ state: "detached" });
    await panelFetch("/__config", { forced: {} });
    await create.click();
    await page.getByText("Survival을 만들었어요 (new12345). 패널이 설치하는 동안 잠시 걸려요.").waitFor();
    await form.waitFor({ state: "detached" });
    await page.locator('[data-server="abc12345"]').waitFor();

    const sent = await sentSince(mark, "POST", "/api/application/servers");
    assert.equal(sent.length, 2);
    const expected = {
      name: "Survival", user: 8, egg: 6, docker_image: "ghcr.io/java:17", startup: "java -Xms128M -jar {{SERVER_JARFILE}}",
      environment: { SERVER_JARFILE: "server.jar", MINECRAFT_VERSION: "1.21.1" },
      limits: { memory: 6144, swap: 0, disk: 10240, io: 500, cpu: 150 }, feature_limits: { databases: 0, allocations: 1, backups: 3 },
      allocation: { default: 33 }, start_on_completion: false,
    };
    for (const request of sent) {
      assert.deepEqual(JSON.parse(request.body), expected);
      assert.equal(request.headers.authorization, "Bearer app-key", "creation goes with the Application key");
    }
    assert.deepEqual(pageErrors, []);
  });

  test("the panel administration page creates a user, naming them by their username when the names are left empty, and tells the panel's refusal", async () => {
    const mark = await logMark();
    await panelFetch("/__config", { app_lists: adminLists(), forced: { "POST /api/application/users": refusal(422, "The email has already been taken.") } });
    await openAdminSection("사용자");
    const section = page.locator(".panel-admin .panel-section");
    await section.locator(".panel-row", { hasText: "jun@example.org" }).waitFor();
    const fill = async (fields) => {
      await section.getByRole("button", { name: "사용자 추가" }).click();
      for (const [label, value] of Object.entries(fields)) await section.locator(".panel-form").getByLabel(label, { exact: true }).fill(value);
    };
    const save = section.locator(".panel-form").getByRole("button", { name: "저장" });

    await fill({ 아이디: "mira2", 이메일: "mira@example.org" });
    await save.click();
    await page.getByText("패널이 보낸 값을 받아 주지 않았어요. (422 Unprocessable Entity · The email has already been taken.)").waitFor();
    await section.locator(".panel-form").waitFor({ state: "detached" });

    await panelFetch("/__config", { forced: {} });
    await fill({ 아이디: "dana", 이메일: "dana" });
    assert.equal(await save.isDisabled(), true, "an e-mail without an at sign cannot be saved");
    await section.locator(".panel-form").getByLabel("이메일", { exact: true }).fill("dana@example.org");
    await section.locator(".panel-form").getByLabel("비밀번호", { exact: true }).fill("s3cret-pass");
    await section.locator(".panel-form").getByLabel("패널 관리자").check();
    await save.click();
    await page.getByText("사용자를 만들었어요.").waitFor();
    const dana = section.locator(".panel-row", { hasText: "dana@example.org" });
    await dana.getByText("관리자").waitFor();
    assert.deepEqual(await bodiesSince(mark, "POST", "/api/application/users"), [
      { email: "mira@example.org", username: "mira2", first_name: "mira2", last_name: "mira2", root_admin: false },
      { email: "dana@example.org", username: "dana", first_name: "dana", last_name: "dana", root_admin: true, password: "s3cret-pass" },
    ]);
    assert.deepEqual(pageErrors, []);
  });

  test("a browser signed in to the web panel shows neither SFTP nor Fenwarobisk, which the window shows, nor a panel server's own tabs, and asks nothing the web refuses", async () => {
    await page.reload();
    await page.locator('[data-ready="home"]').waitFor();
    const sidebar = page.locator(".sidebar");
    await sidebar.getByRole("button", { name: "SFTP" }).waitFor();
    await sidebar.getByRole("button", { name: "Fenwarobisk" }).waitFor();

    const account = { name: "owner", password: "owner-password-1" };
    await caller.call("save_web_account", { ...account, role: "관리자", servers: [] });
    const port = await webPanelOn(caller);
    const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
    try {
      const tab = await context.newPage();
      tab.on("pageerror", (error) => pageErrors.push(String(error)));
      const refused = refusedAsTheWindows(tab);
      await tab.goto(`http://127.0.0.1:${port}/`);
      await tab.locator(".web-login").waitFor();
      await tab.locator('input[autocomplete="username"]').fill(account.name);
      await tab.locator('input[type="password"]').fill(account.password);
      await tab.locator('.web-login-card button[type="submit"]').click();
      await tab.locator('[data-ready="home"]').waitFor();
      // a browser is told no hosts, yet every place of the list has its tab
      const tabs = tab.locator(".place-tabs");
      await tabs.getByRole("tab", { name: /SSH/ }).click();
      await tab.locator(".server-card", { hasText: "survival" }).waitFor();
      await tabs.getByRole("tab", { name: /패널/ }).click();
      await tab.locator(".server-card", { hasText: "Lobby" }).waitFor();
      assert.equal(await tab.locator(".sidebar").getByRole("button", { name: "SFTP" }).count(), 0);
      assert.equal(await tab.locator(".sidebar").getByRole("button", { name: "Fenwarobisk" }).count(), 0);
      assert.equal(await tab.getByText("Fenwarobisk", { exact: true }).count(), 0);
      // only the window asks the panel: its own tabs are not there, and no tab asks it
      await tab.locator(".server-card", { hasText: "Lobby" }).click();
      await tab.locator('.sidebar [role="tablist"] [data-tab="files"]').waitFor();
      const ids = await walkServerTabs(tab);
      // a running server shows its console where the overview was
      assert.deepEqual(ids.slice(1), ["files", "addons", "backups", "properties", "worlds", "players", "logs", "monitor"]);
      assert.equal(await tab.locator(".start-variables").count(), 0);
      assert.deepEqual(refused, []);
    } finally {
      await context.close();
      await caller.call("set_web_panel", { on: false, port });
    }
    assert.deepEqual(pageErrors, []);
  });

  // --- hosts35 ---
  /** The calls of one command the page made from `since` on (an index into `calls`). */
  const callsTo = (command, since = 0) => calls.slice(since).filter((c) => c.command === command).map((c) => c.args);
  const goHome = () => page.locator(".sidebar .nav-item").first().click();
  /** The session manager on one side, opened from the home screen's place row. */
  async function openSessions(side) {
    await goHome();
    await page.locator(".place-actions").getByRole("button", { name: "세션 관리" }).click();
    const dialog = page.locator(".session-manager");
    if (side === "panel") await dialog.getByRole("tab", { name: "Fenwarobisk" }).click();
    return dialog;
  }
  /** Answers the confirmation dialog with `button` and gives back its title and body. */
  async function confirmWith(button) {
    const dialog = page.locator(".dialog");
    const asked = { title: await dialog.locator(".dialog-title").innerText(), body: await dialog.locator(".dialog-body").innerText() };
    await dialog.getByRole("button", { name: button, exact: true }).click();
    await dialog.waitFor({ state: "detached" });
    return asked;
  }
  const serverRow = async (name, place) => (await caller.call("list_instances")).find((s) => s.name === name && (place === undefined || s.panelHost === place || s.remoteHost === place));
  const lobbyAttributes = (identifier, name, owner, port) => ({ identifier, name, server_owner: owner, limits: { memory: 2048 },
    relationships: { allocations: { data: [{ attributes: { port, is_default: true } }] } } });

  test("the session manager's panel side tries a key, names what it may not do, saves the host and deletes it with its servers", async () => {
    // a second panel account on the same panel: it also sees Hub, which the admin host does not own
    await panelFetch("/__config", {
      refused_keys: ["ptlc_wrong"],
      servers: [lobbyAttributes("abc12345", "Lobby", true, 25565), lobbyAttributes("hub00001", "Hub", false, 25566)],
      states: { hub00001: "offline" },
    });
    const since = calls.length;
    const dialog = await openSessions("panel");
    await dialog.locator('[data-panel="p1"]').waitFor();
    await dialog.getByRole("button", { name: "패널 추가" }).click();
    const form = dialog.locator(".panel-form");
    await form.getByPlaceholder("우리 패널").fill("두 번째 패널");
    await form.getByLabel("패널 주소").fill(panelUrl);
    const key = form.getByLabel("계정 API 키", { exact: true });
    const tryKey = form.getByRole("button", { name: "연결 시험" });
    const save = form.getByRole("button", { name: "저장", exact: true });
    // a new user host needs its account key before anything is sent
    assert.equal(await tryKey.isDisabled(), true);
    assert.equal(await save.isDisabled(), true);

    await key.fill("ptlc_wrong");
    await tryKey.click();
    await page.getByText("패널이 계정 키를 받아 주지 않았어요. 계정 화면의 API 자격 증명에서 만든 키인지(Application 키는 여기서 안 돼요), 그 서버에 권한이 있는지 확인해주세요. (401 Unauthorized · Unauthenticated.)").waitFor();
    assert.equal(await form.locator(".probe-result").count(), 0);

    await key.fill(" ptlc_good ");
    await tryKey.click();
    const result = form.locator(".probe-result");
    await result.waitFor();
    assert.deepEqual(callsTo("test_panel_host", since).at(-1), { url: panelUrl, key: "ptlc_good", appKey: null, role: "user", hostId: null });
    assert.equal((await result.locator("div").first().innerText()).trim(), "키가 통해요 · 서버 2개 · mira · wings");
    assert.deepEqual(await result.locator(".probe-server strong").allInnerTexts(), ["Lobby", "Hub"]);
    assert.equal((await result.locator(".probe-server", { hasText: "Lobby" }).innerText()).replace(/\s+/g, " ").trim(), "Lobby abc12345 :25565");
    // the panel grants this key the console and reading files only
    await result.getByText("이 패널에서 막혀 있는 것: 켜기, 정지, 파일 저장, 백업", { exact: true }).waitFor();

    await save.click();
    await page.getByText("패널을 저장했어요.", { exact: true }).waitFor();
    const [saved] = callsTo("save_panel_host", since);
    assert.match(saved.host.id, /^panel-[0-9a-z]+$/);
    assert.deepEqual({ ...saved, host: { ...saved.host, id: "" } }, { host: { id: "", name: "두 번째 패널", url: panelUrl, role: "user", hidden: [] }, key: "ptlc_good", appKey: null });
    const card = dialog.locator(`[data-panel="${saved.host.id}"]`);
    assert.equal((await card.locator("strong").innerText()).trim(), "두 번째 패널 사용자");
    assert.equal(await card.getByText("키 없음").count(), 0);
    assert.equal(await dialog.locator(".panel-form").count(), 0);
    await page.keyboard.press("Escape");

    // the new host's tab is empty until its servers are brought in
    await page.locator(".place-tabs").getByRole("tab", { name: /두 번째 패널/ }).click();
    await page.getByRole("button", { name: "지금 맞추기" }).click();
    const hub = page.locator(".server-card", { hasText: "Hub" });
    await hub.waitFor();
    await page.locator(".server-card", { hasText: "Lobby" }).waitFor();
    assert.equal((await caller.call("list_instances")).filter((s) => s.panelHost === "p1" && s.name === "Hub").length, 0);

    // nothing of a panel server is kept to restore: it only leaves the list, and the panel's sync leaves it out
    const leave = hub.getByRole("button", { name: "목록에서 빼기" });
    await waitFor("Hub stopped", async () => !(await leave.isDisabled()));
    await leave.click();
    const hubId = (await serverRow("Hub", saved.host.id)).id;
    assert.deepEqual(await confirmWith("목록에서 빼기"), {
      title: "Hub을(를) 목록에서 뺄까요?",
      body: "등록만 지워요. 서버 폴더와 파일은 그 자리에 그대로 남아요: panel:hub00001",
    });
    await page.getByText("Hub을(를) 목록에서 뺐어요. 폴더는 그대로예요.", { exact: true }).waitFor();
    assert.deepEqual(callsTo("trash_instance", since), [{ id: hubId }]);
    await hub.waitFor({ state: "detached" });
    await caller.call("sync_panel_servers");
    assert.equal((await serverRow("Hub", saved.host.id)), undefined, "a server taken off the list does not come back with the sync");
    assert.deepEqual((await caller.call("list_panel_hosts")).find((h) => h.id === saved.host.id).hidden, ["hub00001"]);

    const again = await openSessions("panel");
    await again.locator(`[data-panel="${saved.host.id}"]`).getByRole("button", { name: "지우기" }).click();
    assert.deepEqual(await confirmWith("지우기"), {
      title: "두 번째 패널을 목록에서 지울까요?",
      body: "앱에서만 지워요. 이 패널에서 가져온 서버들도 목록에서 빠지고, 패널과 그 안의 서버는 그대로예요. API 키도 함께 지웁니다.",
    });
    await page.getByText("두 번째 패널을 지우고 서버 1개를 목록에서 뺐어요.", { exact: true }).waitFor();
    assert.deepEqual(callsTo("delete_panel_host", since), [{ id: saved.host.id }]);
    await again.locator(`[data-panel="${saved.host.id}"]`).waitFor({ state: "detached" });
    await again.locator('[data-panel="p1"]').waitFor();
    await page.keyboard.press("Escape");
    const left = await caller.call("list_instances");
    assert.equal(left.filter((s) => s.panelHost === saved.host.id).length, 0);
    assert.equal(left.filter((s) => s.panelHost === "p1" && s.name === "Lobby").length, 1, "the other host keeps its server");
    assert.deepEqual((await caller.call("list_panel_hosts")).map((h) => h.id), ["p1"]);
    await page.locator(".place-tabs").getByRole("tab", { name: /두 번째 패널/ }).waitFor({ state: "detached" });
    assert.deepEqual(pageErrors, []);
  });

  test("the session manager's SSH side finds a host's servers, tests the host and deletes it with the servers it brought", async () => {
    const [shared] = await caller.call("list_ssh_hosts");
    const root = join(dirname(shared.root), "elsewhere");
    for (const [name, port] of [["arena", 25610], ["maze", 25611]]) {
      mkdirSync(join(root, name), { recursive: true });
      writeFileSync(join(root, name, "server.properties"), `motd=${name}\nserver-port=${port}\n`);
      writeFileSync(join(root, name, "paper-1.21.1-100.jar"), "jar");
    }
    const { hasSecret: _unused, ...record } = shared;
    await caller.call("save_ssh_host", { host: { ...record, id: "host-extra", name: "extra", root }, secret: null });
    await page.reload();
    await page.locator('[data-ready="home"]').waitFor();

    const since = calls.length;
    const dialog = await openSessions("ssh");
    const card = dialog.locator('[data-host="host-extra"]');
    await card.getByRole("button", { name: "서버 찾기" }).click();
    await page.getByText("서버 2개를 가져왔어요.", { exact: true }).waitFor();
    assert.deepEqual(callsTo("scan_remote_servers", since), [{ hostId: "host-extra" }]);
    assert.deepEqual(callsTo("import_remote_instance", since).map((a) => a.folder).sort(), [join(root, "arena"), join(root, "maze")]);
    await card.getByText("서버 폴더에서 찾은 서버 2개", { exact: true }).waitFor();
    assert.deepEqual(await card.locator(".found-row span").allInnerTexts(), ["arena", "maze"]);
    assert.equal(await card.locator(".found-row", { hasText: "arena" }).locator("small").innerText(), "Paper 1.21.1 · :25610");

    const scans = callsTo("import_remote_instance", since).length;
    await card.getByRole("button", { name: "서버 찾기" }).click();
    await page.getByText("찾은 서버 2개가 모두 이미 등록돼 있어요.", { exact: true }).waitFor();
    assert.equal(callsTo("import_remote_instance", since).length, scans + 2, "each found folder is offered again and refused");

    await card.getByRole("button", { name: "연결 시험" }).click();
    const info = card.locator(".box-info");
    await info.waitFor();
    assert.deepEqual(callsTo("test_ssh_host", since), [{ id: "host-extra" }]);
    assert.deepEqual(await info.locator("dt").allInnerTexts(), ["운영체제", "Java", "콘솔", "돌고 있는 서버", "SFTP", "필요한 도구"]);
    const [os, , shell, , sftp, tools] = await info.locator("dd").allInnerTexts();
    assert.notEqual(os, "알 수 없음");
    assert.equal(shell, "tmux ✓");
    assert.equal(sftp, "✓", "the host's SFTP works");
    assert.equal(tools, "✓", "the host has every tool the app uses");
    await page.keyboard.press("Escape");

    // the servers it brought are on the host's own tab; one of them leaves the list only
    await page.locator(".place-tabs").getByRole("tab", { name: /extra/ }).click();
    const arena = page.locator(".server-card", { hasText: "arena" });
    // the tab's own quiet scan would take the folder back
    await scanEnded();
    await arena.getByRole("button", { name: "목록에서 빼기" }).click();
    const arenaRow = await serverRow("arena", "host-extra");
    assert.deepEqual(await confirmWith("목록에서 빼기"), {
      title: "arena를 목록에서 뺄까요?",
      body: `등록만 지워요. 서버 폴더와 파일은 그 자리에 그대로 남아요: ${arenaRow.path}`,
    });
    await page.getByText("arena를 목록에서 뺐어요. 폴더는 그대로예요.", { exact: true }).waitFor();
    assert.deepEqual(callsTo("trash_instance", since).at(-1), { id: arenaRow.id });
    await arena.waitFor({ state: "detached" });
    assert.ok(existsSync(join(root, "arena", "server.properties")), "the folder stays on the host");
    await page.locator(".place-tabs").getByRole("tab", { name: /로컬/ }).click();

    const again = await openSessions("ssh");
    await again.locator('[data-host="host-extra"]').getByRole("button", { name: "지우기" }).click();
    assert.deepEqual(await confirmWith("지우기"), {
      title: "extra를 지울까요?",
      body: "연결과, 이 연결로 가져온 서버들을 목록에서 빼요. SSH 서버의 파일과 돌고 있는 서버는 그대로예요.",
    });
    await page.getByText("연결을 지우고 서버 1개를 목록에서 뺐어요.", { exact: true }).waitFor();
    assert.deepEqual(callsTo("delete_ssh_host", since), [{ id: "host-extra" }]);
    await again.locator('[data-host="host-extra"]').waitFor({ state: "detached" });
    await again.locator(`[data-host="${shared.id}"]`).waitFor();
    await page.keyboard.press("Escape");
    const left = await caller.call("list_instances");
    assert.equal(left.filter((s) => s.remoteHost === "host-extra").length, 0);
    assert.ok(left.some((s) => s.remoteHost === shared.id && s.name === "survival"), "the other host keeps its servers");
    assert.ok(existsSync(join(root, "maze", "server.properties")));
    await page.locator(".place-tabs").getByRole("tab", { name: /extra/ }).waitFor({ state: "detached" });
    assert.deepEqual(pageErrors, []);
  });

  /** Runs `work` in a browser tab signed in to the web panel as `account`; the panel closes again after. */
  async function inBrowser(account, work) {
    const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
    let port;
    try {
      await caller.call("save_web_account", { ...account, role: "관리자", servers: [] });
      port = await webPanelOn(caller);
      const tab = await context.newPage();
      tab.on("pageerror", (error) => pageErrors.push(String(error)));
      await tab.goto(`http://127.0.0.1:${port}/`);
      await signInHere(tab, account);
      await work(tab);
    } finally {
      await context.close();
      if (port) await caller.call("set_web_panel", { on: false, port });
    }
  }
  /** The server view's header buttons, by their names. */
  const headerButton = (name) => page.locator(".view-header").getByRole("button", { name, exact: true });
  async function openServerView(tab, name) {
    await goHome();
    await page.locator(".place-tabs").getByRole("tab", { name: tab }).click();
    await page.locator(".server-card", { hasText: name }).locator(".card-open").click();
    await page.locator(".view-header h1", { hasText: name }).waitFor();
  }
  /** Restart and force stop, each behind its confirmation, as the header offers them while the server runs. */
  /** `object`: the particle said after the name, 을 or 를. */
  async function restartAndEnd(name, object) {
    await headerButton("다시 시작").click();
    assert.deepEqual(await confirmWith("다시 시작"), { title: `${name}${object} 다시 시작할까요?`, body: "월드를 저장하고 정지한 뒤 다시 켜요. 접속해 있던 사람은 잠시 끊겨요." });
    await page.getByText(`${name}${object} 다시 시작해요.`, { exact: true }).waitFor({ timeout: 60_000 });
    await headerButton("작업 끝내기").click();
    assert.deepEqual(await confirmWith("작업 끝내기"), { title: `${name}${object} 강제로 끝낼까요?`, body: "월드를 저장하지 않고 곧바로 끊어요. 마지막에 하던 일이 날아갈 수 있어요. 정지가 안 될 때만 써주세요." });
    await page.getByText(`${name}${object} 끝냈어요.`, { exact: true }).waitFor();
  }
  /** A stopped server's header: its run button reads 시작, and restart and force stop are not there. */
  async function headerShowsStopped() {
    await page.locator(".view-header .run-button").getByText("시작", { exact: true }).waitFor();
    assert.equal(await headerButton("다시 시작").count(), 0);
    assert.equal(await headerButton("작업 끝내기").count(), 0);
  }

  /** The stand-in Java in `tmp`/`name`/bin on the loopback host, answering -version with `version`; its folder. */
  function hostJava(name, version) {
    const jdk = join(tmp, name, "bin");
    mkdirSync(jdk, { recursive: true });
    writeFileSync(join(jdk, "java"), readFileSync(join(buildDir, "fake-java")), { mode: 0o755 });
    writeFileSync(join(jdk, "fake-java-version.txt"), `${version}\n`);
    return jdk;
  }

  test("an SSH server's overview judges its own Java by the version it says, and its card follows the port its host's file names", async () => {
    const server = await serverRow("survival");
    // the server's own Java, in no folder the host's listing looks in and with no release file beside it
    const jdk = hostJava("own-jdk", "21.0.2");
    // one whose version cannot be read
    const mute = join(tmp, "mute-jdk", "bin");
    mkdirSync(mute, { recursive: true });
    writeFileSync(join(mute, "java"), "#!/bin/sh\necho 'Error: could not find libjvm.so' >&2\nexit 1\n", { mode: 0o755 });
    const note = page.locator(".tab-area p.note", { hasText: "이 서버는 Java" });
    // typed in as the owner does: the path is saved, and the host asked what it says
    const typePath = async (path) => {
      await page.locator(".tab-area").getByRole("button", { name: "경로 직접 입력" }).click();
      await page.locator(".dialog input").fill(path);
      await page.locator(".dialog").getByRole("button", { name: "쓰기" }).click();
    };
    try {
      await openServerView(/loopback/, "survival");
      await note.waitFor({ timeout: 20_000 });
      await typePath(join(jdk, "java"));
      await note.filter({ hasText: "고른 것: Java 21 (직접 선택)" }).waitFor({ timeout: 20_000 });
      assert.doesNotMatch(await note.innerText(), /낮아요/);
      assert.equal(await note.getAttribute("class"), "note");
      assert.equal((await serverRow("survival")).javaPath, join(jdk, "java"));

      await typePath(join(mute, "java"));
      // once the host was asked what it says: nothing that reads as a version
      await note.filter({ hasText: "고른 것: Java ? (직접 선택)" }).waitFor({ timeout: 20_000 });
      assert.match(await note.innerText(), /이 Java의 버전을 읽을 수 없어요\.$/);
      assert.doesNotMatch(await note.innerText(), /낮아요/);

      // the port changed by hand in the host's file: the card follows it
      const properties = join(server.path, "server.properties");
      const port = await freePort();
      writeFileSync(properties, readFileSync(properties, "utf8").replace(/server-port=\d+/, `server-port=${port}`));
      await goHome();
      const meta = page.locator(".server-card", { hasText: "survival" }).locator(".card-meta");
      await meta.filter({ hasText: `:${port}` }).waitFor({ timeout: 20_000 });
      assert.equal((await caller.call("list_instances")).find((s) => s.id === server.id).port, port);
    } finally {
      await caller.call("update_launch_settings", { input: { id: server.id, maxMemoryMib: 256, minMemoryMib: 0, jvmArgs: "", javaPath: "java" } });
    }
  });

  test("an SSH server's view checks before a start, starts anyway, restarts and ends the server; its folder button shows a browser the files", async () => {
    const server = await serverRow("survival");
    // a Java too old for 1.21.1 on the host, which the check before a start names
    const jdk = hostJava("jdk17", "17.0.2");
    // "Done" seconds after the start, as a real server's: a ready line that comes as the log's tail begins is taken for the last run's
    writeFileSync(join(server.path, "fake-scenario.txt"), "lifetime 120\nboot\nsleep 8000\ndone\n");
    await caller.call("update_launch_settings", { input: { id: server.id, maxMemoryMib: 256, minMemoryMib: 0, jvmArgs: "", javaPath: join(jdk, "java") } });
    try {
      await openServerView(/loopback/, "survival");
      await headerShowsStopped();

      const since = calls.length;
      await headerButton("폴더 열기").click();
      await page.locator(".notice.error").getByText("탐색기로 폴더 열기는 아직 SSH 서버에서 할 수 없어요.", { exact: true }).waitFor();
      assert.deepEqual(callsTo("open_server_folder", since), [{ id: server.id, inside: null }]);

      await page.locator(".view-header .run-button").click();
      const sheet = page.locator(".sheet", { hasText: "켜기 전에 볼 것" });
      await sheet.locator(".finding", { hasText: "SSH 서버의 Java 17로는 이 서버를 켤 수 없어요" }).waitFor();
      assert.equal(await sheet.locator(".finding strong.stop").first().innerText(), "막힘");
      assert.deepEqual(callsTo("start_instance", since), []);
      await sheet.getByRole("button", { name: "그래도 켜기" }).click();
      await page.getByText("survival이 켜졌어요!", { exact: true }).waitFor({ timeout: 60_000 });
      assert.deepEqual(callsTo("precheck_instance", since), [{ id: server.id }], "no second check after 그래도 켜기");
      assert.deepEqual(callsTo("start_instance", since), [{ id: server.id }]);
      assert.equal(await page.locator(".sidebar .tab-list").getByRole("tab", { name: "콘솔" }).getAttribute("aria-selected"), "true");

      await restartAndEnd("survival", "을");
      assert.deepEqual(callsTo("restart_instance", since), [{ id: server.id }]);
      assert.deepEqual(callsTo("force_stop_instance", since), [{ id: server.id }]);
      await headerShowsStopped();
      await waitFor("the host's session gone", () => {
        try {
          execFileSync("tmux", ["has-session", "-t", `qd-${server.id}`], { stdio: "ignore" });
          return false;
        } catch {
          return true;
        }
      });

      // a browser cannot open the host's folder in this computer's explorer: the button shows the files tab
      await inBrowser({ name: "folder-viewer", password: "viewer-password-1" }, async (tab) => {
        const asked = [];
        tab.on("request", (request) => asked.push(new URL(request.url()).pathname));
        await tab.locator(".place-tabs").getByRole("tab", { name: /SSH/ }).click();
        await tab.locator(".server-card", { hasText: "survival" }).locator(".card-open").click();
        await tab.locator(".view-header").getByRole("button", { name: "폴더 열기", exact: true }).click();
        await tab.locator('.sidebar .tab-list [role="tab"][aria-selected="true"]', { hasText: "파일" }).waitFor();
        await tab.locator(".tab-area").getByText("server.properties").waitFor();
        assert.deepEqual(asked.filter((path) => path.includes("open_server_folder")), []);
      });
    } finally {
      const row = await serverRow("survival");
      if (row?.status !== "stopped") await caller.call("force_stop_instance", { id: server.id }).catch(() => {});
      try {
        execFileSync("tmux", ["kill-session", "-t", `qd-${server.id}`], { stdio: "ignore" });
      } catch {
        // already ended
      }
    }
    assert.deepEqual(pageErrors, []);
  });

  test("a panel server's view sends each action as the panel's power signal and cannot open its folder", async () => {
    const lobby = await serverRow("Lobby", "p1");
    const signals = async () => (await panelFetch("/__log")).filter((r) => r.method === "POST" && r.path.endsWith("/power")).map((r) => JSON.parse(r.body).signal);
    const before = (await signals()).length;
    // the panel tells the new state at its next look, as a daemon that acts at once would
    await panelFetch("/__config", { power_moves: true, states: { abc12345: "running", hub00001: "offline" } });
    try {
      await openServerView(/연습 패널/, "Lobby");
      await page.locator(".view-header .run-button").getByText("정지", { exact: true }).waitFor();

      const since = calls.length;
      await headerButton("폴더 열기").click();
      await page.locator(".notice.error").getByText("탐색기로 폴더 열기는 아직 패널 서버에서 할 수 없어요.", { exact: true }).waitFor();
      assert.deepEqual(callsTo("open_server_folder", since), [{ id: lobby.id, inside: null }]);

      await restartAndEnd("Lobby", "를");
      await headerShowsStopped();

      await page.locator(".view-header .run-button").click();
      await page.getByText("Lobby가 켜졌어요!", { exact: true }).waitFor();
      assert.equal(await page.locator(".sidebar .tab-list").getByRole("tab", { name: "콘솔" }).getAttribute("aria-selected"), "true");
      await page.locator(".view-header .run-button").getByText("정지", { exact: true }).click();
      await page.getByText("Lobby를 정지했어요.", { exact: true }).waitFor();
      await headerShowsStopped();

      assert.deepEqual((await signals()).slice(before), ["restart", "kill", "start", "stop"]);
      assert.deepEqual(callsTo("precheck_instance", since), [{ id: lobby.id }]);
      assert.deepEqual(callsTo("start_instance", since), [{ id: lobby.id }]);
      assert.deepEqual(callsTo("stop_instance", since), [{ id: lobby.id }]);
      assert.deepEqual(callsTo("restart_instance", since), [{ id: lobby.id }]);
      assert.deepEqual(callsTo("force_stop_instance", since), [{ id: lobby.id }]);
    } finally {
      await panelFetch("/__config", { power_moves: false, states: { abc12345: "running", hub00001: "offline" } });
    }
    await goHome();
    assert.deepEqual(pageErrors, []);
  });
});
