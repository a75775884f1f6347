// The end-to-end support's port taking, by itself: every port it hands out
// lies outside the kernel's ephemeral range, is free and claimed for this
// process (a claim the C++ tests' tool made is kept), and a port that another
// process takes between the pick and the program's bind is given up for
// another, on the program's own roads: the web panel and a server's start.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { fakeJavaServer, startOnFreePort } from "./support/fake-java.mjs";
import { hostEnv, startHost, webPanelOn } from "./support/host.mjs";
import { claimPort, freePort, leftoverServers, PORT_CLAIMS, testPortRanges, waitFor } from "./support/processes.mjs";
import { buildDir, fakeJava, tool } from "./support/paths.mjs";

const portTool = join(buildDir, "ostrivelkane-test-port");
const ready = [tool, fakeJava, portTool].every((f) => existsSync(f));

/** Another process listening on every address at `port`, until it is killed. */
async function takenBy(port) {
  const other = spawn(process.execPath, ["-e", `require("node:net").createServer().listen(${port}, "0.0.0.0", () => console.log("up"))`],
    { stdio: ["ignore", "pipe", "inherit"] });
  await new Promise((done, fail) => {
    other.stdout.once("data", done);
    other.once("exit", (code) => fail(new Error(`the other listener ended with ${code}`)));
  });
  return other;
}

const portOf = (folder) => Number(/^server-port=(\d+)$/m.exec(readFileSync(join(folder, "server.properties"), "utf8"))[1]);

describe("the end-to-end support's ports", { skip: ready ? false : "needs the built program, fake-java and the port tool", concurrency: false }, () => {
  let tmp, host;
  const others = [];

  before(() => {
    tmp = mkdtempSync(join(tmpdir(), "ov-ports-e2e-"));
    host = startHost(tool, hostEnv(tmp), join(tmp, "host.log"));
  });

  after(async () => {
    for (const other of others) other.kill("SIGKILL");
    await host?.stop();
    if (tmp) for (const group of leftoverServers(tmp)) process.kill(-group, "SIGKILL");
    if (tmp) rmSync(tmp, { recursive: true, force: true });
  });

  test("the ranges leave out the ephemeral ones and the Minecraft defaults", () => {
    for (const [ephemeral, expected] of [
      [[32768, 60999], [[10000, 25499], [25700, 32767], [61000, 65535]]],
      [[49152, 65535], [[10000, 25499], [25700, 49151]]],
      [[1024, 65535], []],
      [[25600, 26000], [[10000, 25499], [26001, 65535]]],
    ]) assert.deepEqual(testPortRanges(ephemeral), expected, ephemeral.join("-"));
  });

  test("no port handed out lies in the kernel's range; each is free, claimed and handed out once", async () => {
    // read here on its own, not through the support's reading
    const [low, high] = readFileSync("/proc/sys/net/ipv4/ip_local_port_range", "utf8").trim().split(/\s+/).map(Number);
    const seen = new Set();
    for (let i = 0; i < 200; i++) {
      const port = await freePort();
      assert.ok(port < low || port > high, `${port} lies in ${low}-${high}`);
      assert.ok(port >= 10000 && (port < 25500 || port >= 25700), `${port}`);
      assert.ok(!seen.has(port), `${port} handed out twice`);
      seen.add(port);
      assert.equal(Number(readFileSync(join(PORT_CLAIMS, String(port)), "utf8")), process.pid);
    }
  });

  test("a port the C++ tests' tool claimed for a live process is not taken until that process ends", async () => {
    const owner = spawn("sleep", ["60"], { stdio: "ignore" });
    try {
      const port = await new Promise((done, fail) => {
        const told = spawn(portTool, [String(owner.pid)], { stdio: ["ignore", "pipe", "inherit"] });
        let out = "";
        told.stdout.on("data", (bytes) => (out += bytes));
        told.once("exit", (code) => (code === 0 ? done(Number(out)) : fail(new Error(`the port tool ended with ${code}`))));
      });
      assert.equal(claimPort(port), false);
      owner.kill("SIGKILL");
      await new Promise((done) => owner.once("exit", done));
      assert.equal(claimPort(port), true);
      rmSync(join(PORT_CLAIMS, String(port)), { force: true });
    } finally {
      owner.kill("SIGKILL");
    }
  });

  test("a claim that cannot be read, as one given back between the look and the read, is taken, not a failure", async () => {
    const port = await freePort();
    const claim = join(PORT_CLAIMS, String(port));
    rmSync(claim);
    mkdirSync(claim);
    try {
      assert.equal(claimPort(port), false);
    } finally {
      rmSync(claim, { recursive: true, force: true });
    }
  });

  // Each road is the support's own, run on a host whose calls let another
  // process take the first port picked, after the pick and before the program
  // binds it: the program refuses it in its own words, and the support goes
  // on to another port.
  const roads = [
    {
      name: "the web panel",
      clash: (port) => `${port} 포트로 웹 화면을 열 수 없어요: Address already in use`,
      run: (caller) => webPanelOn(caller),
      picked: (args) => args.port,
      works: async (port) => {
        assert.equal((await host.call("web_panel_state")).on, true);
        const answer = await fetch(`http://127.0.0.1:${port}/whoami`, { method: "POST" });
        assert.ok(answer.status > 0);
        await host.call("set_web_panel", { on: false, port });
      },
    },
    {
      name: "a server's start",
      // the particle is the one the port takes as it is read: 25562를 (이), 43213을 (삼)
      clash: (port) => `포트 ${port}${"2459".includes(String(port).at(-1)) ? "를" : "을"} 이미 다른 프로그램이나 서버가 사용 중이에요.`,
      server: null,
      async run(caller) {
        this.server = await fakeJavaServer(host, tmp, "moved");
        return startOnFreePort(caller, this.server);
      },
      picked() {
        return portOf(this.server.path);
      },
      async works(port) {
        const id = this.server.id;
        await waitFor("the server running", async () => (await host.call("list_instances")).find((s) => s.id === id)?.status === "running", { timeout: 60_000 });
        assert.equal(portOf(this.server.path), port);
        await host.call("force_stop_instance", { id });
      },
    },
  ];

  for (const road of roads) {
    test(`${road.name}: a port taken between the pick and the bind is given up for another`, async () => {
      const tried = [];
      const refusals = [];
      const caller = {
        async call(command, args) {
          tried.push(road.picked(args));
          if (tried.length === 1) others.push(await takenBy(tried[0]));
          try {
            return await host.call(command, args);
          } catch (error) {
            refusals.push(error.message);
            throw error;
          }
        },
      };
      const port = await road.run(caller);
      assert.equal(tried.length, 2, `tried ${tried.join(", ")}`);
      assert.notEqual(tried[0], tried[1]);
      assert.equal(port, tried[1]);
      assert.equal(refusals.length, 1);
      assert.ok(refusals[0].startsWith(road.clash(tried[0])), refusals[0]);
      await road.works(port);
    });
  }
});
