// What the browser end-to-end files share: Chromium's flags, the program
// started with its web panel under a private Xvfb, the web API with the
// page's session, and the notices.
import assert from "node:assert/strict";
import { existsSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { callTool, leftoverServers, onFreePort, startProgram, startXvfb, waitFor } from "./processes.mjs";

export const CHROMIUM_FLAGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  // nothing but this machine resolves, so no request can leave it
  "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
];

/**
 * Turns the web panel on with an administrator, then starts the program under
 * Xvfb; a panel whose port another program took meanwhile moves to another.
 */
export async function startWebProgram({ program, tool, env, tmp, artifacts, account }) {
  const xvfb = await startXvfb(join(tmp, "fb"));
  try {
    const { port, value: app } = await onFreePort(async (port) => {
      const replies = await callTool(tool, [
        { cmd: "save_web_account", args: { name: account.name, password: account.password, role: "관리자", servers: [] } },
        { cmd: "set_web_panel", args: { on: true, port } },
      ], env);
      assert.deepEqual(replies.map((r) => r.err ?? "ok"), ["ok", "ok"]);
      return launchWebProgram({ program, env, xvfb, log: join(artifacts, "program.log"), port });
    });
    return { xvfb, app, port };
  } catch (error) {
    await xvfb.stop();
    throw error;
  }
}

/**
 * Starts the program on an Xvfb already running and waits for its web panel.
 * The program holds its data folder: the command tool waits until it is
 * stopped again.
 */
export async function launchWebProgram({ program, env, xvfb, log, port }) {
  const app = startProgram(program, [], { env: { ...env, DISPLAY: xvfb.display }, log });
  try {
    // A window program's start on a loaded machine takes honest seconds; a
    // program that ended or could not open its port is told at once.
    const ready = await waitFor("the web panel", async () => {
      if (app.child.exitCode !== null || app.child.signalCode !== null) return "ended";
      const logged = existsSync(log) ? readFileSync(log, "utf8") : "";
      if (/^\[web\] .*웹 화면을 열 수 없어요/m.test(logged)) return "refused";
      const answer = await fetch(`http://127.0.0.1:${port}/whoami`, { method: "POST", signal: AbortSignal.timeout(5_000) });
      return answer.status > 0 && "up";
    }, { timeout: 90_000 });
    if (ready !== "up") throw new Error(`the program's web panel did not start (${ready}): ${readFileSync(log, "utf8").slice(-2000)}`);
  } catch (error) {
    // nothing is left running when the start fails
    await app.stop();
    throw error;
  }
  return app;
}

/** Ends the browser, the program, any server it left and Xvfb, and removes the folder. */
export async function stopWebProgram({ context, app, xvfb, tmp }) {
  await context?.close().catch(() => {});
  await app?.stop();
  // servers run in their own process groups; none may outlive the test
  if (tmp) for (const group of leftoverServers(tmp)) process.kill(-group, "SIGKILL");
  await xvfb?.stop();
  if (tmp) rmSync(tmp, { recursive: true, force: true });
}

/** A command through the web API with the page's session. */
export async function webApi(base, target, command, args = {}) {
  const token = await target.evaluate(() => sessionStorage.getItem("qd-session") ?? "");
  const response = await fetch(`${base}api/${command}`, {
    method: "POST",
    headers: { "content-type": "application/json", "x-qd-session": token },
    body: JSON.stringify(args),
  });
  const body = await response.json();
  if ("error" in body) throw new Error(body.error);
  return body.value;
}

/**
 * The web API calls of the page that came back refused as the window's
 * alone, gathered as they come: a browser's screens should never ask them.
 */
export function refusedAsTheWindows(target) {
  const refused = [];
  target.on("response", async (reply) => {
    const path = new URL(reply.url()).pathname;
    if (!path.startsWith("/api/")) return;
    const body = await reply.json().catch(() => ({}));
    if (body.error === "웹에서는 할 수 없는 일이에요.") refused.push(path);
  });
  return refused;
}

/** Opens each tab of the open server in turn, giving what it asks for on opening time to come back; answers their ids. */
export async function walkServerTabs(target) {
  const list = target.locator('.sidebar [role="tablist"]');
  const ids = await list.locator('[role="tab"]').evaluateAll((all) => all.map((el) => el.dataset.tab));
  for (const id of ids) {
    await list.locator(`[data-tab="${id}"]`).click();
    await list.locator(`[data-tab="${id}"][aria-selected="true"]`).waitFor();
    await target.waitForTimeout(700);
  }
  return ids;
}

/** Signs `account` in on the login card the page shows and waits for the home screen. */
export async function signInHere(target, account) {
  await target.locator(".web-login").waitFor();
  await target.locator('input[autocomplete="username"]').fill(account.name);
  await target.locator('input[type="password"]').fill(account.password);
  await target.locator('.web-login-card button[type="submit"]').click();
  await target.locator('[data-ready="home"]').waitFor();
}

/** Waits for the next success or error notice; returns [kind, text]. */
export async function nextNotice(target, timeout = 15_000) {
  const notice = target.locator('.notice-stack [role="status"]:not(:has(.spin)), .notice-stack [role="alert"]').first();
  await notice.waitFor({ timeout });
  const kind = (await notice.getAttribute("role")) === "alert" ? "error" : "success";
  return [kind, (await notice.innerText()).trim()];
}

export async function dismissNotices(target) {
  const notice = target.locator(".notice-stack .notice:not(.leaving)").first();
  for (let i = 0; i < 4 && (await notice.count()) > 0; i++) await notice.click({ timeout: 1000 }).catch(() => {});
  await target.locator(".notice-stack .notice").first().waitFor({ state: "detached", timeout: 3000 }).catch(() => {});
}
