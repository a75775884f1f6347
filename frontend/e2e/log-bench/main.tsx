// The logs tab's reader as the app draws it, over a long log file, with a
// hook that measures reading it in and scrolling it in the browser.
import { useState } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import "../../src/styles/faces";
import "../../src/styles/app.css";
import "../../src/styles/shared.css";
import "../../src/logs/logs.css";
import { ConsoleOutput } from "../../src/console/ConsoleOutput";
import { loadDictionary, translateNamed } from "../../src/i18n/runtime";
import type { ParsedLogEntry } from "../../src/bindings";

let show: (rows: ParsedLogEntry[]) => void = () => {};

function Reader() {
  const [rows, setRows] = useState<ParsedLogEntry[]>([]);
  show = setRows;
  return (
    <div style={{ height: 760, width: 1180, display: "flex", flexDirection: "column" }} className="logs">
      <ConsoleOutput rows={rows} search="" level="all" />
    </div>
  );
}

const frame = () => new Promise<number>((done) => requestAnimationFrame(done));

export interface Figures {
  lines: number;
  drawnMs: number;
  /** Where drawnMs went: the entries made from the text, React's drawing (grouping, rows, effects), the layout after it. */
  split: { arrivalMs: number; reactMs: number; layoutMs: number };
  /** From the text until the rows above the first screen are grouped too (the list's height set for the last time). */
  groupedMs: number;
  drawnRows: number;
  scrolledPx: number;
  frames: number;
  p95FrameMs: number;
  longestFrameMs: number;
}

async function measure(url: string): Promise<Figures> {
  const text = await (await fetch(url)).text();
  // in the app the faces are in by the time a log is opened: the lines' face,
  // and the error heading's in both scripts
  await Promise.all(['12.5px "JetBrains Mono"', '600 12px "Inter Variable"', '600 12px "Noto Sans KR"'].map((face) => document.fonts.load(face, "오류 A")));
  // and the heading's semibold faces are in use too: the logs tab stands under
  // the window's title and the server view's run button, drawn in them. The
  // lines' face is first used by the log itself, as it may be in the app (a
  // stopped server's view shows no code).
  await loadDictionary();
  const chrome = document.createElement("div");
  chrome.style.cssText = "position: fixed; top: 0; left: 0; visibility: hidden";
  for (const [className, text] of [["titlebar-title", "Drovank"], ["run-button", translateNamed("card.start")]]) {
    const label = chrome.appendChild(document.createElement("span"));
    label.className = className;
    label.textContent = text;
  }
  document.body.append(chrome);
  void chrome.offsetHeight;
  chrome.remove();
  await frame();
  // from the text to the drawn list: lines, entries as the log tab gets them, levels, error blocks, prefixes, virtual rows
  const t0 = performance.now();
  const lines = text.split("\n");
  if (lines[lines.length - 1] === "") lines.pop();
  const rows = lines.map((line) => ({ line, level: "", event: "", source: "" }));
  const t1 = performance.now();
  flushSync(() => show(rows));
  const t2 = performance.now();
  // drawn means laid out too: asking for the list's height makes the browser lay it out now
  void (document.querySelector(".console-output") as HTMLElement).scrollHeight;
  const t3 = performance.now();
  const drawnMs = t3 - t0;
  const split = { arrivalMs: t1 - t0, reactMs: t2 - t1, layoutMs: t3 - t2 };
  // the list's height is set again once the rows above the first screen are
  // grouped, in a task after this one
  const inner = document.querySelector(".console-output > div") as HTMLElement;
  const drawnHeight = inner.style.height;
  let heightSetAt = 0;
  const heights = new MutationObserver(() => (heightSetAt = performance.now()));
  heights.observe(inner, { attributes: true, attributeFilter: ["style"] });
  for (let i = 0; i < 10; i++) await frame();
  heights.disconnect();
  const groupedMs = inner.style.height === drawnHeight ? drawnMs : heightSetAt - t0;

  // scrolling up from the newest line, three screens a frame, as a fast wheel does,
  // once the list has come to rest there: while it still glides down to the
  // newest line it would pull each step back and nothing would be drawn
  const scroller = document.querySelector(".console-output") as HTMLElement;
  const atEnd = () => scroller.scrollHeight - scroller.clientHeight - scroller.scrollTop <= 1;
  for (let still = 0, i = 0; still < 3 && i < 600; i++) {
    const before = scroller.scrollTop;
    await frame();
    still = atEnd() && scroller.scrollTop === before ? still + 1 : 0;
  }
  const gaps: number[] = [];
  let last = await frame();
  const step = scroller.clientHeight;
  const from = scroller.scrollTop;
  for (let i = 0; i < 240 && scroller.scrollTop > 0; i++) {
    scroller.dispatchEvent(new WheelEvent("wheel", { deltaY: -step * 3, bubbles: true }));
    scroller.scrollTop -= step * 3;
    const now = await frame();
    gaps.push(now - last);
    last = now;
  }
  const scrolledPx = from - scroller.scrollTop;
  if (scrolledPx < gaps.length * step) throw new Error(`the list moved ${scrolledPx} px in ${gaps.length} steps of ${step * 3} px`);
  const sorted = [...gaps].sort((a, b) => a - b);
  return {
    lines: rows.length,
    drawnMs,
    split,
    groupedMs,
    drawnRows: document.querySelectorAll(".console-output [data-index]").length,
    scrolledPx,
    frames: gaps.length,
    p95FrameMs: sorted[Math.floor(sorted.length * 0.95)] ?? 0,
    longestFrameMs: sorted[sorted.length - 1] ?? 0,
  };
}

declare global {
  interface Window {
    measureLogView?: (url: string) => Promise<Figures>;
  }
}

createRoot(document.getElementById("root")!).render(<Reader />);
window.measureLogView = measure;
