// The fake server in place of a real one: a jar the app takes for a server
// core, and a Java that is the fake program the build makes.
import { mkdirSync, readFileSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { storedZip } from "./files.mjs";
import { fakeJava } from "./paths.mjs";
import { freePort, leftoverServers, onFreePort } from "./processes.mjs";

/** Writes `<name>.jar`, a server core to the app, into `tmp`; its path. */
export function serverJar(tmp, name) {
  const jar = join(tmp, `${name}.jar`);
  writeFileSync(jar, storedZip({ "META-INF/MANIFEST.MF": "Manifest-Version: 1.0\r\nMain-Class: E2eServer\r\n\r\n" }));
  return jar;
}

/** A Java executable named java, as the launch settings take it, that is the fake; its path. */
export function fakeJdk(tmp) {
  const jdk = join(tmp, "fake-jdk", "bin");
  mkdirSync(jdk, { recursive: true });
  symlinkSync(fakeJava, join(jdk, "java"));
  return join(jdk, "java");
}

/** `update_launch_settings`' arguments that run the server `id` on `javaPath` with 1 GiB. */
export function fakeLaunch(id, javaPath) {
  return { input: { id, maxMemoryMib: 1024, minMemoryMib: 1024, jvmArgs: "", javaPath } };
}

/**
 * A new server made from a jar in `tmp` through `host.call`, on a port of its
 * own (other e2e files start servers at the same time), whose Java is the fake.
 */
export async function fakeJavaServer(host, tmp, name) {
  const made = await host.call("create_instance_from_jar", { jarPath: serverJar(tmp, name) });
  writeFileSync(join(made.path, "server.properties"), `server-port=${await freePort()}\n`);
  await host.call("update_launch_settings", fakeLaunch(made.id, fakeJdk(tmp)));
  return made;
}

/**
 * Starts the server `made` through `host.call` on a free port of its
 * server.properties: a start refused because another program took the port
 * meanwhile moves the server to another. Resolves with the port.
 */
export async function startOnFreePort(host, made) {
  const file = join(made.path, "server.properties");
  const { port } = await onFreePort(async (port) => {
    const kept = readFileSync(file, "utf8").split("\n").filter((line) => line && !line.startsWith("server-port="));
    writeFileSync(file, [...kept, `server-port=${port}`, ""].join("\n"));
    return host.call("start_instance", { id: made.id });
  });
  return port;
}

/**
 * `count` servers s1, s2, ... in `tmp`/servers, run by the fake as `java`,
 * each on a port of its own and with the scenario lines `scenario(i)`, stored
 * as the server list of a program whose data home is `tmp`/data; their records.
 */
export async function storedFakeServers(tmp, count, scenario) {
  const java = fakeJdk(tmp);
  const list = [];
  for (let i = 1; i <= count; i++) {
    const folder = join(tmp, "servers", `s${i}`);
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, "server.jar"), "stand-in");
    const port = await freePort();
    writeFileSync(join(folder, "server.properties"), `server-port=${port}\n`);
    writeFileSync(join(folder, "fake-scenario.txt"), `${scenario(i).join("\n")}\n`);
    list.push({ id: `s${i}`, name: `s${i}`, path: folder, core: "Paper", version: "1.21.1", serverJar: join(folder, "server.jar"),
      javaPath: java, maxMemoryMib: 1024, jvmArgs: "", port, createdAt: 0 });
  }
  const store = join(tmp, "data", "com.ostrivelkane.desktop");
  mkdirSync(store, { recursive: true });
  writeFileSync(join(store, "instances.json"), JSON.stringify(list));
  return list;
}

/** Ends the fake servers still running below `tmp`, whatever the test left. */
export function endFakeServers(tmp) {
  for (const group of leftoverServers(tmp)) {
    try {
      process.kill(-group, "SIGKILL");
    } catch {
      // ended meanwhile
    }
  }
}
