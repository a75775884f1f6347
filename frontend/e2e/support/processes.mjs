// Starting and ending the programs the end-to-end test runs: a private Xvfb
// whose frame buffer is a file, the application, and its command tool.
import { spawn, execFile } from "node:child_process";
import { createWriteStream, existsSync, readdirSync, readFileSync } from "node:fs";
import { createServer } from "node:net";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Below the kernel's ephemeral range (28000-32699, the C++ tests' closed ports
// too): no connection's own port or port-0 listener takes one meanwhile.
const CLOSED_LOWEST = 28000, CLOSED_COUNT = 4700;
let closedTurn = process.pid * 7919;

function bindsAt(port) {
  return new Promise((resolve) => {
    const server = createServer();
    server.once("error", () => resolve(false));
    server.listen(port, "127.0.0.1", () => server.close(() => resolve(true)));
  });
}

/** A port nothing listens on at 127.0.0.1, for a service that must be out of reach. */
export async function closedPort() {
  for (let attempt = 0; attempt < 1000; attempt++) {
    const port = CLOSED_LOWEST + (closedTurn % CLOSED_COUNT);
    closedTurn += 97;
    if (await bindsAt(port)) return port;
  }
  throw new Error("no closed port below the ephemeral range");
}

export async function waitFor(what, check, { timeout = 15_000, every = 100 } = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}${last ? `: ${last.message ?? last}` : ""}`);
    await sleep(every);
  }
}

/** Xvfb on a free display, drawing into `fbdir`/Xvfb_screen0. */
export async function startXvfb(fbdir) {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-br", "-fbdir", fbdir], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  const display = await new Promise((resolve, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error("Xvfb did not start")), 20_000);
    xvfb.once("exit", (code) => reject(new Error(`Xvfb ended with ${code}`)));
    xvfb.stdio[3].on("data", (bytes) => {
      text += bytes.toString();
      if (text.includes("\n")) {
        clearTimeout(timer);
        resolve(`:${text.trim()}`);
      }
    });
  });
  return {
    display,
    frameFile: join(fbdir, "Xvfb_screen0"),
    stop: () => stopProcess(xvfb, false),
  };
}

/** Starts a program in its own process group, its output into a log file. */
export function startProgram(file, args, { env, log }) {
  const out = createWriteStream(log);
  const child = spawn(file, args, { env, detached: true, stdio: ["ignore", "pipe", "pipe"] });
  child.stdout.pipe(out);
  child.stderr.pipe(out);
  return { child, stop: () => stopProcess(child, true) };
}

function exited(child, ms) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve(true);
  return Promise.race([new Promise((done) => child.once("exit", () => done(true))), sleep(ms).then(() => false)]);
}

async function stopProcess(child, group) {
  const signal = (name) => {
    try {
      process.kill(group ? -child.pid : child.pid, name);
    } catch {
      // already gone
    }
  };
  if (await exited(child, 0)) return;
  signal("SIGTERM");
  if (await exited(child, 10_000)) return;
  signal("SIGKILL");
  await exited(child, 5_000);
}

/** Runs the command tool with JSON lines; resolves with the parsed reply lines. */
export function callTool(tool, lines, env) {
  return new Promise((resolve, reject) => {
    const child = execFile(tool, [], { env, timeout: 30_000 }, (error, stdout, stderr) => {
      if (error) return reject(new Error(`${tool} failed: ${error.message}\n${stderr}`));
      const replies = stdout
        .split("\n")
        .filter((l) => l.startsWith("{"))
        .map((l) => JSON.parse(l))
        .filter((r) => "ok" in r || "err" in r);
      resolve(replies);
    });
    child.stdin.end(lines.map((l) => JSON.stringify(l)).join("\n") + "\n");
  });
}

/** Process groups of fake servers still alive under a folder (their pid files). */
export function leftoverServers(root) {
  const groups = [];
  const walk = (dir, depth) => {
    if (depth > 6 || !existsSync(dir)) return;
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) walk(path, depth + 1);
      else if (entry.name === "fake-java-pid.txt") {
        const [, pgid] = readFileSync(path, "utf8").trim().split(/\s+/).map(Number);
        try {
          process.kill(-pgid, 0);
          groups.push(pgid);
        } catch {
          // ended
        }
      }
    }
  };
  walk(root, 0);
  return groups;
}

export function xwininfo(display, name) {
  return new Promise((resolve, reject) => {
    execFile("xwininfo", ["-display", display, "-name", name], (error, stdout) => {
      if (error) return reject(error);
      const number = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(stdout)?.[1]);
      resolve({
        x: number("Absolute upper-left X"),
        y: number("Absolute upper-left Y"),
        width: number("Width"),
        height: number("Height"),
      });
    });
  });
}
