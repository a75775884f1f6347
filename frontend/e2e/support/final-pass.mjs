// The final pass's world: one program (build/ostrivelkane-call behind the window
// shim) holding a server of this computer, one on a loopback sshd and one on the
// fake panel, a Chromium page on it, and the checks each screen goes through.
// Each file of the pass builds a world of its own, so the files run side by side.
import AxeBuilder from "@axe-core/playwright";
import assert from "node:assert/strict";
import { randomInt } from "node:crypto";
import { existsSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { CHROMIUM_FLAGS } from "./browser.mjs";
import { serverJar } from "./fake-java.mjs";
import { storedZip } from "./files.mjs";
import { hostEnv, startHost } from "./host.mjs";
import { artifacts as artifactsRoot, chromiumPath, dist, tool } from "./paths.mjs";
import { freePort, leftoverServers, waitFor } from "./processes.mjs";
import { composedJoins } from "./joins.mjs";
import { checkScreen } from "./screens.mjs";
import { startFakePanel, startSshd } from "./places.mjs";
import { serveDist, windowPage } from "./window-shim.mjs";

export const ready = [tool, join(dist, "index.html"), chromiumPath, "/usr/sbin/sshd", "/usr/bin/python3"].every((f) => existsSync(f));
export const artifacts = join(artifactsRoot, "final-pass");
export const WIDE = { width: 1440, height: 900 };
// a laptop's width, checked by axe and the English sweep only
export const LAPTOP = { width: 1280, height: 800 };
export const NARROW = { width: 390, height: 844 };
// the languages whose every screen is walked with Tab at both widths
const WALK_LANGS = ["ko", "en"];
export const HANGUL = /[\u1100-\u11ff\u3130-\u318f\uac00-\ud7af]/;

export let tmp;
export let host;
let sshd;
let panel;
let web;
let browser;
export let page;
export const pageErrors = [];
export const faults = [];

export const nav = (icon) => `.sidebar .nav-item:has(.lucide-${icon})`;
export const tab = (id) => `.sidebar .tab-list [data-tab="${id}"]`;

export async function home() {
  await page.keyboard.press("Escape");
  const back = page.locator(".sidebar .server-block .nav-item").first();
  if (await back.isVisible().catch(() => false)) await back.click();
  else if (!(await page.locator(".home").isVisible())) await page.locator(nav("layout-grid")).click();
  await page.locator(".home").waitFor();
}

/** The page reloaded in `lang`, on the home screen. */
export async function inLanguage(lang) {
  await page.setViewportSize(WIDE);
  await page.evaluate((code) => localStorage.setItem("ostrivelkane-language", code), lang);
  await page.reload();
  await page.locator('[data-ready="home"]').waitFor();
  await page.locator(".rail-tile", { hasText: "Lobby" }).waitFor();
}

export async function server(name, tabId) {
  await home();
  await page.locator(".rail-tile", { hasText: name }).click();
  await page.locator(tab(tabId)).click();
  await page.locator(`${tab(tabId)}[aria-selected="true"]`).waitFor();
}

// a server on whichever tab it opens on: a running one offers its console where the overview was
export async function openServer(name) {
  await home();
  await page.locator(".rail-tile", { hasText: name }).click();
  await page.locator('.sidebar [role="tablist"] > [aria-selected="true"]').waitFor();
}

// the files tab with server.properties, long enough to scroll, open in the editor
export async function openEditor() {
  await server("Survival", "files");
  await page.locator(".file-row", { hasText: "server.properties" }).locator(".file-open").click();
  await page.locator(".cm-content").waitFor();
}

// a sidebar screen takes the workspace over
export async function sheet(icon) {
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
  await page.waitForTimeout(200);
  // a busy machine may still be loading the screen's data: its picture is of the screen once loaded
  await page.waitForFunction(() => !document.querySelector(".skeleton"), null, { timeout: 10000 }).catch(() => {});
  const axe = await new AxeBuilder({ page }).withTags(["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "best-practice"]).options({ resultTypes: ["violations"], rules: { "label-content-name-mismatch": { enabled: true } } }).analyze();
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
export function barFaults() {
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

/** Builds the world; a file's `before`. */
export async function setUp() {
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
}

/** Ends the world and its processes; a file's `after`. */
export async function tearDown() {
  await browser?.close();
  web?.close();
  await host?.stop();
  sshd?.stop();
  panel?.child.kill("SIGTERM");
  if (tmp) for (const group of leftoverServers(tmp)) process.kill(-group, "SIGKILL");
  if (tmp) rmSync(tmp, { recursive: true, force: true });
}

/** Every screen in `lang` at every width: each fault goes into `faults`, and none may be found. */
export async function screenPass(lang) {
  // FINAL_PASS_ONLY (a pattern of screen names) narrows a run while mending
  const only = new RegExp(process.env.FINAL_PASS_ONLY ?? "");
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
  await page.setViewportSize(WIDE);
  if (faults.length) console.log(`faults:\n${faults.join("\n")}`);
  assert.deepEqual(faults, []);
  assert.deepEqual(pageErrors, []);
}
