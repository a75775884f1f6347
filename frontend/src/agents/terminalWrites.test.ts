import { describe, expect, it } from "vitest";
import { FRAME_MS, MIN_WRITE, takeWrite, TerminalWrites, type PageClock } from "./terminalWrites";

describe("the terminal pane's writes", () => {
  it.each([
    ["pieces that fit go together", ["ab", "cd", "ef"], 4, ["abcd", "ef"]],
    ["one piece alone", ["abc"], 10, ["abc"]],
    ["a longer piece is cut in order", ["abcdefg", "h"], 3, ["abc", "def", "gh"]],
    ["a surrogate pair stays whole", ["ab\u{1F600}cd"], 3, ["ab", "\u{1F600}c", "d"]],
    ["a pair stays whole even in a write of one", ["\u{1F600}a"], 1, ["\u{1F600}", "a"]],
    ["what is left of a cut piece goes on with the next ones", ["abcde", "f", "gh", "i"], 4, ["abcd", "efgh", "i"]],
    ["a piece that does not fit fills the rest of a write", ["ab", "cdef", "g"], 3, ["abc", "def", "g"]],
    ["a pair at the end of the rest waits for the next write", ["ab", "\u{1F600}c"], 3, ["ab", "\u{1F600}c"]],
  ])("%s", (_, given, budget, expected) => {
    const pieces = [...given];
    const writes: string[] = [];
    while (pieces.length > 0) writes.push(takeWrite(pieces, budget));
    expect(writes).toEqual(expected);
    expect(writes.join("")).toBe(given.join(""));
  });
});

/**
 * A page on a clock of its own that runs one task at a time: frames come on
 * a beat of 16 ms (or, off the beat, once the page is free and 16 ms after the
 * last), each drawn for `drawMs` after its callbacks; the widget parses
 * `charsPerMs` (or as many as it says for each write) in a task of its own,
 * after which the page is busy for `afterMs` more (events arriving).
 */
function page(charsPerMs: number | (() => number), drawMs: number, { beat = true, afterMs = 0 } = {}) {
  let now = 0;
  let busyUntil = 0;
  let lastFrame = -16;
  const tasks: { at: number; run: () => void }[] = [];
  // tasks due at the same time run in the order they were queued
  const at = (time: number, run: () => void) => {
    tasks.push({ at: time, run });
    tasks.sort((a, b) => a.at - b.at);
  };
  const clock: PageClock = {
    now: () => now,
    frame: (run) =>
      at(beat ? Math.floor(now / 16 + 1) * 16 : Math.max(now, lastFrame + 16), () => {
        lastFrame = now;
        run();
        busyUntil = now + drawMs;
      }),
    later: (run, ms) => at(now + ms, run),
  };
  const writes: { size: number; at: number }[] = [];
  const widget = {
    write(data: string, parsed: () => void) {
      writes.push({ size: data.length, at: now });
      at(now, () => {
        busyUntil = now + data.length / (typeof charsPerMs === "number" ? charsPerMs : charsPerMs());
        at(busyUntil, () => {
          parsed();
          busyUntil = now + afterMs;
        });
      });
    },
  };
  const run = () => {
    for (let steps = 0; tasks.length > 0 && steps < 100_000; steps++) {
      const task = tasks.shift()!;
      now = Math.max(task.at, busyUntil);
      task.run();
    }
  };
  return { clock, widget, writes, run };
}

describe("a flood handed to the widget", () => {
  it.each([
    ["a fast widget, a light frame", 40_000, 8, 2.2],
    ["a fast widget, a heavy frame", 40_000, 24, Infinity],
    ["a slow widget", 3_000, 8, 2],
  ])("comes as one write a frame, each frame of it within its time: %s", (_, charsPerMs, drawMs, mostSlower) => {
    const p = page(charsPerMs, drawMs);
    const writes = new TerminalWrites(p.widget, p.clock);
    const flood = "x".repeat(20 * 1024 * 1024);
    for (let i = 0; i < flood.length; i += 128 * 1024) writes.put(flood.slice(i, i + 128 * 1024));
    p.run();
    const sizes = p.writes.map((w) => w.size);
    expect(sizes.reduce((a, b) => a + b, 0)).toBe(flood.length);
    // once the widget's speed and the frame's other work are known, a frame
    // (from one write to the next) never takes 50 ms, and each write still
    // parses for a good part of it
    const frames = p.writes.slice(1).map((w, i) => w.at - p.writes[i].at);
    for (const ms of frames.slice(8)) expect(ms).toBeLessThan(50);
    for (const size of sizes.slice(8, -1)) expect(size / charsPerMs).toBeGreaterThanOrEqual(8 * 0.8);
    // all of it, drawing included, in not much more than its parsing alone
    expect(p.writes.at(-1)!.at).toBeLessThan((mostSlower * flood.length) / charsPerMs);
    // and never two writes in one frame
    const ticks = p.writes.slice(1).map((w) => Math.floor(w.at / 16));
    expect(new Set(ticks).size).toBe(ticks.length);
  });

  it.each([
    ["light drawing", 8, 12],
    ["heavy drawing", 16, 10],
  ])("counts all the frame's other work, off a display's beat: %s", (_, drawMs, afterMs) => {
    const p = page(40_000, drawMs, { beat: false, afterMs });
    const writes = new TerminalWrites(p.widget, p.clock);
    const flood = "x".repeat(20 * 1024 * 1024);
    for (let i = 0; i < flood.length; i += 128 * 1024) writes.put(flood.slice(i, i + 128 * 1024));
    p.run();
    const frames = p.writes.slice(1).map((w, i) => w.at - p.writes[i].at);
    // within a few milliseconds of the aim, neither short of it nor past it
    for (const ms of frames.slice(8, -1)) {
      expect(ms).toBeLessThan(FRAME_MS + 6);
      expect(ms).toBeGreaterThan(FRAME_MS - 4);
    }
  });

  it("keeps its frames within their time while the widget warms up, even through a slower write", () => {
    // ten times faster over the first writes, and the fifth slower again
    let written = 0;
    const speed = () => {
      const n = written++;
      return (n === 4 ? 0.6 : 1) * Math.min(40_000, 4_000 * 1.8 ** n);
    };
    const p = page(speed, 12);
    const writes = new TerminalWrites(p.widget, p.clock);
    const flood = "x".repeat(8 * 1024 * 1024);
    for (let i = 0; i < flood.length; i += 128 * 1024) writes.put(flood.slice(i, i + 128 * 1024));
    p.run();
    const frames = p.writes.slice(1).map((w, i) => w.at - p.writes[i].at);
    for (const ms of frames) expect(ms).toBeLessThan(50);
    expect(p.writes.map((w) => w.size).reduce((a, b) => a + b, 0)).toBe(flood.length);
  });

  it("writes short output at once, and nothing once it has ended", () => {
    const p = page(40_000, 8);
    const writes = new TerminalWrites(p.widget, p.clock);
    writes.put("typed");
    expect(p.writes).toEqual([{ size: 5, at: 0 }]);
    p.run();
    writes.put("x".repeat(4 * MIN_WRITE));
    writes.put("y".repeat(4 * MIN_WRITE));
    writes.end();
    writes.put("after");
    p.run();
    // the write under way when it ended, and none after it
    expect(p.writes).toHaveLength(2);
    expect(p.writes[1].size).toBeLessThan(8 * MIN_WRITE);
  });
});
