// Every screen of the window in both languages at 1440, 1280 and 390 pixels: axe finds
// no moderate, serious or critical fault (a long file in the editor and a long
// log make their views scroll), English leaves no Korean outside user data, a
// phone width neither scrolls sideways, nor leaves a control past the edge, nor
// shows the title bar, the picture matches its approved one, and Tab reaches
// every control with a visible ring. One program (build/ostrivelkane-call behind the window shim) holds a
// server of this computer, one on a loopback sshd and one on the fake panel.
import assert from "node:assert/strict";
import { randomInt } from "node:crypto";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { chromium } from "playwright-core";
import { CHROMIUM_FLAGS } from "./support/browser.mjs";
import { serverJar } from "./support/fake-java.mjs";
import { storedZip } from "./support/files.mjs";
import { hostEnv, startHost } from "./support/host.mjs";
import { artifacts as artifactsRoot, chromiumPath, dist, tool } from "./support/paths.mjs";
import { freePort, leftoverServers, waitFor } from "./support/processes.mjs";
import { composedJoins } from "./support/joins.mjs";
import { tapThroughTheBar } from "./support/phone.mjs";
import { assertInSight, sightOf } from "./support/sight.mjs";
import { checkScreen } from "./support/screens.mjs";
import { PageAxe } from "./support/axe.mjs";
import { startFakePanel, startSshd } from "./support/places.mjs";
import { serveDist, windowPage } from "./support/window-shim.mjs";

const ready = [tool, join(dist, "index.html"), chromiumPath, "/usr/sbin/sshd", "/usr/bin/python3"].every((f) => existsSync(f));
const artifacts = join(artifactsRoot, "final-pass");
const WIDE = { width: 1440, height: 900 };
// a laptop's width, checked by axe and the English sweep only
const LAPTOP = { width: 1280, height: 800 };
const NARROW = { width: 390, height: 844 };
// the languages whose every screen is walked with Tab at both widths
const WALK_LANGS = ["ko", "en"];
const HANGUL = /[\u1100-\u11ff\u3130-\u318f\uac00-\ud7af]/;

let tmp;
let host;
let sshd;
let panel;
let web;
let browser;
let page;
const pageErrors = [];
const faults = [];

const nav = (icon) => `.sidebar .nav-item:has(.lucide-${icon})`;
const tab = (id) => `.sidebar .tab-list [data-tab="${id}"]`;

async function home() {
  await page.keyboard.press("Escape");
  const back = page.locator(".sidebar .server-block .nav-item").first();
  if (await back.isVisible().catch(() => false)) await back.click();
  else if (!(await page.locator(".home").isVisible())) await page.locator(nav("layout-grid")).click();
  await page.locator(".home").waitFor();
}

/** The page reloaded in `lang`, on the home screen. */
async function inLanguage(lang) {
  await page.setViewportSize(WIDE);
  await page.evaluate((code) => localStorage.setItem("ostrivelkane-language", code), lang);
  await page.reload();
  await page.locator('[data-ready="home"]').waitFor();
  await page.locator(".rail-tile", { hasText: "Lobby" }).waitFor();
}

async function server(name, tabId) {
  await home();
  await page.locator(".rail-tile", { hasText: name }).click();
  await page.locator(tab(tabId)).click();
  await page.locator(`${tab(tabId)}[aria-selected="true"]`).waitFor();
  await page.locator(".workspace .server-view").waitFor();
}

// a server on whichever tab it opens on: a running one offers its console where the overview was
async function openServer(name) {
  await home();
  await page.locator(".rail-tile", { hasText: name }).click();
  await page.locator('.sidebar [role="tablist"] > [aria-selected="true"]').waitFor();
}

// the files tab with server.properties, long enough to scroll, open in the editor
async function openEditor() {
  await server("Survival", "files");
  await page.locator(".file-row", { hasText: "server.properties" }).locator(".file-open").click();
  await page.locator(".cm-content").waitFor();
}

// a sidebar screen takes the workspace over
async function sheet(icon) {
  await home();
  await page.locator(nav(icon)).click();
  await page.locator(".workspace > .panel-sheet").waitFor();
}

/**
 * The test's own folder, whose name shows in the paths of several screens: a
 * fixed length of digits, which paths draw at one width each, so a path wraps
 * and its mask falls the same way in every run (mkdtemp's letters do not).
 */
function steadyFolder(prefix) {
  for (;;) {
    const dir = join(tmpdir(), `${prefix}${String(randomInt(1_000_000)).padStart(6, "0")}`);
    try {
      mkdirSync(dir, { mode: 0o700 });
      return dir;
    } catch (error) {
      if (error.code !== "EEXIST") throw error;
    }
  }
}

// texts that change from run to run: figures, times, paths of the test's folders
// how many Java processes run on this machine: other e2e files start and stop
// some, and the count's chip widens its masked menu entry
const JAVA_COUNT = ".sidebar .nav-item:is(:has(.lucide-cpu), :has(.lucide-triangle-alert)) .count";
const VOLATILE = [".sidebar .count", ".sidebar .nav-item:has(.lucide-cpu)", ".sidebar .nav-item:has(.lucide-triangle-alert)", ".rail-cpu", ".card-stats", ".status-badge", "time", "[data-volatile]", ".root-path", ".path", "code", ".overview .facts dd.mono", ".session-card[data-panel] .session-card-head small"];

/** name, how to reach it, the region that must hold something. */
const SCREENS = [
  ["home", home, ".home"],
  ["local-overview", () => server("Survival", "overview"), ".workspace"],
  ["local-monitor", () => server("Survival", "monitor"), ".workspace"],
  ["local-logs", () => server("Survival", "logs"), ".workspace"],
  ["local-properties", () => server("Survival", "properties"), ".workspace"],
  ["local-files", () => server("Survival", "files"), ".workspace"],
  ["local-editor", openEditor, ".workspace"],
  ["local-worlds", () => server("Survival", "worlds"), ".workspace"],
  ["local-players", () => server("Survival", "players"), ".workspace"],
  ["local-backups", () => server("Survival", "backups"), ".workspace"],
  ["local-claude", () => server("Survival", "claude"), ".workspace"],
  // the host's plugins, some with long names
  ["ssh-addons", async () => { await server("Hillside", "addons"); await page.locator(".addon-row").first().waitFor(); }, ".workspace"],
  // the host's Java list comes over SSH, its "look again" button off until it is
  // in: a check while it loads would see the card change under it
  ["ssh-overview", async () => { await server("Hillside", "overview"); await page.locator(".java-card .card-buttons > .ghost-button:first-child:enabled").waitFor(); }, ".workspace"],
  ...["databases", "network", "subusers", "startup", "schedules", "psettings", "activity", "software"].map((id) => [`panel-${id}`, () => server("Lobby", id), ".workspace"]),
  ["transfers", async () => { await home(); await page.locator(nav("arrow-left-right")).click(); await page.locator('[data-pane="right"]').waitFor(); }, ".workspace"],
  ["panel-admin", async () => { await home(); await page.locator(nav("blocks")).click(); await page.waitForTimeout(300); }, ".workspace"],
  ["create", async () => { await home(); await page.locator(".topbar .btn.primary").click(); await page.locator('[role="dialog"]').waitFor(); }, '[role="dialog"]'],
  ["import", async () => { await home(); await page.locator(".topbar .btn:not(.primary)").first().click(); await page.locator('[role="dialog"]').waitFor(); }, '[role="dialog"]'],
  ["new-ssh-session", async () => { await home(); await page.locator(".place-actions .btn").click(); await page.locator('[role="dialog"] .ssh-editor').waitFor(); }, '[role="dialog"]'],
  ["new-panel-session", async () => {
    await home();
    await page.locator(".place-actions .btn").click();
    await page.locator('[role="dialog"] [role="tab"]').nth(1).click();
    await page.locator('[role="dialog"] .session-body .btn:has(.lucide-plus)').last().click();
    await page.locator('[role="dialog"] .panel-form').waitFor();
  }, '[role="dialog"]'],
  ["sessions", async () => { await home(); await page.locator(".place-actions").getByRole("button", { name: /^(세션 관리|Sessions)$/ }).click(); await page.locator('[role="dialog"]').waitFor(); }, '[role="dialog"]'],
  ["webpanel", () => sheet("cloud"), ".panel-sheet"],
  ["tasks", () => sheet("refresh-cw"), ".panel-sheet"],
  // the Java processes are this machine's, and other e2e files start and stop
  // some meanwhile: the sheet is checked in every other way, but has no picture
  ["java", () => sheet("cpu"), ".panel-sheet", { picture: false }],
  ["trash", () => sheet("trash-2"), ".panel-sheet"],
  ["settings", () => sheet("settings"), ".panel-sheet"],
  ["palette", async () => { await home(); await page.keyboard.press("Control+k"); await page.locator(".palette").waitFor(); }, ".palette"],
];

