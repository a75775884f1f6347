// The files tab in the program's own window (its bridge, WebKit) over a
// folder of 10,000 entries, all pages loaded and sorted in the page, beside
// `ls -1 | sort` of the same folder in the same run (run by
// bench/content_screens.sh, which also measures the web panel's road).
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { hostEnv } from "../support/host.mjs";
import { tool } from "../support/paths.mjs";
import { callTool, startXvfb } from "../support/processes.mjs";
import { closeWindow, openWindow } from "../support/webdriver.mjs";
import { bareCalls, bigFolderAndPeer, callSplit, ENTRIES, LAST_ENTRY, loadAllAndSort, paperFolder, watchCalls } from "./files-tab.mjs";

const tmp = mkdtempSync(join(tmpdir(), "ov-files-window-bench-"));
mkdirSync(join(tmp, "fb"));
const env = hostEnv(tmp, { NO_AT_BRIDGE: "1" });
delete env.DISPLAY;
let xvfb;
let driver;
let session;
try {
  const paper = paperFolder(tmp);
  const [imported] = await callTool(tool, [{ cmd: "import_instance", args: { folder: paper, copy: false } }], env);
  if (!imported?.ok) throw new Error(`the bench's server: ${imported?.err}`);
  const { lsMs, lsLines } = bigFolderAndPeer(paper, tmp);

  xvfb = await startXvfb(join(tmp, "fb"));
  ({ driver, session } = await openWindow(env, xvfb.display, join(tmp, "driver.log")));
  await session.call("POST", "/window/rect", { width: 1440, height: 900 }).catch(() => {});
  await session.waitFor('[data-ready="home"]', "the home screen");
  await session.click("//*[contains(@class,'rail-tile')]");
  // a cold pass, then the fastest of three, as the bare round trips below are the fastest of three
  const figures = [];
  for (let pass = 0; pass < 4; pass++) {
    // opening the tab again starts at the server folder in name order
    await session.click("//*[@role='tab' and @data-tab='players']");
    await session.click("//*[@role='tab' and @data-tab='files']");
    await session.waitFor('.file-row[data-path="big"] .file-open', "the folder's row");
    await session.run(`(${watchCalls})();`);
    const run = await session.runAsync(`const done = arguments[arguments.length - 1];
      (${loadAllAndSort})(arguments[0]).then(done, (error) => done({ error: String(error) }));`, LAST_ENTRY);
    if (run.error) throw new Error(run.error);
    figures.push({ ...run, split: await session.run(`return (${callSplit})();`) });
  }
  const best = figures.slice(1).reduce((a, b) => (b.took < a.took ? b : a));
  const loadedMs = best.took;
  // the road's own share: the same pages asked through the bridge without the tab
  const bare = await session.runAsync(`const done = arguments[arguments.length - 1];
    (${bareCalls})(arguments[0]).then(done, (error) => done({ error: String(error) }));`, ["window", imported.ok.id, Math.ceil(ENTRIES / 500)]);
  if (bare.error) throw new Error(bare.error);
  console.log(`files tab in the program's window, a folder of ${ENTRIES.toLocaleString("en")} entries: all ${Math.ceil(ENTRIES / 500)} pages loaded and sorted in the page in ${loadedMs} ms (the fastest of ${figures.slice(1).map((f) => f.took).join(", ")} ms after a first pass of ${figures[0].took} ms), the tab counting "${best.shown}"; ls -1 | sort of the same folder into a file: ${lsLines} lines in ${lsMs.toFixed(1)} ms; ratio ${(loadedMs / lsMs).toFixed(1)}x`);
  console.log(`figure files_tab_ms=${loadedMs} bare_pages_ms=${bare.pagesMs.toFixed(1)}`);
  console.log(`of which the bridge's round trips: the same ${Math.ceil(ENTRIES / 500)} pages asked without the tab (${bare.rows} rows read) in ${bare.pagesMs.toFixed(1)} ms (${(bare.pagesMs / lsMs).toFixed(1)}x ls -1 | sort), and as many calls that read only the settings in ${bare.emptyMs.toFixed(1)} ms; the tab's own work in WebKit is the rest, ${(loadedMs - bare.pagesMs).toFixed(0)} ms`);
  const { calls, trips, gaps } = best.split;
  console.log(`while the tab works: its ${calls} listing calls took ${trips.toFixed(0)} ms from leaving the page to their replies (${(trips - bare.pagesMs).toFixed(0)} ms over the bare round trips: what the window draws meanwhile), and the page took ${gaps.toFixed(0)} ms between a reply and the next call`);
} finally {
  await closeWindow({ session, driver, xvfb });
  rmSync(tmp, { recursive: true, force: true });
}
