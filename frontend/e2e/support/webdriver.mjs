// The program's own window driven by WebKitWebDriver over the W3C WebDriver
// protocol: the driver on a free port, one session on it, and the few
// commands the end-to-end tests and benches send.
import { spawn } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { buildDir } from "./paths.mjs";
import { onFreePort, startXvfb, waitFor } from "./processes.mjs";

export const program = join(buildDir, "ostrivelkane");
export const driverPath = "/usr/bin/WebKitWebDriver";

/** One WebDriver session on WebKitWebDriver's HTTP port. */
export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  static async create(base, capabilities, timeout = 60_000) {
    const value = await send(base, "POST", "/session", { capabilities: { alwaysMatch: capabilities } }, timeout);
    return new Session(base, value.sessionId);
  }

  call(method, path, body) {
    return send(this.base, method, `/session/${this.id}${path}`, body);
  }

  /** A function body run in the page with `args`; its return value. */
  run(script, ...args) {
    return this.call("POST", "/execute/sync", { script, args });
  }

  /** A function body whose last argument is the callback that answers. */
  runAsync(script, ...args) {
    return this.call("POST", "/execute/async", { script, args });
  }

  /** A command through the page's own bridge: `{ ok: value }` or `{ err: text }`. */
  invoke(command, args = {}) {
    return this.runAsync(`const done = arguments[arguments.length - 1];
      window.ovBridge.invoke(arguments[0], arguments[1]).then((v) => done({ ok: v }), (e) => done({ err: String(e) }));`, command, args);
  }

  async find(xpath, { timeout = 20_000 } = {}) {
    const found = await waitFor(`an element at ${xpath}`, async () => {
      const list = await this.call("POST", "/elements", { using: "xpath", value: xpath });
      return list[0];
    }, { timeout });
    return Object.values(found)[0];
  }

  /** Clicks the element; found again when the page drew it anew in between. */
  async click(xpath) {
    for (let attempt = 0; ; attempt++) {
      const element = await this.find(xpath);
      try {
        return await this.call("POST", `/element/${element}/click`, {});
      } catch (error) {
        if (attempt >= 4 || !/stale element/.test(error.message)) throw error;
      }
    }
  }

  /** Types into the element (WebDriver's codes for keys such as ENTER). */
  async type(xpath, text) {
    const element = await this.find(xpath);
    await this.call("POST", `/element/${element}/value`, { text });
  }

  async waitFor(selector, what = selector) {
    await waitFor(what, () => this.run("return !!document.querySelector(arguments[0]);", selector), { timeout: 30_000 });
  }

  /** Presses keys one after another (WebDriver's codes for keys such as ESCAPE) on the focused element. */
  press(...keys) {
    const actions = keys.flatMap((key) => [{ type: "keyDown", value: key }, { type: "keyUp", value: key }]);
    return this.call("POST", "/actions", { actions: [{ type: "key", id: "keys", actions }] });
  }

  /**
   * The view's picture. WebKit takes it at the view's next presentation,
   * which an idle page may not make for many seconds: a pixel at the corner
   * changes by one hundredth of its alpha on every frame until it is taken.
   */
  async screenshot() {
    await this.run(`const tick = document.createElement("div");
      tick.id = "rw-tick";
      tick.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;z-index:2147483647;pointer-events:none";
      document.body.append(tick);
      let frame = 0;
      const step = () => {
        if (!tick.isConnected) return;
        tick.style.background = frame++ % 2 ? "rgba(0,0,0,0.01)" : "rgba(0,0,0,0.02)";
        requestAnimationFrame(step);
      };
      step();`);
    try {
      return Buffer.from(await this.call("GET", "/screenshot"), "base64");
    } finally {
      await this.run('document.getElementById("rw-tick")?.remove();');
    }
  }

  close() {
    return send(this.base, "DELETE", `/session/${this.id}`).catch(() => {});
  }
}

async function send(base, method, path, body, timeout = 60_000) {
  const reply = await fetch(`${base}${path}`, {
    method,
    signal: AbortSignal.timeout(timeout),
    headers: body === undefined ? {} : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const { value } = await reply.json();
  if (value && typeof value === "object" && "error" in value) throw new Error(`${value.error}: ${value.message}`);
  return value;
}

export const ESCAPE = "\uE00C";
export const ENTER = "\uE007";

/** A button (or tab) by its visible text or its aria-label; `partly`: the text holds the name. */
export const button = (name, within = "", partly = false) => {
  const text = partly ? `contains(normalize-space(.),'${name}')` : `normalize-space(.)='${name}'`;
  return `${within}//*[(self::button or @role='tab' or @role='radio') and (${text} or @aria-label='${name}' or .//*[contains(@class,'label') and normalize-space(.)='${name}'])]`;
};

export function startDriver(env, port, log) {
  const child = spawn(driverPath, [`--port=${port}`], { env, detached: true, stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  const keep = (bytes) => {
    output += bytes;
    writeFileSync(log, output);
  };
  child.stdout.on("data", keep);
  child.stderr.on("data", keep);
  const base = `http://127.0.0.1:${port}`;
  return {
    base,
    child,
    output: () => output,
    async started() {
      const state = await waitFor("WebKitWebDriver", async () =>
        child.exitCode !== null || child.signalCode !== null ? "ended" : (await fetch(`${base}/status`)).ok && "up");
      if (state === "ended") throw new Error(`WebKitWebDriver ended: ${output}`);
    },
    stop() {
      try {
        process.kill(-child.pid, "SIGTERM");
      } catch {
        // already gone
      }
    },
  };
}

/** A driver answering on a free port: one that another program's listener beat to it starts again on another. */
export async function startedDriver(env, log) {
  const { value } = await onFreePort(async (port) => {
    const driver = startDriver(env, port, log);
    try {
      await driver.started();
      return driver;
    } catch (error) {
      driver.stop();
      throw error;
    }
  });
  return value;
}

/**
 * The test build's window under `display`, driven: the driver starts the
 * program with `env` and the variable that lets a test build be driven.
 */
export async function openWindow(env, display, log) {
  const driver = await startedDriver({ ...env, DISPLAY: display, OSTRIVELKANE_WEBDRIVER: "1" }, log);
  try {
    const session = await Session.create(driver.base, { "webkitgtk:browserOptions": { binary: program, args: [] } });
    return { driver, session };
  } catch (error) {
    driver.stop();
    throw error;
  }
}

/** The window `size` big at its home screen, under an Xvfb of its own drawing into `tmp`/fb. */
export async function openHomeWindow(tmp, env, size) {
  const opened = {};
  try {
    mkdirSync(join(tmp, "fb"), { recursive: true });
    opened.xvfb = await startXvfb(join(tmp, "fb"));
    Object.assign(opened, await openWindow(env, opened.xvfb.display, join(tmp, "driver.log")));
    await opened.session.call("POST", "/window/rect", size).catch(() => {});
    await opened.session.waitFor('[data-ready="home"]', "the home screen");
    return opened;
  } catch (error) {
    await closeWindow(opened);
    throw error;
  }
}

/** Ends what openWindow and startXvfb began, whichever of them did begin. */
export async function closeWindow({ session, driver, xvfb }) {
  await session?.close();
  driver?.stop();
  await xvfb?.stop();
}
