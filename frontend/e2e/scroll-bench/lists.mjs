// The scrolling bench's server, shared by both roads: one stand-in Paper
// server whose long lists are all long at once.
import { mkdirSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { storedZip } from "../support/files.mjs";
import { buildDir } from "../support/paths.mjs";

export const LISTS = ["bare", "files", "catalog", "logs", "console", "players", "transfers"];
export const CARDS = 1_000;
const ENTRIES = 10_000;
const PLAYERS = 1_000;
const LOG_LINES = 5_000;
const CONSOLE_LINES = 10_000;

/** Modrinth's search answer of CARDS hits, for the loopback Modrinth. */
export const catalogHits = () => Array.from({ length: CARDS }, (_, i) => ({
  project_id: `p${i}`, slug: `p${i}`, title: `Project ${i}`, description: `Card ${i} of the catalog, with a line of text to draw`,
  project_type: "plugin", author: "bench", downloads: 1000 + i, follows: i, date_modified: "2026-12-01T00:00:00Z",
  categories: ["utility", "paper"], versions: ["1.21.1"],
}));

/** The arguments the catalog's first search sends for the bench's server. */
export const CATALOG_SEARCH = { id: "bench", query: "", page: 0, categories: [], environment: "server", versions: ["1.21.1"], loader: "" };

/**
 * Makes the window's page answer the catalog's search with `page` (the
 * program's own answer to the loopback Modrinth, asked of the call tool): the
 * window's program reaches Modrinth itself, which no bench may. Run in the
 * page; every other command still goes to the program.
 */
export function answerCatalog(page) {
  const channel = window.webkit.messageHandlers.ovInvoke;
  const post = Object.getPrototypeOf(channel).postMessage;
  channel.postMessage = function (text) {
    if (JSON.parse(text).cmd === "search_addon_catalog") return Promise.resolve(JSON.stringify({ ok: page }));
    return post.call(this, text);
  };
}

/**
 * The server "bench" in the data folder `data`, its folder under `tmp`: a
 * folder "big" of 10,000 entries, a log of 5,000 lines (the logs tab reads
 * its last 1,500), 1,000 players on the whitelist, a console that keeps
 * 10,000 lines and a stand-in Java that, once started, says it is ready (as
 * Paper does) and then prints as many, and an
 * SSH host registered so that the transfer screen is offered. `tool` runs
 * the app's commands before a road opens it: `tool(commands)`.
 */
export async function prepareServer(tmp, data, tool) {
  const folder = join(tmp, "servers", "bench");
  const big = join(folder, "big");
  mkdirSync(big, { recursive: true });
  mkdirSync(join(folder, "logs"));
  mkdirSync(join(folder, "plugins"));
  mkdirSync(join(tmp, "bin"), { recursive: true });
  for (let i = 0; i < ENTRIES; i++) writeFileSync(join(big, `entry-${String(i).padStart(5, "0")}.txt`), "");
  const log = [];
  for (let i = 0; i < LOG_LINES; i++) {
    const t = `[${String(Math.floor(i / 3600) % 24).padStart(2, "0")}:${String(Math.floor(i / 60) % 60).padStart(2, "0")}:${String(i % 60).padStart(2, "0")}]`;
    if (i % 40 === 5) log.push(`${t} [Server thread/WARN]: Can't keep up! Is the server overloaded? Running ${i % 5000}ms behind`);
    else if (i % 40 === 17) log.push(`${t} [Server thread/ERROR]: Could not pass event PlayerMoveEvent to Plugin${i % 4}`, "java.lang.NullPointerException: value is null",
      "\tat com.example.plugin.Listener.onMove(Listener.java:42) ~[plugin.jar:?]");
    else log.push(`${t} [Server thread/INFO]: Preparing spawn area: ${i % 100}% (line ${i})`);
  }
  writeFileSync(join(folder, "logs", "latest.log"), `${log.join("\n")}\n`);
  const players = Array.from({ length: PLAYERS }, (_, i) => ({
    uuid: `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`, name: `Player${String(i).padStart(4, "0")}`,
  }));
  writeFileSync(join(folder, "whitelist.json"), JSON.stringify(players));
  writeFileSync(join(folder, "server.jar"), storedZip({ "META-INF/MANIFEST.MF": "Manifest-Version: 1.0\r\nMain-Class: io.papermc.paperclip.Main\r\n\r\n", "version.json": "{\"id\": \"1.21.1\"}" }));
  writeFileSync(join(folder, "server.properties"), "server-port=0\n");
  // ready first: a server still starting blinks its status dot, and the window's
  // software painting repaints all from that dot down to the list on every frame
  writeFileSync(join(folder, "fake-scenario.txt"), `done\nflood ${CONSOLE_LINES}\nsleep 600000\n`);
  symlinkSync(join(buildDir, "fake-java"), join(tmp, "bin", "java"));
  const store = join(data, "com.ostrivelkane.desktop");
  mkdirSync(store, { recursive: true });
  writeFileSync(join(store, "settings.json"), JSON.stringify({ consoleLineLimit: CONSOLE_LINES }));
  writeFileSync(join(store, "instances.json"), JSON.stringify([{
    id: "bench", name: "Bench", path: folder, core: "Paper", version: "1.21.1", serverJar: join(folder, "server.jar"),
    javaPath: join(tmp, "bin", "java"), maxMemoryMib: 1024, jvmArgs: "", port: 25565, createdAt: 1,
  }]));
  const host = { id: "h", name: "bench", address: "127.0.0.1", port: 1, username: "bench", auth: "key", keyPath: join(tmp, "no-key"), fingerprint: "SHA256:bench", root: "" };
  const [saved] = await tool([{ cmd: "save_ssh_host", args: { host, secret: null } }]);
  if (!saved || saved.err) throw new Error(`the bench's SSH host: ${saved?.err}`);
  return { id: "bench", folder, big };
}

/** One road's figures as the lines bench/list_scrolling.sh reads. */
export function report(road, name, f) {
  console.log(`${road}, ${name} (${f.rows}), ${f.frames} frames: 95th percentile gap ${f.p95.toFixed(1)} ms, longest ${f.longest.toFixed(1)} ms; `
    + `the frames' own work: 95th percentile ${f.costP95.toFixed(1)} ms, longest ${f.costLongest.toFixed(1)} ms; `
    + `on average a frame's scroll handlers ${f.handlers.toFixed(1)} ms, layout ${f.layout.toFixed(1)} ms, painting and the rest ${f.painting.toFixed(1)} ms`);
  console.log(`figure road=${road} list=${name} p95=${f.p95.toFixed(1)} longest=${f.longest.toFixed(1)} cost_p95=${f.costP95.toFixed(1)} cost_longest=${f.costLongest.toFixed(1)}`);
}
