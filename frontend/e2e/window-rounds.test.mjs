// The home screen in the program's own window (the test build under a
// private Xvfb, driven by WebKitWebDriver), whose figures and list come from
// the rounds the window runs itself and tells the page only when they
// change: with two stand-in servers running, the figures come, a player
// joining shows on the card, and a server stopping by its own console shows
// as stopped. A card follows its server.properties edited by hand, and a
// running server whose port does not answer says its players cannot be read.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { endFakeServers, storedFakeServers } from "./support/fake-java.mjs";
import { hostEnv } from "./support/host.mjs";
import { fakeJava } from "./support/paths.mjs";
import { freePort, waitFor } from "./support/processes.mjs";
import { closeWindow, driverPath, openHomeWindow, program } from "./support/webdriver.mjs";

const ready = [program, driverPath, fakeJava].every((f) => existsSync(f));

describe("the home screen on the window's own rounds", { skip: ready ? false : "needs the built program and WebKitWebDriver", concurrency: false }, () => {
  let tmp;
  let opened = {};

  before(async () => {
    tmp = mkdtempSync(join(tmpdir(), "ov-window-rounds-"));
    // s3 answers no ping: its port stays shut while it runs
    await storedFakeServers(tmp, 3, (i) => (i === 3 ? ["lifetime 300", "boot", "done"] : ["lifetime 300", "ping", "players 0 20", "boot", "done"]));
    const env = hostEnv(tmp, { NO_AT_BRIDGE: "1" });
    delete env.DISPLAY;
    opened = await openHomeWindow(tmp, env, { width: 1400, height: 900 });
  });

  after(async () => {
    await closeWindow(opened);
    if (tmp) {
      endFakeServers(tmp);
      rmSync(tmp, { recursive: true, force: true });
    }
  });

  const card = (id) => opened.session.run(`return document.querySelector('.server-card[data-server-id="${id}"] .card-stats')?.textContent ?? "";`);
  const invoke = async (command, args) => {
    const got = await opened.session.invoke(command, args);
    assert.equal(got.err, undefined, `${command}: ${got.err}`);
    return got.ok;
  };

  test("the window runs the polls, and a player joining and a server stopping still show", async () => {
    assert.equal(await opened.session.run("return typeof window.ovBridge.round;"), "function");
    for (const id of ["s1", "s2"]) await invoke("start_instance", { id });
    for (const id of ["s1", "s2"])
      await waitFor(`the figures of ${id}`, async () => /^CPU \d+%RAM [\d.]+ \/ 1 GB접속자 0 \/ 20$/.test(await card(id)), { timeout: 60_000, every: 100 });
    assert.match(await card("s3"), /접속자 —$/);

    await invoke("send_console_command", { id: "s1", command: "join Steve" });
    await waitFor("Steve on the card of s1", async () => (await card("s1")).endsWith("접속자 1 / 20"), { timeout: 20_000, every: 100 });
    assert.ok((await card("s2")).endsWith("접속자 0 / 20"));

    await invoke("send_console_command", { id: "s2", command: "stop" });
    await waitFor("s2 stopped on its card", async () => (await card("s2")).endsWith("접속자 —"), { timeout: 20_000, every: 100 });
    const badge = await opened.session.run(`return document.querySelector('.server-card[data-server-id="s2"] .status-badge')?.textContent ?? "";`);
    assert.equal(badge, "정지됨");
    assert.ok((await card("s1")).endsWith("접속자 1 / 20"));
  });

  test("a card follows its server.properties edited by hand, and a port that does not answer reads no players", async () => {
    const meta = () => opened.session.run(`return document.querySelector('.server-card[data-server-id="s3"] .card-meta')?.textContent ?? "";`);
    const properties = join(tmp, "servers", "s3", "server.properties");
    const port = await freePort();
    writeFileSync(properties, readFileSync(properties, "utf8").replace(/server-port=\d+/, `server-port=${port}`));
    await waitFor("the card of s3 with the port of its file", async () => (await meta()).endsWith(`:${port}`), { timeout: 20_000, every: 100 });

    await invoke("start_instance", { id: "s3" });
    await waitFor("s3 running and ready", async () => /^CPU \d+%RAM [\d.]+ \/ 1 GB/.test(await card("s3")), { timeout: 60_000, every: 100 });
    // after the ping's round (4 s) and its 0.8 s to connect
    await waitFor("s3's players said unreadable", async () => (await card("s3")).endsWith("접속자를 읽을 수 없어요"), { timeout: 20_000, every: 100 });
    const why = await opened.session.run(`return document.querySelector('.server-card[data-server-id="s3"] .card-stats span:last-child')?.dataset.tip ?? "";`);
    assert.match(why, /^서버 포트 127\.0\.0\.1:\d+에 연결할 수 없어요\.$/);
  });
  test("a running server's card and header keep the port it listens on, and name its file's new one as its next start", async () => {
    const meta = () => opened.session.run(`return document.querySelector('.server-card[data-server-id="s1"] .card-meta')?.textContent ?? "";`);
    const properties = join(tmp, "servers", "s1", "server.properties");
    const before = readFileSync(properties, "utf8");
    const listening = Number(/server-port=(\d+)/.exec(before)[1]);
    const next = await freePort();
    writeFileSync(properties, before.replace(/server-port=\d+/, `server-port=${next}`));
    await waitFor("the card of s1 with its next start's port", async () => (await meta()).endsWith(`:${listening} · 다음 시작 :${next}`), { timeout: 20_000, every: 100 });
    // a ping round (4 s) after the change still reaches it where it listens
    await new Promise((done) => setTimeout(done, 4500));
    assert.ok((await card("s1")).endsWith("접속자 1 / 20"), await card("s1"));
    assert.ok((await meta()).endsWith(`:${listening} · 다음 시작 :${next}`), await meta());

    await opened.session.run(`document.querySelector('.server-card[data-server-id="s1"] .card-open').click();`);
    const chips = () => opened.session.run(`return [...document.querySelectorAll('.view-header .chips .chip')].map((c) => c.textContent).join("|");`);
    await waitFor("the header's port chips", async () => (await chips()).includes(`:${listening}|다음 시작 :${next}`), { timeout: 20_000, every: 100 });
  });
  test("the open Files tab follows a folder made by hand, on the window's own round", async () => {
    await opened.session.run(`[...document.querySelectorAll('.sidebar .tab-list [role="tab"]')].find((t) => t.textContent.trim() === "파일").click();`);
    const listed = () => opened.session.run(`return document.querySelector('.tab-area')?.textContent ?? "";`);
    await waitFor("the folder listed", async () => (await listed()).includes("server.properties"), { timeout: 20_000, every: 100 });
    mkdirSync(join(tmp, "servers", "s1", "made-by-hand"));
    // the tab's look for a change every 3 s, and the listing after it
    await waitFor("the folder made by hand", async () => (await listed()).includes("made-by-hand"), { timeout: 6000, every: 100 });
  });
});
