// What the files-tab benches share: the server folder, the peer, and what
// runs inside the page on either road.
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { storedZip } from "../support/files.mjs";

export const ENTRIES = 10_000;
/** The bench's last entry in name order, as the tab's rows name it. */
export const LAST_ENTRY = `big/entry-${String(ENTRIES - 1).padStart(5, "0")}.txt`;

/** A Paper server folder under `tmp`, to be imported: its folder. */
export function paperFolder(tmp) {
  const paper = join(tmp, "paper");
  mkdirSync(join(paper, "plugins"), { recursive: true });
  writeFileSync(join(paper, "server.jar"), storedZip({ "META-INF/MANIFEST.MF": "Manifest-Version: 1.0\r\nMain-Class: io.papermc.paperclip.Main\r\n\r\n", "version.json": "{\"id\": \"1.21.1\"}" }));
  return paper;
}

/**
 * The folder "big" of ENTRIES empty files in the server folder, and the
 * peer's best of five over it: `ls -1 | sort` into a file, whose lines are
 * counted, so that it must produce its whole output.
 */
export function bigFolderAndPeer(paper, tmp) {
  const big = join(paper, "big");
  mkdirSync(big);
  for (let i = 0; i < ENTRIES; i++) writeFileSync(join(big, `entry-${String(i).padStart(5, "0")}.txt`), "");
  // timed by the benches' shell clock: timing it from here would add node's own start of a process
  const common = join(import.meta.dirname, "..", "..", "..", "bench", "common.bash");
  const lsMs = Number(execFileSync("bash", ["-c", '. "$0"; best_ms 5 "$1" sh -c \'ls -1 "$0" | sort\' "$2"', common, join(tmp, "ls-sort.out"), big], { encoding: "utf8" }));
  const lsLines = readFileSync(join(tmp, "ls-sort.out"), "utf8").split("\n").filter(Boolean).length;
  return { lsMs, lsLines };
}

/**
 * Opens the folder, presses "더 보기" as soon as it can be pressed until the
 * whole folder is in, then sorts by name downwards: the time until the last
 * entry comes first, and the folder's count as the tab shows it. Pressed in
 * the page, at the change of the page that allows it, so that neither the
 * driver's round trips nor a polling delay of its own count as the page's time.
 */
export function loadAllAndSort(last) {
  return new Promise((done, fail) => {
    const t0 = performance.now();
    let sorted = false;
    let finished = false;
    const end = (settle) => {
      finished = true;
      watch.disconnect();
      clearTimeout(limit);
      settle();
    };
    const step = () => {
      if (finished) return;
      const list = document.querySelector(".file-list");
      const first = list?.querySelector(".file-row")?.getAttribute("data-path") ?? "";
      if (sorted && first === last) {
        const took = Math.round(performance.now() - t0);
        return end(() => done({ took, shown: document.querySelector(".path-bar .total")?.textContent ?? "" }));
      }
      const sort = document.querySelector(".file-header .sort-name");
      if (!sorted && first.startsWith("big/")) {
        const more = list.querySelector(".more");
        if (sort && !sort.disabled && !more) {
          sort.click();
          sorted = true;
        } else if (more && !more.disabled) more.click();
      }
    };
    const watch = new MutationObserver(step);
    watch.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    const limit = setTimeout(() => end(() => fail(new Error("the folder never came in whole"))), 120_000);
    document.querySelector('.file-row[data-path="big"] .file-open').click();
    step();
  });
}

/**
 * The road's own share of the figure, run in the page: the same pages asked
 * one after another without the tab, each reply read whole, and as many
 * calls that do no work (what a call costs the road alone); the fastest of
 * three runs of each. `road` is "web" (fetch, with the page's session) or
 * "window" (the program's bridge).
 */
export async function bareCalls([road, id, pages]) {
  const headers = { "Content-Type": "application/json", "X-QD-Session": sessionStorage.getItem("qd-session") ?? "" };
  const post = (path, body) => fetch(path, { method: "POST", headers, body });
  const ask = road === "web"
    ? async (command, args) => (await (await post(`/api/${command}`, JSON.stringify(args))).json()).value
    : (command, args) => window.ovBridge.invoke(command, args);
  const empty = road === "web" ? async () => (await post("/whoami")).text() : () => window.ovBridge.invoke("get_app_settings", {});
  const fastest = async (one) => {
    let best = Infinity;
    for (let run = 0; run < 3; run++) {
      const t0 = performance.now();
      for (let i = 0; i < pages; i++) await one(i);
      best = Math.min(best, performance.now() - t0);
    }
    return best;
  };
  let rows = 0;
  const pagesMs = await fastest(async (i) => {
    rows += (await ask("browse_server_files", { id, path: "big", offset: i * 500 || null, limit: null })).entries.length;
  });
  const emptyMs = await fastest(empty);
  return { pagesMs, emptyMs, rows: rows / 3 };
}

/**
 * Notes in the page when each listing call leaves for the program and when
 * its reply comes back, at the window's own channel (under the page's bridge,
 * which is frozen): the bench can then tell the bridge's time while the tab
 * works from the page's own time between a reply and the next call.
 */
export function watchCalls() {
  const channel = window.webkit.messageHandlers.ovInvoke;
  const post = window.__benchPost ??= channel.postMessage;
  window.__benchCalls = [];
  channel.postMessage = function (message) {
    const sent = performance.now();
    const reply = post.call(this, message);
    if (JSON.parse(message).cmd === "browse_server_files") {
      Promise.resolve(reply).then(() => window.__benchCalls.push([sent, performance.now()]), () => {});
    }
    return reply;
  };
}

/** What watchCalls saw: the listing calls' round trips and the gaps between them, ms. */
export function callSplit() {
  const calls = window.__benchCalls ?? [];
  let trips = 0;
  let gaps = 0;
  calls.forEach(([sent, back], i) => {
    trips += back - sent;
    if (i > 0) gaps += sent - calls[i - 1][1];
  });
  return { calls: calls.length, trips, gaps };
}