/** Every fault of one screen goes into `faults`, so one run names them all. */
async function inspect(name, region, lang, size, { picture = true } = {}) {
  const label = `${name} ${lang} ${size.width}`;
  await page.setViewportSize(size);
  // what the screen still settles (a size, a late answer) is over before axe looks
  await page.waitForTimeout(200);
  // a busy machine may still be loading the screen's data (a skeleton, or a
  // line that says it is still looking): its picture is of the screen once loaded
  await page.waitForFunction(() => !document.querySelector('.skeleton, [aria-busy="true"]'), null, { timeout: 30_000 }).catch(() => {});
  // (options() takes the place of what withTags set: axe runs every rule it enables by default)
  const axe = await new PageAxe({ page }).withTags(["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "best-practice"]).options({ resultTypes: ["violations"], rules: { "label-content-name-mismatch": { enabled: true } } }).analyze();
  for (const v of axe.violations.filter((v) => ["moderate", "serious", "critical"].includes(v.impact)))
    faults.push(`${label}: axe ${v.id} at ${v.nodes.slice(0, 3).map((n) => n.target.join(" ")).join(" | ")}`);
  if (lang === "en") {
    const korean = await page.evaluate((source) => {
      const hangul = new RegExp(source);
      const found = [];
      const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      const seen = (el) => el && el.getClientRects().length > 0 && getComputedStyle(el).visibility !== "hidden";
      for (let n = walker.nextNode(); n; n = walker.nextNode())
        if (hangul.test(n.textContent) && seen(n.parentElement) && !n.parentElement.closest("[data-user]")) found.push(`${n.parentElement.tagName.toLowerCase()}.${n.parentElement.classList[0] ?? ""}: ${n.textContent.trim().slice(0, 60)}`);
      for (const el of document.body.querySelectorAll("[aria-label], [title], [placeholder], [data-tip], [alt]"))
        for (const a of ["aria-label", "title", "placeholder", "data-tip", "alt"])
          if (hangul.test(el.getAttribute(a) ?? "") && !el.closest("[data-user]")) found.push(`${el.tagName.toLowerCase()}.${el.classList[0] ?? ""}[${a}]=${el.getAttribute(a).slice(0, 60)}`);
      return [...new Set(found)];
    }, HANGUL.source);
    if (korean.length) faults.push(`${label}: Korean in English: ${korean.slice(0, 6).join(" / ")}`);
    // composed texts read as sentences: no "Players Checking", no "everything ."
    const joins = await page.evaluate(composedJoins);
    if (joins.length) faults.push(`${label}: English joins: ${joins.slice(0, 6).join(" / ")}`);
  }
  if (size === NARROW) {
    const wide = await page.evaluate(() => {
      // the page and what holds a screen; a path or tab strip inside may scroll by itself
      const over = [document.documentElement, document.body, ...document.querySelectorAll(".app-body, .workspace, [role=dialog]")]
        .filter((el) => el.scrollWidth > el.clientWidth + 1 && el.getClientRects().length > 0);
      // name the outermost element that reaches past the edge, to find it at once
      const past = (el) => [...el.querySelectorAll("*")].find((d) => d.getBoundingClientRect().right > innerWidth + 1 && d.parentElement.getBoundingClientRect().right <= innerWidth + 1);
      return over.map((el) => { const p = past(el); return `${el.tagName.toLowerCase()}.${[...el.classList].join(".")} ${el.scrollWidth}>${el.clientWidth}${p ? ` (${p.tagName.toLowerCase()}.${[...p.classList].join(".")})` : ""}`; });
    });
    if (wide.length) faults.push(`${label}: scrolls sideways: ${wide.slice(0, 4).join(", ")}`);
    const cut = await page.evaluate(controlsPastTheEdge);
    if (cut.length) faults.push(`${label}: controls past the edge: ${cut.slice(0, 4).join(", ")}`);
    // an add-on's name keeps a width it can be read in
    const names = await page.$$eval(".addon-row .row-main strong", (all) => all.map((el) => [el.textContent, Math.round(el.getBoundingClientRect().width)]).filter(([, w]) => w < 150));
    if (names.length) faults.push(`${label}: add-on names squeezed: ${names.slice(0, 4).map(([n, w]) => `${n} ${w}px`).join(", ")}`);
    if (await page.locator(".titlebar").isVisible()) faults.push(`${label}: the title bar shows`);
    const bar = await page.evaluate(barFaults);
    if (bar.length) faults.push(`${label}: the bottom bar: ${bar.slice(0, 4).join(", ")}`);
  }
  if (picture) try {
    await checkScreen(page, `final-${name}-${lang}-${size.width}`, { screen: region }, { artifacts, mask: [...VOLATILE, `.palette-list small:has-text("${tmp}")`], hide: [".notice-stack", ".tooltip"], collapse: [JAVA_COUNT] });
  } catch (error) {
    faults.push(`${label}: ${error.message.split("\n")[0]}`);
  }
}

/**
 * The bottom bar of a narrow page: one row (that scrolls sideways when it
 * must), each entry showing its name, so a count beside an icon says what it
 * counts. Its faults, one line each.
 */
function barFaults() {
  const bar = document.querySelector(".sidebar");
  if (!bar || bar.getClientRects().length === 0) return ["no bar"];
  const entries = [...bar.querySelectorAll(".nav-item")].filter((el) => el.getClientRects().length > 0);
  const faults = [];
  // a new row starts where an entry lies wholly below the row before
  let rows = 0;
  let bottom = -Infinity;
  for (const r of entries.map((el) => el.getBoundingClientRect()).sort((a, b) => a.top - b.top)) {
    if (r.top >= bottom - 1) rows++;
    bottom = Math.max(bottom, r.bottom);
  }
  if (rows > 1) faults.push(`${rows} rows`);
  for (const el of entries) {
    const label = el.querySelector(".label");
    const box = el.getBoundingClientRect();
    const r = label?.getBoundingClientRect();
    const named = label && r.width > 1 && r.height > 1 && getComputedStyle(label).visibility !== "hidden" && label.scrollWidth <= label.clientWidth + 1
      && r.left >= box.left - 1 && r.right <= box.right + 1;
    if (!named) faults.push(`${el.dataset.tab ?? el.textContent.trim().slice(0, 20)} shows no name`);
  }
  return faults;
}

/**
 * Every control drawn beyond the viewport's sides, as the page sees it: one in
 * a strip that scrolls by itself (a path, a tab row, the bottom bar) is
 * reached by scrolling it.
 */
function controlsPastTheEdge() {
  const strip = (el) => {
    for (let p = el.parentElement; p && p !== document.body; p = p.parentElement) {
      if (/(auto|scroll)/.test(getComputedStyle(p).overflowX) && p.scrollWidth > p.clientWidth + 1) return true;
    }
    return false;
  };
  return [...document.querySelectorAll('button, a[href], input:not([type="hidden"]), select, textarea, [role="switch"], [role="tab"], [role="checkbox"]')]
    .filter((el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== "hidden" && !el.closest('[aria-hidden="true"], [inert]'))
    .filter((el) => {
      const r = el.getBoundingClientRect();
      return r.width > 0 && r.height > 0 && (r.right > innerWidth + 1 || r.left < -1);
    })
    .filter((el) => !strip(el))
    .map((el) => `${el.tagName.toLowerCase()}.${[...el.classList].join(".")} "${(el.getAttribute("aria-label") ?? el.textContent ?? "").trim().slice(0, 30)}"`);
}

/**
 * Tab from the top until the focus comes round again: every stop the screen
 * should have is reached, each with a visible ring. A stop is a control of its
 * own, or one roving group (a listbox, grid, tablist, menu or radio group whose
 * items keep tabindex -1 but one, or radios sharing a name), reached when the
 * focus lands anywhere in it.
 */
async function tabWalk(name) {
  const stops = await page.evaluate(() => {
    document.activeElement?.blur?.();
    document.querySelectorAll("[data-walk]").forEach((el) => el.removeAttribute("data-walk"));
    // the walk scrolls what it focuses; the next picture is of the screen as opened
    window.__walkScrolls = [...document.querySelectorAll("*")].filter((el) => el.scrollTop || el.scrollLeft || el.scrollHeight > el.clientHeight || el.scrollWidth > el.clientWidth).map((el) => [el, el.scrollTop, el.scrollLeft]);
    const scope = document.querySelector('[role="dialog"][data-state="open"], [role="dialog"]') ?? document.body;
    const shown = (el) => !el.closest("[inert], [aria-hidden=true]") && el.getClientRects().length > 0 && getComputedStyle(el).visibility !== "hidden";
    // a control a user means to reach, whatever its tabindex says
    const controls = [...scope.querySelectorAll('button, a[href], input:not([type="hidden"]), select, textarea, summary, [contenteditable="true"], [tabindex], [role="button"], [role="link"], [role="tab"], [role="option"], [role="menuitem"], [role="radio"], [role="checkbox"], [role="switch"], [role="gridcell"], [role="treeitem"]')]
      .filter((el) => !el.disabled && el.getAttribute("aria-disabled") !== "true" && shown(el))
      // an item drawn inside a control (a tab's close button aside) is that control's
      .filter((el) => el.tabIndex >= 0 || !el.parentElement.closest("button, a[href], [role=button], [role=link]"))
      // the code editor's scroller takes the focus only on behalf of its code area
      .filter((el) => !el.matches(".cm-scroller"));
    const ROVING = '[role="listbox"], [role="grid"], [role="treegrid"], [role="tree"], [role="tablist"], [role="menu"], [role="menubar"], [role="radiogroup"]';
    const stopOf = new Map();
    let n = 0;
    for (const group of new Set(controls.map((el) => el.closest(ROVING)).filter(Boolean))) {
      const members = controls.filter((el) => el.closest(ROVING) === group);
      if (group.tabIndex >= 0 && shown(group) && !members.includes(group)) members.push(group);
      // items that each take a Tab of their own are no roving group
      if (members.filter((el) => el.tabIndex >= 0).length > 1) continue;
      const id = String(n++);
      for (const el of members) stopOf.set(el, id);
    }
    const radios = new Map();
    for (const el of controls) {
      if (stopOf.has(el)) continue;
      if (el.type === "radio" && el.name) {
        const key = `${el.form?.id ?? ""}/${el.name}`;
        if (!radios.has(key)) radios.set(key, String(n++));
        stopOf.set(el, radios.get(key));
      } else stopOf.set(el, String(n++));
    }
    for (const [el, id] of stopOf) el.setAttribute("data-walk", id);
    // a shadow it wears anyway is no ring
    window.__walkShadows = new Map(controls.map((el) => [el, getComputedStyle(el).boxShadow]));
    return n;
  });
  const reached = new Set();
  const ringless = [];
  let first = null;
  // one press per stop comes round to the start; the margin covers the page's own
  for (let i = 0; i < stops + 12 && reached.size < stops; i++) {
    await page.keyboard.press("Tab");
    const at = await page.evaluate(() => {
      const el = document.activeElement;
      if (!el || el === document.body) return null;
      const style = getComputedStyle(el);
      const seen = (color) => !/^(transparent|rgba\(.*,\s*0\))$/.test(color);
      const shadow = style.boxShadow !== "none" && style.boxShadow !== window.__walkShadows.get(el) && seen(style.boxShadow.replace(/\)\s.*$/, ")"));
      const ring = (style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0 && seen(style.outlineColor)) || shadow;
      const stop = el.closest("[data-walk]");
      return { walk: stop?.getAttribute("data-walk") ?? null, ring, code: Boolean(el.closest(".cm-content")), what: `${el.tagName.toLowerCase()}.${[...el.classList].join(".")} "${(el.getAttribute("aria-label") ?? el.textContent ?? "").trim().slice(0, 30)}"` };
    });
    if (!at) continue;
    // Tab indents inside the code; Escape first lets the next Tab move on
    if (at.code) await page.keyboard.press("Escape");
    if (!at.ring) ringless.push(at.what);
    if (at.walk !== null) {
      // the focus came round: more presses only repeat the same stops
      if (first === at.walk && reached.size > 1) break;
      first ??= at.walk;
      reached.add(at.walk);
    }
  }
  const missed = await page.evaluate((got) => {
    const seen = new Set();
    return [...document.querySelectorAll("[data-walk]")]
      .filter((el) => !got.includes(el.getAttribute("data-walk")) && !seen.has(el.getAttribute("data-walk")) && seen.add(el.getAttribute("data-walk")))
      .map((el) => `${el.tagName.toLowerCase()}.${[...el.classList].join(".")}${el.tabIndex < 0 ? "[tabindex=-1]" : ""} "${(el.getAttribute("aria-label") ?? el.textContent ?? "").trim().slice(0, 30)}"`);
  }, [...reached]);
  // the ring shows only on keyboard focus: the next picture is taken without it
  await page.evaluate(() => {
    document.activeElement?.blur?.();
    for (const [el, top, left] of window.__walkScrolls) el.scrollTo({ top, left, behavior: "instant" });
    delete window.__walkScrolls;
    delete window.__walkShadows;
  });
  if (missed.length) faults.push(`${name}: Tab misses ${missed.length} of ${stops}: ${missed.slice(0, 6).join(", ")}`);
  if (ringless.length) faults.push(`${name}: no focus ring on ${[...new Set(ringless)].slice(0, 5).join(", ")}`);
}

describe("the final pass over every screen", { skip: ready ? false : "needs the built program, the front end, sshd, python3 and Chromium", concurrency: false }, () => {
  before(async () => {
    tmp = steadyFolder("ov-final-e2e-");
    mkdirSync(artifacts, { recursive: true });
    sshd = await startSshd(tmp, join(tmp, "remote-home"));
    panel = await startFakePanel();
    await fetch(`${panel.url}/__config`, { method: "POST", body: JSON.stringify({
      servers: [{ identifier: "abc12345", name: "Lobby", server_owner: true, limits: { memory: 2048 },
        relationships: { allocations: { data: [{ attributes: { port: 25570, is_default: true } }] } } }],
    }) });

    let toPage = () => {};
    // every publisher, catalog and profile service is offline: HTTPS leads to a port nothing answers on
    const offline = `:443:127.0.0.1:${await freePort()}`;
    host = startHost(tool, hostEnv(tmp, { LANG: "C.UTF-8", OSTRIVELKANE_CALL_CONNECT_TO: offline }), join(tmp, "host.log"), (n, p) => toPage(n, p));
    const jar = serverJar(tmp, "final");
    const local = await host.call("create_instance_from_jar", { jarPath: jar });
    await host.call("rename_instance", { input: { id: local.id, name: "Survival" } });
    // a text file for the editor, longer and wider than its view, and a long log
    const notes = Array.from({ length: 160 }, (_, i) => `# note ${i + 1}: ${"what this setting does, said at length. ".repeat(3)}`);
    writeFileSync(join(local.path, "server.properties"), ["#Minecraft server properties", ...notes, "motd=Survival", "server-port=25565", "max-players=20", ""].join("\n"));
    mkdirSync(join(local.path, "logs"));
    // (lines short enough for a phone: a wrapped row's measured height would move the newest line by a pixel)
    writeFileSync(join(local.path, "logs", "latest.log"), Array.from({ length: 600 }, (_, i) =>
      `[12:${String(Math.floor(i / 60) % 60).padStart(2, "0")}:${String(i % 60).padStart(2, "0")}] [Server thread/${i % 50 === 7 ? "WARN" : "INFO"}]: line ${i + 1} of a long log`).join("\n") + "\n");
    // players on its lists
    const notch = [{ uuid: "069a79f4-44e9-4726-a5be-fca90e38aaf5", name: "Notch", level: 4, bypassesPlayerLimit: false }];
    writeFileSync(join(local.path, "ops.json"), JSON.stringify(notch));
    writeFileSync(join(local.path, "whitelist.json"), JSON.stringify([...notch, { uuid: "853c80ef-3c37-49fd-aa49-938b674adae6", name: "jeb_" }]));
    const gone = await host.call("create_instance_from_jar", { jarPath: jar });
    await host.call("rename_instance", { input: { id: gone.id, name: "Old" } });
    await host.call("trash_instance", { id: gone.id });

    const probed = await host.call("probe_ssh_host", { address: "127.0.0.1", port: sshd.port });
    await host.call("save_ssh_host", { host: { id: "h1", name: "loopback", address: "127.0.0.1", port: sshd.port, username: process.env.USER || "root", auth: "key", keyPath: sshd.clientKey, fingerprint: probed.fingerprint, root: "" }, secret: null });
    const remoteRoot = await host.call("ensure_ssh_root", { hostId: "h1" });
    mkdirSync(join(remoteRoot, "hillside"), { recursive: true });
    writeFileSync(join(remoteRoot, "hillside", "server.properties"), "motd=h\nserver-port=25571\n");
    writeFileSync(join(remoteRoot, "hillside", "paper-1.21.1-100.jar"), "jar");
    // plugins whose names a phone must still show whole words of
    mkdirSync(join(remoteRoot, "hillside", "plugins"));
    for (const name of ["EssentialsXChatFormattingAndModerationTools", "WorldEditCommandHelperForVeryLargeBuilds", "Tp"])
      writeFileSync(join(remoteRoot, "hillside", "plugins", `${name}-1.0.0.jar`), storedZip({ "plugin.yml": `name: ${name}\nversion: 1.0.0\nmain: e2e.${name}\n` }));
    const remote = await host.call("import_remote_instance", { hostId: "h1", folder: join(remoteRoot, "hillside") });
    await host.call("rename_instance", { input: { id: remote.id, name: "Hillside" } });
    await host.call("save_panel_host", { host: { id: "p1", name: "Practice panel", url: panel.url, role: "admin", hidden: [] }, key: "acct-key", appKey: "app-key" });
    await host.call("sync_panel_servers");

    web = await serveDist(dist);
    browser = await chromium.launch({ executablePath: chromiumPath, args: [...CHROMIUM_FLAGS, "--force-prefers-reduced-motion"] });
    ({ page, deliver: toPage } = await windowPage(browser, web, host, { pageErrors }));
    await page.emulateMedia({ reducedMotion: "reduce" });
  });

  after(async () => {
    await browser?.close();
    web?.close();
    await host?.stop();
    sshd?.stop();
    panel?.child.kill("SIGTERM");
    if (tmp) for (const group of leftoverServers(tmp)) process.kill(-group, "SIGKILL");
    if (tmp) rmSync(tmp, { recursive: true, force: true });
  });

  test("every screen in both languages at every width", async () => {
    // FINAL_PASS_ONLY (a pattern of screen names) narrows a run while mending
    const only = new RegExp(process.env.FINAL_PASS_ONLY ?? "");
    for (const lang of ["ko", "en"]) {
      await inLanguage(lang);
      for (const [name, open, region, how] of SCREENS.filter(([n]) => only.test(n))) {
        await page.setViewportSize(WIDE);
        try {
          await open();
        } catch (error) {
          faults.push(`${name} ${lang}: could not be opened: ${error.message.split("\n")[0]}`);
          continue;
        }
        const t0 = Date.now();
        const seen = faults.length;
        await inspect(name, region, lang, WIDE, how);
        const t1 = Date.now();
        // the palette's list moves with the arrows from its field: it has no Tab order to walk
        const walks = WALK_LANGS.includes(lang) && name !== "palette";
        if (walks) await tabWalk(`${name} ${lang} ${WIDE.width}`);
        const t2 = Date.now();
        await inspect(name, region, lang, LAPTOP, { ...how, picture: false });
        await inspect(name, region, lang, NARROW, how);
        if (walks) await tabWalk(`${name} ${lang} ${NARROW.width}`);
        if (process.env.FINAL_PASS_TIMES) console.log(`${name} ${lang}: wide ${t1 - t0} ms, keys ${t2 - t1} ms, narrow ${Date.now() - t2} ms`, faults.slice(seen));
      }
    }
    await page.setViewportSize(WIDE);
    if (faults.length) console.log(`faults:\n${faults.join("\n")}`);
    assert.deepEqual(faults, []);
    assert.deepEqual(pageErrors, []);
  });

  test("offline, the create sheet says beside its list that the publisher was out of reach, names no address and keeps Create in sight", async () => {
    for (const size of [WIDE, NARROW]) {
      await page.setViewportSize(size);
      await home();
      await page.locator(".topbar .btn.primary").click();
      const sheet = page.locator('[role="dialog"]');
      await sheet.locator(".core-cell", { hasText: "Paper" }).click();
      const note = sheet.locator('.version-failure[role="alert"]');
      await note.waitFor();
      const said = await note.innerText();
      assert.match(said, /(Paper 배포처에 연결하지 못했어요|Could not reach the Paper publisher)/);
      assert.doesNotMatch(said, /https?:|url|error sending|resolve|connect to/i);
      // nothing fetched before: no version is offered as if creating would work
      assert.equal(await sheet.locator(".version-pills [role=radio]").count(), 0);
      await assertInSight(sheet.locator(".create-actions .primary-button"), `the Create button at ${size.width}`);
      assert.equal(await page.locator(".notice.error").count(), 0);
      await page.keyboard.press("Escape");
      await sheet.waitFor({ state: "detached" });
    }
    await page.setViewportSize(WIDE);
  });

  test("in the code editor Tab indents; Escape and then Tab leaves it, as the status bar says while it has the keyboard", async () => {
    await openEditor();
    const code = page.locator(".cm-content");
    const inCode = () => page.evaluate(() => Boolean(document.activeElement?.closest(".cm-content")));
    await code.focus();
    const hint = page.locator(".editor-status .leave-hint");
    await hint.waitFor();
    await page.keyboard.press("Tab");
    assert.equal(await inCode(), true, "the first Tab indents");
    await page.locator(".editor-status .unsaved").waitFor();
    await page.keyboard.press("Escape");
    await page.keyboard.press("Tab");
    assert.equal(await inCode(), false, "Escape then Tab moves on");
    await hint.waitFor({ state: "detached" });
    // the indent is taken back: the file stays as the other checks expect it
    await page.locator(".editor-status").getByRole("button", { name: /^(되돌리기|Revert)$/ }).click();
    await page.locator(".editor-status .saved").waitFor();
    await home();
  });

  // the sweep opens the editor without giving it the keyboard, so the status
  // bar's hint and the save button's keys are checked here
  test("with the editor holding the keyboard, before and after a change, axe finds nothing serious at 1280 and 1920 in both languages", async () => {
    const found = [];
    try {
      for (const lang of ["ko", "en"]) {
        await inLanguage(lang);
        for (const size of [LAPTOP, { width: 1920, height: 1080 }]) {
          await page.setViewportSize(size);
          await openEditor();
          await page.locator(".cm-content").focus();
          await page.locator(".editor-status .leave-hint").waitFor();
          for (const state of ["focused", "changed"]) {
            if (state === "changed") {
              await page.keyboard.type("x");
              await page.locator(".editor-status .btn.primary kbd").waitFor();
            }
            const axe = await new PageAxe({ page }).withTags(["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "best-practice"]).options({ resultTypes: ["violations"] }).analyze();
            for (const v of axe.violations.filter((v) => ["serious", "critical"].includes(v.impact)))
              found.push(`${lang} ${size.width} ${state}: ${v.id} at ${v.nodes.slice(0, 3).map((n) => n.target.join(" ")).join(" | ")}`);
          }
          // the change is taken back: the file stays as the other checks expect it
          await page.locator(".editor-status").getByRole("button", { name: /^(되돌리기|Revert)$/ }).click();
          await page.locator(".editor-status .saved").waitFor();
          await home();
        }
      }
    } finally {
      await page.setViewportSize(WIDE);
      await inLanguage("ko");
    }
    assert.deepEqual(found, []);
  });

  test("the English sweep finds a bad join planted in a card or a settings row, and passes the same texts well joined", async () => {
    await home();
    const cases = [
      ["settings-row", ["Back up now always packs everything", " ", "."], "a space before the stop"],
      ["server-card", ["Players", " ", "Checking"], "a capitalised word mid-sentence"],
      ["sheet-copy", ["it guesses which server it is", "and shows it."], "glued words"],
      ["settings-row", ["Back up now always packs everything", "."], null],
      ["server-card", ["Checking players"], null],
      ["server-card", ["Players", " ", "3 / 20"], null],
      ["sheet-copy", ["it guesses which server it is", " and shows it."], null],
    ];
    for (const [kind, pieces, fault] of cases) {
      await page.evaluate(([kind, pieces]) => {
        const row = document.createElement("div");
        row.className = kind;
        row.dataset.planted = "";
        const line = document.createElement("span");
        line.style.display = "block";
        line.append(...pieces);
        row.append(line);
        document.querySelector(".home").append(row);
      }, [kind, pieces]);
      const found = await page.evaluate(composedJoins);
      await page.evaluate(() => document.querySelector("[data-planted]").remove());
      const planted = found.filter((f) => f.includes(pieces.join("").trim()));
      if (fault) assert.ok(planted.some((f) => f.includes(fault)), `${pieces.join("|")}: ${JSON.stringify(found)}`);
      else assert.deepEqual(planted, [], pieces.join("|"));
    }
  });

  // the final pass opens each screen wide and then narrows the page: this one
  // gets to each by tapping at a phone's width, as a phone user must
  test("at 390 px every entry of the bottom bar and every tab of each server is in sight and a tap opens it", async () => {
    await home();
    await page.setViewportSize(NARROW);
    try {
      // the servers, the Java processes, tasks, Fenwarobisk, SFTP, the trash and the settings
      const { entries, missed } = await tapThroughTheBar(page, ["Survival", "Hillside", "Lobby"], { artifacts });
      assert.ok(entries.length >= 7, `the bar holds ${JSON.stringify(entries)}`);
      assert.deepEqual(missed, []);
    } finally {
      await page.setViewportSize(WIDE);
    }
  });

  test("at 390 px the bar fades out at each side past which more of it lies, keeps the chosen tab clear of the fade, and fades nowhere at its ends or once it all fits", async () => {
    const bar = page.locator(".sidebar");
    const sides = () => bar.evaluate((el) => ({
      before: el.hasAttribute("data-more-before"),
      after: el.hasAttribute("data-more-after"),
      masked: getComputedStyle(el).maskImage !== "none",
    }));
    const fading = (before, after) => ({ before, after, masked: before || after });
    const expect = async (want, what) => {
      await waitFor(what, async () => JSON.stringify(await sides()) === JSON.stringify(want)).catch(() => {});
      assert.deepEqual(await sides(), want, what);
    };
    const scrollTo = (where) => bar.evaluate((el, where) => el.scrollTo({ left: { start: 0, middle: (el.scrollWidth - el.clientWidth) / 2, end: el.scrollWidth }[where], behavior: "instant" }), where);
    try {
      // a panel server has the most tabs; a tab halfway along is chosen
      await server("Lobby", "properties");
      await page.setViewportSize(NARROW);
      await expect(fading(true, true), "the bar opened at its chosen tab");
      const [chosen, box, fade] = await page.locator('.sidebar [role="tab"][aria-selected="true"]').evaluate((el) => {
        const bar = el.closest(".sidebar");
        return [el.getBoundingClientRect().toJSON(), bar.getBoundingClientRect().toJSON(), parseFloat(getComputedStyle(bar).getPropertyValue("--bar-fade"))];
      });
      assert.ok(fade > 0 && chosen.left >= box.left + fade && chosen.right <= box.right - fade, JSON.stringify({ chosen, box, fade }));
      for (const [where, want] of [["start", fading(false, true)], ["middle", fading(true, true)], ["end", fading(true, false)], ["start", fading(false, true)]]) {
        await scrollTo(where);
        await expect(want, `scrolled to its ${where}`);
      }
      // a wider page holds a local server's tabs whole
      await page.setViewportSize(WIDE);
      await server("Survival", "overview");
      await page.setViewportSize(NARROW);
      await expect(fading(false, true), "a local server at 390 px");
      await page.setViewportSize({ width: 800, height: 844 });
      await expect(fading(false, false), "a local server at 800 px");
      await page.setViewportSize(NARROW);
      await expect(fading(false, true), "narrowed again");
    } finally {
      await page.setViewportSize(WIDE);
    }
  });

  // a tap lands where the finger saw its entry: a cue showing up or going away
  // as the bar reaches an end or leaves it would move the entries under it
  test("at 390 px the bar's entries stay where they are as a cue comes or goes", async () => {
    const bar = page.locator(".sidebar");
    // where each entry stands at once after the bar is scrolled, and once its cues have followed
    const entriesAfter = (where) => bar.evaluate(async (el, where) => {
      const frame = () => new Promise((done) => requestAnimationFrame(done));
      const places = () => [...el.querySelectorAll(".nav-item")].filter((e) => e.getClientRects().length > 0).map((e) => Math.round(e.getBoundingClientRect().left));
      const cues = () => [...el.querySelectorAll(":scope > .bar-more")].map((c) => c.className).join();
      const was = cues();
      el.scrollTo({ left: { start: 0, middle: (el.scrollWidth - el.clientWidth) / 2, end: el.scrollWidth }[where], behavior: "instant" });
      const seen = places();
      // the cues follow within a few frames (a busy machine takes more)
      const since = performance.now();
      while (cues() === was && performance.now() - since < 5000) await frame();
      for (let i = 0; i < 2; i++) await frame();
      return { seen, settled: places(), cues: [was, cues()] };
    }, where);
    try {
      // a panel server has the most tabs
      await server("Lobby", "properties");
      await page.setViewportSize(NARROW);
      await entriesAfter("middle");
      for (const where of ["start", "middle", "end", "middle"]) {
        const { seen, settled, cues } = await entriesAfter(where);
        assert.notEqual(cues[0], cues[1], `scrolled to its ${where}, a cue came or went`);
        assert.deepEqual(settled, seen, `scrolled to its ${where}: ${cues.join(" → ")}`);
      }
    } finally {
      await page.setViewportSize(WIDE);
    }
  });

  test("at 390 px in both languages each server's tab bar says at its end how many tabs follow, and a tap there brings each of them whole into sight", async () => {
    // the tabs wholly in sight between the bar's cues, and what each cue says
    const seen = () => page.evaluate(() => {
      const bar = document.querySelector(".sidebar");
      const box = bar.getBoundingClientRect();
      const cue = (side) => bar.querySelector(`:scope > .bar-more.${side}`);
      const left = cue("before")?.getBoundingClientRect().right ?? box.left;
      const right = cue("after")?.getBoundingClientRect().left ?? box.right;
      const tabs = [...bar.querySelectorAll('[role="tablist"] > [role="tab"]')].map((el) => [el.dataset.tab, el.getBoundingClientRect()]);
      return {
        whole: tabs.filter(([, r]) => r.left >= left - 1 && r.right <= right + 1).map(([id]) => id),
        past: tabs.filter(([, r]) => r.left >= right - 1 || r.right > right + 1).length,
        before: cue("before")?.textContent ?? null,
        after: cue("after")?.textContent ?? null,
        sideways: document.documentElement.scrollWidth > document.documentElement.clientWidth + 1,
      };
    });
    const count = { ko: /^(\d+)개 더$/, en: /^(\d+) more$/ };
    // a finger's tap where the cue is drawn (a click would first scroll the
    // sticky cue to where it stands in the bar's flow, its end)
    const tapAt = async (target) => {
      const box = await target.boundingBox();
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    };
    // a tap's scroll is heard, and the bar drawn anew, within two frames
    const settle = () => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    try {
      for (const lang of ["ko", "en"]) {
        await inLanguage(lang);
        for (const name of ["Survival", "Hillside", "Lobby"]) {
          await openServer(name);
          const ids = await page.locator('.sidebar [role="tablist"] > [role="tab"]').evaluateAll((all) => all.map((el) => el.dataset.tab));
          await page.setViewportSize(NARROW);
          await page.locator(".sidebar").evaluate((el) => el.scrollTo({ left: 0, behavior: "instant" }));
          await settle();
          const cue = page.locator(".sidebar > .bar-more.after");
          await cue.waitFor();
          // in sight at once, naming how many tabs lie past it
          await waitFor(`${name}'s cue counts what follows`, async () => {
            const now = await seen();
            return now.before === null && Number(count[lang].exec(now.after)?.[1]) === now.past;
          }).catch(() => {});
          const first = await seen();
          assert.equal(first.before, null, `${name} ${lang}: nothing lies before the first tab`);
          assert.ok(first.past >= 1 && Number(count[lang].exec(first.after)?.[1]) === first.past, `${name} ${lang}: ${JSON.stringify(first)}`);
          const { inside, reached } = await sightOf(cue);
          assert.ok(inside && reached, `${name} ${lang}: the cue is in sight and reached`);
          // its taps bring every tab whole into sight, the page never sideways
          const wholly = new Set(first.whole);
          for (let tap = 0; tap < ids.length && (await cue.count()); tap++) {
            await tapAt(cue);
            await settle();
            const now = await seen();
            assert.equal(now.sideways, false);
            for (const id of now.whole) wholly.add(id);
          }
          assert.deepEqual(ids.filter((id) => !wholly.has(id)), [], `${name} ${lang}: every tab came whole into sight`);
          assert.equal(await cue.count(), 0, `${name} ${lang}: at the end of the bar nothing follows`);
          // and the other end's cue leads back
          const back = page.locator(".sidebar > .bar-more.before");
          assert.match(await back.innerText(), count[lang]);
          for (let tap = 0; tap < ids.length && (await back.count()); tap++) {
            await tapAt(back);
            await settle();
          }
          assert.ok((await seen()).whole.includes(ids[0]), `${name} ${lang}: back at the first tab`);
          await page.setViewportSize(WIDE);
        }
      }
    } finally {
      await page.setViewportSize(WIDE);
      await inLanguage("ko");
    }
  });

  test("at 390 px each server's tab bar is one row on every tab, each tab showing its name, in both languages", async () => {
    try {
      for (const lang of ["ko", "en"]) {
        await inLanguage(lang);
        for (const name of ["Survival", "Hillside", "Lobby"]) {
          await openServer(name);
          await page.setViewportSize(NARROW);
          const tabs = page.locator('.sidebar [role="tablist"] > [role="tab"]');
          for (const id of await tabs.evaluateAll((all) => all.map((el) => el.dataset.tab))) {
            const tab = page.locator(`.sidebar [role="tablist"] > [data-tab="${id}"]`);
            await tab.scrollIntoViewIfNeeded();
            await tab.click();
            await page.locator(`.sidebar [role="tablist"] > [data-tab="${id}"][aria-selected="true"]`).waitFor();
            assert.deepEqual(await page.evaluate(barFaults), [], `${name} ${id} ${lang}`);
            // the chosen tab is in sight in the bar
            await assertInSight(tab, `${name}'s ${id} tab in the bar`);
          }
          await page.setViewportSize(WIDE);
        }
        // the home bar's counts stand by their entries' names
        await home();
        await page.setViewportSize(NARROW);
        assert.deepEqual(await page.evaluate(barFaults), [], `home ${lang}`);
        const counted = await page.locator(".sidebar .nav-item:has(.count)").evaluateAll((all) => all.map((el) => el.querySelector(".label")?.textContent.trim()));
        assert.ok(counted.length > 0 && counted.every(Boolean), JSON.stringify(counted));
        await page.setViewportSize(WIDE);
      }
    } finally {
      await page.setViewportSize(WIDE);
      await inLanguage("ko");
    }
  });

  test("at 390x844 with a 20,000-line file open, in both languages: axe is clean, the file's name ends in an ellipsis inside the screen and a tap shows it whole, and after a change a tap on the save button in sight saves", async () => {
    const folder = (await host.call("list_instances")).find((s) => s.name === "Survival").path;
    const name = "an-unusually-long-configuration-file-name-for-a-phone.yml";
    const file = join(folder, name);
    const lines = Array.from({ length: 20_000 }, (_, i) => `key-${i + 1}: value ${i + 1}`);
    writeFileSync(file, lines.join("\n") + "\n");
    try {
      for (const lang of ["ko", "en"]) {
        await inLanguage(lang);
        await server("Survival", "files");
        await page.setViewportSize(NARROW);
        await page.locator(".file-row", { hasText: name }).locator(".file-open").click();
        await page.locator(".cm-content").waitFor();
        await page.waitForTimeout(200);
        const axe = await new PageAxe({ page }).withTags(["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "best-practice"]).options({ resultTypes: ["violations"] }).analyze();
        const found = axe.violations.filter((v) => ["moderate", "serious", "critical"].includes(v.impact)).map((v) => `${v.id} at ${v.nodes.slice(0, 3).map((n) => n.target.join(" ")).join(" | ")}`);
        assert.deepEqual(found, [], lang);
        assert.equal(await page.locator(".editor-status .saved").count(), 1);
        // the crumb ends in an ellipsis inside the screen, and a tap shows the whole name
        const crumb = page.locator(".file-crumbs .crumb.current");
        const cut = await crumb.evaluate((el) => ({ text: el.textContent, right: el.getBoundingClientRect().right, left: el.getBoundingClientRect().left, width: innerWidth, cut: el.scrollWidth > el.clientWidth + 1, ellipsis: getComputedStyle(el).textOverflow }));
        assert.equal(cut.text, name);
        assert.ok(cut.left >= 0 && cut.right <= cut.width, JSON.stringify(cut));
        assert.ok(!cut.cut || cut.ellipsis === "ellipsis", JSON.stringify(cut));
        await crumb.click();
        const whole = await crumb.evaluate((el) => ({ expanded: el.getAttribute("aria-expanded"), right: el.getBoundingClientRect().right, width: innerWidth, cut: el.scrollWidth > el.clientWidth + 1 }));
        assert.deepEqual(whole, { expanded: "true", right: whole.right, width: whole.width, cut: false });
        assert.ok(whole.right <= whole.width, JSON.stringify(whole));
        // the open file's tab stops short of the button that closes every tab
        const [strip, button] = await Promise.all([page.locator(".editor-tab-strip").boundingBox(), page.locator(".back-to-list").boundingBox()]);
        assert.ok(strip.x + strip.width <= button.x + 0.5, JSON.stringify({ strip, button }));
        assert.ok(button.x + button.width <= NARROW.width, JSON.stringify(button));
        // a change puts a save button in sight; a tap on it saves
        await page.locator(".cm-content").click({ position: { x: 60, y: 10 } });
        await page.keyboard.press("Control+Home");
        await page.keyboard.type(`# ${lang} `);
        const save = page.locator(".editor-status .btn.primary");
        await save.waitFor();
        await assertInSight(save, `the save button at 390 px in ${lang}`);
        await save.tap().catch(() => save.click());
        await page.locator(".editor-status .saved").waitFor();
        await waitFor("the change on disk", () => readFileSync(file, "utf8").startsWith(`# ${lang} key-1: value 1\n`));
        writeFileSync(file, lines.join("\n") + "\n");
        await page.setViewportSize(WIDE);
        await home();
      }
    } finally {
      await page.setViewportSize(WIDE);
      rmSync(file, { force: true });
      await inLanguage("ko");
    }
  });

  test("the account form saved empty and the task form saved without a server say so by the field, inside the form, in both languages, and the words go with the form", async () => {
    const account = "계정 이름을 입력해주세요.";
    const task = "명령어를 보낼 서버를 선택해주세요.";
    // an English page says the back end's sentences as its table does
    const english = JSON.parse(readFileSync(join(dist, "..", "src", "i18n", "backend-en.json"), "utf8"));
    const said = {
      ko: { account, task, add: "계정 추가", addTask: "작업 추가", save: "저장", cancel: "취소" },
      en: { account: english[account], task: english[task], add: "Add account", addTask: "Add task", save: "Save", cancel: "Cancel" },
    };
    const byField = async (form, field, text) => {
      const alert = form.locator('[role="alert"]');
      await alert.waitFor();
      assert.equal((await alert.innerText()).trim(), text);
      const [id, described, invalid] = await Promise.all([alert.getAttribute("id"), field.getAttribute("aria-describedby"), field.getAttribute("aria-invalid")]);
      assert.equal(invalid, "true");
      assert.equal(described, id);
      // it stands under its field, inside the form, and no notice comes up in the corner
      const [f, a, box] = await Promise.all([field.boundingBox(), alert.boundingBox(), form.boundingBox()]);
      assert.ok(a.y >= f.y + f.height - 1 && a.y - (f.y + f.height) < 48, JSON.stringify({ f, a }));
      assert.ok(a.y >= box.y && a.y + a.height <= box.y + box.height, JSON.stringify({ a, box }));
      assert.equal(await page.locator(".notice-stack .notice.error").count(), 0);
    };
    // the form of a sidebar screen, filled, saved, refused by `field`, then closed
    const refusedAndClosed = async (size, icon, add, selector, t, fill, field, text) => {
      await page.setViewportSize(WIDE);
      await sheet(icon);
      await page.setViewportSize(size);
      await page.locator(".panel-sheet").getByRole("button", { name: add, exact: true }).first().click();
      const form = page.locator(selector);
      await fill(form);
      await form.getByRole("button", { name: t.save, exact: true }).click();
      await byField(form, field(form), text);
      await form.getByRole("button", { name: t.cancel, exact: true }).click();
      await form.waitFor({ state: "detached" });
      assert.equal(await page.locator('.panel-sheet [role="alert"]').count(), 0);
    };
    try {
      for (const lang of ["ko", "en"]) {
        const t = said[lang];
        await inLanguage(lang);
        for (const size of [WIDE, NARROW]) {
          // an account saved empty, and a task with no server
          await refusedAndClosed(size, "cloud", t.add, "form.account-editor", t, async () => {}, (form) => form.locator("input").first(), t.account);
          await refusedAndClosed(size, "refresh-cw", t.addTask, "form.task-editor", t, async (form) => {
            await form.locator("input").first().fill("e2e");
            await form.locator('input[type="text"]').nth(1).fill("save-all");
          }, (form) => form.locator("select").first(), t.task);
          // nothing of it waits in another screen
          await page.setViewportSize(WIDE);
          await sheet("settings");
          assert.equal(await page.locator('[role="alert"]').count(), 0);
        }
      }
    } finally {
      await page.setViewportSize(WIDE);
      await inLanguage("ko");
    }
  });

  test("the new-session dialog keeps its top from its SSH form to its panel side and the panel form, and each form puts cancel first and save last, in both languages", async () => {
    try {
      for (const [lang, cancel, save] of [["ko", "취소", "저장"], ["en", "Cancel", "Save"]]) {
        await inLanguage(lang);
        for (const size of [WIDE, LAPTOP]) {
          await page.setViewportSize(size);
          await home();
          await page.locator(".place-actions .btn").click();
          const dialog = page.locator('[role="dialog"]');
          const top = async () => Math.round((await dialog.boundingBox()).y);
          const buttons = (form) => dialog.locator(`${form} .editor-buttons button`).allInnerTexts();
          await dialog.locator(".ssh-editor").waitFor();
          const tops = [await top()];
          const ssh = await buttons(".ssh-editor");
          await dialog.locator('[role="tab"]').nth(1).click();
          await dialog.locator(".session-body .btn:has(.lucide-plus)").last().waitFor();
          tops.push(await top());
          await dialog.locator(".session-body .btn:has(.lucide-plus)").last().click();
          await dialog.locator(".panel-form").waitFor();
          tops.push(await top());
          const panelForm = await buttons(".panel-form");
          assert.deepEqual(tops, [tops[0], tops[0], tops[0]], `${lang} ${size.width}: the dialog's top as it goes`);
          for (const row of [ssh, panelForm]) assert.deepEqual([row[0], row.at(-1)], [cancel, save], `${lang}: ${row.join(" ")}`);
          await page.keyboard.press("Escape");
          await dialog.waitFor({ state: "detached" });
        }
      }
    } finally {
      await page.setViewportSize(WIDE);
      await inLanguage("ko");
    }
  });

  test("the new-session dialog draws its examples as hints: dimmer than a value, at 4.5:1 on their field, in every theme", async () => {
    await home();
    await page.locator(".place-actions .btn").click();
    const dialog = page.locator('[role="dialog"]');
    await dialog.locator(".ssh-editor").waitFor();
    const was = await page.evaluate(() => document.documentElement.dataset.theme);
    try {
      for (const theme of ["dark", "light", "oled"]) {
        await page.evaluate((t) => (document.documentElement.dataset.theme = t), theme);
        // the fields' colours change over a short transition
        await page.waitForTimeout(500);
        const fields = await dialog.locator(".ssh-editor input").evaluateAll((inputs) => {
          // the relative luminance of a CSS colour, and the contrast of two
          const luminance = (css) => {
            const [r, g, b] = css.match(/[\d.]+/g).slice(0, 3).map(Number).map((v) => v / 255).map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4));
            return 0.2126 * r + 0.7152 * g + 0.0722 * b;
          };
          const contrast = (a, b) => (Math.max(luminance(a), luminance(b)) + 0.05) / (Math.min(luminance(a), luminance(b)) + 0.05);
          return inputs.filter((i) => i.placeholder).map((input) => {
            const style = getComputedStyle(input);
            const hint = getComputedStyle(input, "::placeholder").color;
            return { example: input.placeholder, hint: contrast(hint, style.backgroundColor), value: contrast(style.color, style.backgroundColor) };
          });
        });
        const examples = fields.map((f) => f.example);
        for (const example of ["거실 우분투", "192.168.0.10", "ubuntu"]) assert.ok(examples.includes(example), `${theme}: ${examples}`);
        for (const f of fields) {
          assert.ok(f.hint >= 4.5, `${theme}: the example ${f.example} at ${f.hint.toFixed(2)}:1 on its field`);
          assert.ok(f.value >= f.hint * 2.5, `${theme}: a value at ${f.value.toFixed(2)}:1 reads clearly above the example ${f.example} at ${f.hint.toFixed(2)}:1`);
        }
      }
    } finally {
      await page.evaluate((t) => (document.documentElement.dataset.theme = t), was);
      await page.keyboard.press("Escape");
      await dialog.waitFor({ state: "detached" });
    }
  });

  test("the server view's tabs are a tablist of tabs with one selected", async () => {
    await server("Survival", "overview");
    const tabs = page.locator('.sidebar [role="tablist"] > [role="tab"]');
    assert.ok((await tabs.count()) >= 9);
    assert.equal(await page.locator('.sidebar [role="tablist"] > [role="tab"][aria-selected="true"]').count(), 1);
    await home();
  });

  test("Ctrl+K opens the palette, Escape closes it and gives the focus back", async () => {
    await home();
    const search = page.locator(".topbar input").first();
    await search.focus();
    await page.keyboard.press("Control+k");
    await page.locator(".palette").waitFor();
    assert.equal(await page.evaluate(() => Boolean(document.activeElement?.closest(".palette"))), true);
    await page.keyboard.press("Escape");
    await page.locator(".palette").waitFor({ state: "detached" });
    assert.equal(await search.evaluate((el) => el === document.activeElement), true);
  });

  test("a dialog holds the focus while it is open and gives it back when closed", async () => {
    await home();
    const opener = page.locator(".topbar .btn.primary");
    await opener.focus();
    await page.keyboard.press("Enter");
    const dialog = page.locator('[role="dialog"]').first();
    await dialog.waitFor();
    for (let i = 0; i < 40; i++) {
      await page.keyboard.press(i % 7 === 6 ? "Shift+Tab" : "Tab");
      assert.equal(await page.evaluate(() => Boolean(document.activeElement?.closest('[role="dialog"]'))), true, `Tab ${i} left the dialog`);
    }
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    await waitFor("the focus back on the opener", () => opener.evaluate((el) => el === document.activeElement));
  });
});
