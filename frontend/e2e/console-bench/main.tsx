// The console tab's store and list as the app draws them, with a hook that
// measures appending batches in the browser the test drives.
import { useSyncExternalStore } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import "../../src/styles/app.css";
import { ConsoleOutput } from "../../src/console/ConsoleOutput";
import type { ConsoleRow } from "../../src/console/lines";
import { createConsoleLineStore } from "../../src/console/store";

const SERVER = "bench";
const store = createConsoleLineStore();

let serial = 0;
/** Lines of the kinds a server prints: info, warnings, chat, colour codes, an error with its trace. */
function makeRows(count: number): ConsoleRow[] {
  const rows: ConsoleRow[] = [];
  for (let i = 0; i < count; i++) {
    const n = serial++;
    const time = `[12:${String(Math.floor(n / 60) % 60).padStart(2, "0")}:${String(n % 60).padStart(2, "0")}]`;
    let line: string;
    let ansi = "";
    switch (n % 25) {
      case 3:
        line = `${time} [Server thread/WARN]: Can't keep up! Is the server overloaded? Running ${n % 5000}ms or ${n % 100} ticks behind`;
        break;
      case 7:
        line = `${time} [Server thread/INFO]: <Player${n % 9}> hello number ${n}`;
        break;
      case 11:
        line = `${time} [Server thread/INFO]: Player${n % 9} issued server command: /tp ${n} 64 ${n}`;
        break;
      case 15:
        line = `${time} [Server thread/INFO]: colour line ${n}`;
        ansi = `\x1b[33m${time}\x1b[0m [Server thread/INFO]: \x1b[1;92mcolour\x1b[0m line ${n}`;
        break;
      case 19:
        line = `${time} [Server thread/ERROR]: Could not pass event PlayerMoveEvent to Plugin${n % 4}`;
        break;
      case 20:
        line = "java.lang.NullPointerException: Cannot invoke \"Object.toString()\" because \"value\" is null";
        break;
      case 21:
        line = "\tat com.example.plugin.Listener.onMove(Listener.java:42) ~[plugin.jar:?]";
        break;
      default:
        line = `${time} [Server thread/INFO]: Preparing spawn area: ${n % 100}% (line ${n})`;
    }
    rows.push({ serverId: SERVER, line, stream: "stdout", noise: false, ansi });
  }
  return rows;
}

function Console() {
  const rows = useSyncExternalStore(store.subscribe, () => store.get(SERVER));
  return (
    <div style={{ height: 640, width: 1100, display: "flex", flexDirection: "column" }} className="console-tab">
      <ConsoleOutput rows={rows} search="" level="all" />
    </div>
  );
}

const frame = () => new Promise<number>((done) => requestAnimationFrame(done));
const settle = async () => {
  await frame();
  await frame();
};

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

export interface Figures {
  rowsBefore: number;
  storeMedianMs: number;
  storeMaxMs: number;
  drawnMedianMs: number;
  drawnMaxMs: number;
  streamLongestFrameMs: number;
  streamLines: number;
  drawnRows: number;
}

// The first rounds of each kind only warm the engine up and are not counted.
const WARM_UP = 3;

async function measure(rounds = 15): Promise<Figures> {
  // the store alone, without a screen listening
  const bare = createConsoleLineStore();
  bare.replace(SERVER, makeRows(10_000));
  const storeTimes: number[] = [];
  for (let r = 0; r < WARM_UP + rounds; r++) {
    const batch = makeRows(500);
    const t0 = performance.now();
    bare.append(batch);
    if (r >= WARM_UP) storeTimes.push(performance.now() - t0);
  }

  // the store with the console list drawn: append and React's commit
  store.replace(SERVER, makeRows(10_000));
  await settle();
  const drawnTimes: number[] = [];
  for (let r = 0; r < WARM_UP + rounds; r++) {
    const batch = makeRows(500);
    const t0 = performance.now();
    flushSync(() => store.append(batch));
    if (r >= WARM_UP) drawnTimes.push(performance.now() - t0);
    await settle();
  }
  const rowsBefore = 10_000;

  // 5,000 lines arriving in batches of 500, 50 ms apart; the longest frame while they come
  store.replace(SERVER, []);
  await settle();
  let longest = 0;
  let last = performance.now();
  let watching = true;
  const watch = (now: number) => {
    longest = Math.max(longest, now - last);
    last = now;
    if (watching) requestAnimationFrame(watch);
  };
  requestAnimationFrame(watch);
  for (let b = 0; b < 10; b++) {
    store.append(makeRows(500));
    await new Promise((done) => setTimeout(done, 50));
  }
  await settle();
  watching = false;

  return {
    rowsBefore,
    storeMedianMs: median(storeTimes),
    storeMaxMs: Math.max(...storeTimes),
    drawnMedianMs: median(drawnTimes),
    drawnMaxMs: Math.max(...drawnTimes),
    streamLongestFrameMs: longest,
    streamLines: store.get(SERVER).length,
    drawnRows: document.querySelectorAll(".console-output [data-index]").length,
  };
}

declare global {
  interface Window {
    measureConsoleAppend?: () => Promise<Figures>;
    showConsoleRows?: (lines: string[]) => void;
  }
}

createRoot(document.getElementById("root")!).render(<Console />);
window.measureConsoleAppend = measure;
// for the tests of where rows stand: these lines in place of the console's
window.showConsoleRows = (lines) => flushSync(() => store.replace(SERVER, lines.map((line) => ({ serverId: SERVER, line, stream: "stdout", noise: false }))));
