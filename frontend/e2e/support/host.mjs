// The command tool kept running as the host of the web panel: the same
// program core as the window, without a display, fed one JSON line a call.
// With `parallel`, each call carries an id, so it runs beside the others as
// the window's calls do (a cancel reaches a transfer still running) and its
// reply finds it; without, calls run one after another, answered in order.
import { spawn } from "node:child_process";
import { createWriteStream, mkdirSync } from "node:fs";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { onFreePort } from "./processes.mjs";

/**
 * `onEvent(name, payload, size)` hears the events the program sends between replies (`size`: their line's length).
 * `under`: a command line the program runs under, as `prlimit` and its options.
 */
export function startHost(tool, env, log, onEvent = () => {}, { parallel = false, under = [] } = {}) {
  const [program, ...args] = [...under, tool];
  const child = spawn(program, args, { env, detached: true, stdio: ["pipe", "pipe", "pipe"] });
  const out = createWriteStream(log);
  child.stderr.pipe(out);
  const waiting = new Map();
  const inOrder = [];
  let next = 0;
  createInterface({ input: child.stdout }).on("line", (line) => {
    out.write(`${line}\n`);
    if (!line.startsWith("{")) return;
    const reply = JSON.parse(line);
    if ("id" in reply) {
      waiting.get(reply.id)?.(reply);
      waiting.delete(reply.id);
    } else if ("ok" in reply || "err" in reply) inOrder.shift()?.(reply);
    else if ("event" in reply) onEvent(reply.event, reply.payload, line.length);
  });
  const exited = new Promise((done) => child.once("exit", done));
  return {
    /** One command; resolves with its value, rejects with its error text. */
    call(cmd, args = {}) {
      return new Promise((resolve, reject) => {
        const settle = (reply) => ("err" in reply ? reject(new Error(reply.err)) : resolve(reply.ok));
        if (!parallel) {
          inOrder.push(settle);
          child.stdin.write(`${JSON.stringify({ cmd, args })}\n`);
          return;
        }
        const id = ++next;
        waiting.set(id, settle);
        child.stdin.write(`${JSON.stringify({ id, cmd, args })}\n`);
      });
    },
    async stop() {
      child.stdin.end();
      const timer = setTimeout(() => {
        try {
          process.kill(-child.pid, "SIGKILL");
        } catch {
          // already gone
        }
      }, 15_000);
      await exited;
      clearTimeout(timer);
    },
  };
}

/** Turns the host's web panel on at a free port (another when the first is taken meanwhile); resolves with the port. */
export async function webPanelOn(host) {
  return (await onFreePort((port) => host.call("set_web_panel", { on: true, port }))).port;
}

/**
 * The environment of a host whose home and data folders lie in `tmp`, with `extra` on top.
 * Its agents' MCP endpoint, the command tool's and a test build's window's alike,
 * takes any free port: the program's fixed one may be held by another copy of
 * the app, or by whichever test (or other tree's test) opened an agent first.
 */
export function hostEnv(tmp, extra = {}) {
  const home = join(tmp, "home");
  mkdirSync(home, { recursive: true });
  return {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(tmp, "data"),
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_CACHE_HOME: join(home, ".cache"),
    OSTRIVELKANE_CALL_MCP_PORT: "0",
    OSTRIVELKANE_MCP_PORT: "0",
    ...extra,
  };
}

