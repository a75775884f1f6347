// Starting and ending the programs the end-to-end test runs: a private Xvfb
// whose frame buffer is a file, the application, and its command tool.
import { spawn, execFile } from "node:child_process";
import { randomInt } from "node:crypto";
import { createWriteStream, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, unlinkSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

// Ports for the programs a test starts. Every outgoing connection on this
// machine takes its own local port from the kernel's ephemeral range (and so
// does a port-0 listener), so a port picked there can be gone before the
// program binds it. These come from outside that range, at random, each
// checked by a bind and claimed in a folder every test process of the machine
// shares (the C++ tests claim the same way): two live tests never get one port.
export const PORT_CLAIMS = "/tmp/ostrivelkane-test-ports";
const claimed = new Set();
process.once("exit", () => {
  for (const port of claimed) {
    const path = join(PORT_CLAIMS, String(port));
    try {
      if (Number(readFileSync(path, "utf8")) === process.pid) unlinkSync(path);
    } catch {
      // gone already
    }
  }
});

/** The kernel's ephemeral range, as /proc/sys/net/ipv4/ip_local_port_range names it. */
export function ephemeralRange() {
  try {
    const [low, high] = readFileSync("/proc/sys/net/ipv4/ip_local_port_range", "utf8").trim().split(/\s+/).map(Number);
    if (low > 0 && low <= high) return [low, high];
  } catch {
    // the kernel's default below
  }
  return [32768, 60999];
}

/** 10000-65535 outside the ephemeral range and 25500-25699, where Minecraft servers and this app listen by default. */
export function testPortRanges([low, high] = ephemeralRange()) {
  const out = [];
  for (const [from, to] of [[10000, 25499], [25700, 65535]]) {
    if (high < from || low > to) out.push([from, to]);
    else {
      if (low > from) out.push([from, low - 1]);
      if (high < to) out.push([high + 1, to]);
    }
  }
  return out;
}

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch (error) {
    return error.code === "EPERM";
  }
};

/** Claims `port` for this process unless a live process holds it; whether it did. */
export function claimPort(port) {
  mkdirSync(PORT_CLAIMS, { recursive: true, mode: 0o1777 });
  const path = join(PORT_CLAIMS, String(port));
  for (let attempt = 0; attempt < 2; attempt++) {
    try {
      writeFileSync(path, `${process.pid}\n`, { flag: "wx", mode: 0o666 });
      return true;
    } catch (error) {
      if (error.code !== "EEXIST") return false;
    }
    let pid;
    try {
      pid = Number.parseInt(readFileSync(path, "utf8"), 10);
    } catch {
      // given back or changed since: someone else's turn at it
      return false;
    }
    // a claim being written has no pid yet: taken
    if (!(pid > 0) || alive(pid)) return false;
    rmSync(path, { force: true });
  }
  return false;
}

function bindsAt(port) {
  return new Promise((resolve) => {
    const server = createServer();
    server.once("error", () => resolve(false));
    // taken on any address is taken
    server.listen(port, "0.0.0.0", () => server.close(() => resolve(true)));
  });
}

/** A port nothing listens on now, claimed for this process until it ends. */
export async function freePort() {
  const ranges = testPortRanges();
  const count = ranges.reduce((sum, [from, to]) => sum + to - from + 1, 0);
  if (count === 0) throw new Error("the kernel's ephemeral range leaves no port for tests");
  for (let attempt = 0; attempt < 1000; attempt++) {
    let at = randomInt(count), port = 0;
    for (const [from, to] of ranges) {
      if (at <= to - from) {
        port = from + at;
        break;
      }
      at -= to - from + 1;
    }
    if (claimed.has(port) || !claimPort(port)) continue;
    if (!(await bindsAt(port))) {
      rmSync(join(PORT_CLAIMS, String(port)), { force: true });
      continue;
    }
    claimed.add(port);
    return port;
  }
  throw new Error("no free port outside the ephemeral range");
}

/** Whether a failure is a program's report that its port is taken. */
export const portClash = (error) =>
  /Address already in use|EADDRINUSE|이미 다른 프로그램이나 서버가 사용 중이에요|Unable to listen for HTTP server/.test(String(error?.message ?? error));

/**
 * `use(port)` on a free port; when it fails because something took the port
 * before the program bound it, again on another. Resolves with the port used
 * and what `use` gave.
 */
export async function onFreePort(use, tries = 6) {
  for (let attempt = 1; ; attempt++) {
    const port = await freePort();
    try {
      return { port, value: await use(port) };
    } catch (error) {
      if (attempt >= tries || !portClash(error)) throw error;
    }
  }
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

/**
 * Xvfb on a free display, drawing into `fbdir`/Xvfb_screen0. It is kept as it
 * is when its last client leaves: a program started again on it would else
 * meet a server starting over, which turns it away.
 */
export async function startXvfb(fbdir) {
  const args = ["-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset", "-br", "-fbdir", fbdir];
  const xvfb = spawn("Xvfb", args, {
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

// The processes whose parent is `pid`, and the first of them by its command
// name (cut at 15 bytes by the kernel: WebKitWebProces).
const statFields = (text) => text.replace(/^.*\) /s, "").split(" ");
export const childrenOf = (pid) => {
  const found = [];
  for (const p of readdirSync("/proc").filter((n) => /^\d+$/.test(n))) {
    try {
      if (Number(statFields(readFileSync(`/proc/${p}/stat`, "utf8"))[1]) === pid) found.push(Number(p));
    } catch {
      // gone meanwhile
    }
  }
  return found;
};
export const nameOf = (pid) => readFileSync(`/proc/${pid}/comm`, "utf8").trim();
export const below = (pid, name) => childrenOf(pid).find((c) => {
  try {
    return name.startsWith(nameOf(c));
  } catch {
    return false;
  }
});

// [ms on a core, ms waiting for one] of a process's main thread so far
export const coreTimes = (pid) => {
  const [ran, waited] = readFileSync(`/proc/${pid}/schedstat`, "utf8").split(" ").map(Number);
  return [ran / 1e6, waited / 1e6];
};
