import { describe, expect, it } from "vitest";
import { dropUnseen, FRAME_MS, MIN_WRITE, takeWrite, TerminalWrites, type PageClock, type ParsingWidget } from "./terminalWrites";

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

describe("output the widget would forget unseen", () => {
  const lines = (from: number, to: number) => Array.from({ length: to - from }, (_, i) => `line ${from + i}\r\n`).join("");
  // cut into pieces at every `size` characters, so that some "\r\n" fall apart
  const cut = (text: string, size: number) => Array.from({ length: Math.ceil(text.length / size) }, (_, i) => text.slice(i * size, (i + 1) * size));
  it.each([
    ["drops nothing of fewer line ends than it keeps", [lines(0, 4)], lines(0, 4)],
    ["drops the front of a flood, to the end of a line", [lines(0, 20)], lines(15, 20)],
    ["drops all but the last lines, just", [lines(0, 6)], lines(1, 6)],
    ["drops the same across pieces, a CR and its LF apart", cut(lines(0, 20), 9), lines(15, 20)],
    ["keeps a line not ended yet with the last ones", [lines(0, 20) + "half a"], lines(15, 20) + "half a"],
    ["drops up to the line before an escape", [lines(0, 8) + "\u001b[31m" + lines(8, 20)], "\u001b[31m" + lines(8, 20)],
    ["drops nothing before an escape at the front", ["\u001b[0m" + lines(0, 20)], "\u001b[0m" + lines(0, 20)],
    ["drops up to the line before an 8-bit control", [lines(0, 8), "\u009b31m" + lines(8, 20)], "\u009b31m" + lines(8, 20)],
    ["drops up to the line before a bell", cut(lines(0, 8) + "\u0007" + lines(8, 20), 7), "\u0007" + lines(8, 20)],
    ["drops lines with a tab, which is plain", [lines(0, 20).replace(/ /g, "\t")], lines(15, 20).replace(/ /g, "\t")],
    ["drops nothing at line feeds without a carriage return, which end no line", ["x\n".repeat(20)], "x\n".repeat(20)],
  ])("%s", (_, given, left) => {
    const pieces = [...given];
    const dropped = dropUnseen(pieces, 5);
    expect(pieces.join("")).toBe(left);
    expect(dropped).toBe(given.join("").length - left.length);
    expect(pieces).not.toContain("");
  });
});

/**
 * A page on a clock of its own that runs one task at a time: frames come on
 * a beat of 16 ms (or, off the beat, once the page is free and 16 ms after the
 * last), each drawn for `drawMs` (or as long as it says for each frame
 * drawn) after its callbacks, and for `widgetDrawMs` more by the widget's
 * own callback, which runs before the others; the widget parses `charsPerMs` (or as many as
 * it says for each write) in a task of its own, after which the page is busy
 * for `afterMs` more (events arriving), and it says when its next parsing
 * begins unless not `tellsParsing`. With `holds`, the widget can hold its
 * drawing: a frame then draws only when something parsed unheld or released
 * waits for it.
 */
function page(
  charsPerMs: number | (() => number),
  drawMs: number | (() => number),
  {
    beat = true,
    afterMs = 0,
    holds = false,
    refuses = false,
    forgets = undefined as (() => number | null) | undefined,
    tellsParsing = true,
    widgetDrawMs = 0,
  } = {},
) {
  let now = 0;
  let busyUntil = 0;
  let lastFrame = -16;
  // a task queued in a frame's callbacks is of that frame: when the frame
  // began, while its callbacks or such a task run (null otherwise)
  let origin: number | null = null;
  let inFrame = false;
  const tasks: { at: number; run: () => void; origin: number | null }[] = [];
  // tasks due at the same time run in the order they were queued
  const at = (time: number, run: () => void) => {
    tasks.push({ at: time, run, origin: inFrame ? origin : null });
    tasks.sort((a, b) => a.at - b.at);
  };
  let held = false;
  let waitsForDrawing = false;
  const clock: PageClock = {
    now: () => now,
    frame: (run) =>
      at(beat ? Math.floor(now / 16 + 1) * 16 : Math.max(now, lastFrame + 16), () => {
        lastFrame = now;
        // drawn: what was parsed unheld, or released, before this frame's
        // callbacks (a release in them is drawn in the next frame)
        const draws = !holds || waitsForDrawing;
        waitsForDrawing = false;
        inFrame = true;
        origin = now;
        // the widget's own callback, asked for when it parsed, comes first
        if (draws) now += widgetDrawMs;
        run(origin);
        origin = null;
        inFrame = false;
        if (draws) busyUntil = now + (typeof drawMs === "number" ? drawMs : drawMs());
      }),
    later: (run, ms) => at(now + ms, run),
  };
  // `frame`: when the frame a write was made for began (its own time for one made apart from frames)
  const writes: { size: number; at: number; frame: number; held: boolean; data: string; framed: boolean }[] = [];
  const holdCalls: boolean[] = [];
  const widget: ParsingWidget = {
    write(data: string, parsed: () => void) {
      writes.push({ size: data.length, at: now, frame: origin ?? now, held, data, framed: origin !== null });
      at(now, () => {
        busyUntil = now + data.length / (typeof charsPerMs === "number" ? charsPerMs : charsPerMs());
        at(busyUntil, () => {
          if (!held) waitsForDrawing = true;
          parsed();
          busyUntil = now + afterMs;
        });
      });
    },
    // the page's next parsing task: once the frame is drawn
    ...(tellsParsing && { whenParsing: (run: () => void) => at(now, run) }),
    ...(forgets && { forgetsAfter: forgets }),
    ...(holds && {
      holdDrawing(hold: boolean) {
        holdCalls.push(hold);
        if (hold && refuses) return false;
        if (!hold) waitsForDrawing = true;
        held = hold;
        return hold;
      },
    }),
  };
  const run = (most = 100_000) => {
    for (let steps = 0; tasks.length > 0 && steps < most; steps++) {
      const task = tasks.shift()!;
      now = Math.max(task.at, busyUntil);
      origin = task.origin;
      task.run();
      origin = null;
    }
  };
  return { clock, widget, writes, holdCalls, run, held: () => held };
}

function flood(p: ReturnType<typeof page>, size = 20 * 1024 * 1024, piece = 128 * 1024) {
  const writes = new TerminalWrites(p.widget, p.clock);
  const text = "x".repeat(size);
  for (let i = 0; i < text.length; i += piece) writes.put(text.slice(i, i + piece));
  return { writes, text };
}

describe("a flood handed to the widget", () => {
  it.each([
    ["a fast widget, a light frame", 40_000, 8, 2.2, true],
    ["a fast widget, a heavy frame", 40_000, 24, Infinity, true],
    ["a slow widget", 3_000, 8, 2, true],
    ["a widget that cannot say when it parses", 40_000, 8, 2.2, false],
  ])("comes as one write a frame, each frame of it within its time: %s", (_, charsPerMs, drawMs, mostSlower, tellsParsing) => {
    const p = page(charsPerMs, drawMs, { tellsParsing });
    const writes = new TerminalWrites(p.widget, p.clock);
    const flood = "x".repeat(20 * 1024 * 1024);
    for (let i = 0; i < flood.length; i += 128 * 1024) writes.put(flood.slice(i, i + 128 * 1024));
    p.run();
    const sizes = p.writes.map((w) => w.size);
    expect(sizes.reduce((a, b) => a + b, 0)).toBe(flood.length);
    // once the widget's speed and the frame's other work are known, a frame
    // (from one write's frame to the next) never takes 50 ms, and each write still
    // parses for a good part of it
    const frames = p.writes.slice(1).map((w, i) => w.frame - p.writes[i].frame);
    for (const ms of frames.slice(8)) expect(ms).toBeLessThan(50);
    for (const size of sizes.slice(8, -1)) expect(size / charsPerMs).toBeGreaterThanOrEqual(8 * 0.8);
    // all of it, drawing included, in not much more than its parsing alone
    expect(p.writes.at(-1)!.at).toBeLessThan((mostSlower * flood.length) / charsPerMs);
    // and never two writes in one frame
    const ticks = p.writes.slice(1).map((w) => Math.floor(w.frame / 16));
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
    const frames = p.writes.slice(1).map((w, i) => w.frame - p.writes[i].frame);
    // past a fresh page's first writes (at half the aim), within a few
    // milliseconds of the aim, neither short of it nor past it
    for (const ms of frames.slice(10, -1)) {
      expect(ms).toBeLessThan(FRAME_MS + 6);
      expect(ms).toBeGreaterThan(FRAME_MS - 4);
    }
  });

  it.each([
    ["a frame that draws each write", false],
    ["frames that draw every other write", true],
  ])("counts the widget's own drawing, in the frame's callbacks before its write, as the frame's: %s", (_, holds) => {
    const p = page(40_000, 8, { holds, widgetDrawMs: 16, beat: false });
    const { text } = flood(p);
    p.run();
    expect(p.writes.map((w) => w.data).join("")).toBe(text);
    const frames = p.writes.slice(1).map((w, i) => w.frame - p.writes[i].frame);
    for (const ms of frames.slice(10, -1)) expect(ms).toBeLessThan(FRAME_MS + 6);
  });

  it.each([
    // ten times faster over the first writes, and the fifth slower again
    ["even through a slower write", (n: number) => (n === 4 ? 0.6 : 1) * Math.min(40_000, 4_000 * 1.8 ** n), false],
    // a fresh page's first writes stay short, whatever their speed
    ["even at a steady speed, through a write at under a third of it", (n: number) => (n === 6 ? 6_000 : 20_000), true],
  ])("keeps its frames within their time while the widget warms up, %s", (_, speed, holds) => {
    let written = 0;
    const p = page(() => speed(written++), 12, { holds });
    const { text } = flood(p, 8 * 1024 * 1024);
    p.run();
    const frames = p.writes.slice(1).map((w, i) => w.frame - p.writes[i].frame);
    for (const ms of frames) expect(ms).toBeLessThan(50);
    expect(p.writes.map((w) => w.data).join("")).toBe(text);
  });

  it.each([
    ["a frame that draws each write", false],
    ["frames that draw every other write", true],
  ])("parses less in a frame whose drawing ran long, which still ends within its time: %s", (_, holds) => {
    // past the first writes, one frame in five takes 30 ms more to draw
    let drawn = 0;
    const p = page(40_000, () => (++drawn > 8 && drawn % 5 === 0 ? 42 : 12), { holds });
    const { text } = flood(p);
    p.run();
    expect(p.writes.map((w) => w.data).join("")).toBe(text);
    const frames = p.writes.slice(1).map((w, i) => w.frame - p.writes[i].frame);
    for (const ms of frames.slice(8)) expect(ms).toBeLessThan(50);
  });

  it("draws a flood every other frame where the widget can hold its drawing, each frame within its time", () => {
    const drawn = page(40_000, 16);
    flood(drawn);
    drawn.run();
    const p = page(40_000, 16, { holds: true });
    const { text } = flood(p);
    p.run();
    expect(p.writes.map((w) => w.data).join("")).toBe(text);
    const frames = p.writes.slice(1).map((w, i) => w.frame - p.writes[i].frame);
    for (const ms of frames.slice(8)) expect(ms).toBeLessThan(50);
    // a held write, then one drawn with it: never two held in a row
    const held = p.writes.map((w) => w.held);
    expect(held.filter(Boolean).length).toBeGreaterThan(held.length / 3);
    held.forEach((h, i) => i > 0 && h && expect(held[i - 1]).toBe(false));
    // the last write is drawn, and nothing stays held
    expect(held.at(-1)).toBe(false);
    expect(p.held()).toBe(false);
    // a frame that draws nothing parses more: the flood ends sooner
    expect(p.writes.at(-1)!.at).toBeLessThan(0.8 * drawn.writes.at(-1)!.at);
  });

  it.each([
    ["sets", "\u001b[?2026h"],
    ["ends", "\u001b[?2026l"],
  ])("never holds a write that %s the program's own hold", (_, sequence) => {
    const p = page(40_000, 16, { holds: true });
    const writes = new TerminalWrites(p.widget, p.clock);
    const piece = "x".repeat(64 * 1024);
    for (let i = 0; i < 200; i++) writes.put(i % 7 === 3 ? piece.slice(0, 1000) + sequence + piece.slice(1000) : piece);
    p.run();
    const own = p.writes.filter((w) => w.data.includes(sequence));
    expect(own.length).toBeGreaterThan(0);
    for (const w of own) expect(w.held).toBe(false);
    expect(p.writes.some((w) => w.held)).toBe(true);
  });

  it("writes a flood that comes in parts, slower than it is parsed, at frames and not as each part comes", () => {
    const p = page(40_000, 8, { holds: true });
    const writes = new TerminalWrites(p.widget, p.clock);
    const part = "x".repeat(128 * 1024);
    for (let i = 0; i < 100; i++) p.clock.later(() => writes.put(part), 40 * i);
    p.run();
    expect(p.writes.map((w) => w.size).reduce((a, b) => a + b, 0)).toBe(100 * part.length);
    // past the first part, which goes at once
    expect(p.writes.slice(1).filter((w) => !w.framed)).toEqual([]);
    const ticks = p.writes.slice(1).map((w) => Math.floor(w.frame / 16));
    expect(new Set(ticks).size).toBe(ticks.length);
  });

  it("parses only a flood's lines the widget would not forget unseen, and all of it where it cannot tell", () => {
    const text = Array.from({ length: 200_000 }, (_, i) => `${i} the quick brown fox\r\n`).join("") + "end";
    const written = (forgets: () => number | null) => {
      const p = page(40_000, 16, { holds: true, forgets });
      const writes = new TerminalWrites(p.widget, p.clock);
      for (let i = 0; i < text.length; i += 128 * 1024) writes.put(text.slice(i, i + 128 * 1024));
      p.run();
      return p.writes.map((w) => w.data);
    };
    // each write goes on from where the one before ended, or past lines
    // dropped whole, and the last 5,000 lines are all written
    let at = 0;
    let dropped = 0;
    for (const data of written(() => 5000)) {
      const found = text.indexOf(data, at);
      expect(found).toBeGreaterThanOrEqual(at);
      if (found > at) expect(text.slice(found - 2, found)).toBe("\r\n");
      dropped += found - at;
      at = found + data.length;
    }
    expect(at).toBe(text.length);
    expect(dropped).toBeGreaterThan(text.length / 2);
    expect(text.length - dropped).toBeGreaterThan(text.split("\r\n").slice(-5001).join("\r\n").length);
    expect(written(() => null).join("")).toBe(text);
  });

  it("releases no hold it was refused, and one left on when it ends", () => {
    const refused = page(40_000, 16, { holds: true, refuses: true });
    flood(refused, 4 * 1024 * 1024);
    refused.run();
    expect(refused.writes.some((w) => w.held)).toBe(false);
    expect(refused.holdCalls).not.toContain(false);

    const p = page(40_000, 16, { holds: true });
    const { writes } = flood(p, 4 * 1024 * 1024);
    // run until a write is held, then end
    for (let i = 0; i < 1000 && !p.held(); i++) p.run(1);
    expect(p.held()).toBe(true);
    writes.end();
    expect(p.held()).toBe(false);
  });

  it("tells a flood under way or just over from short output", () => {
    const p = page(40_000, 8);
    const writes = new TerminalWrites(p.widget, p.clock);
    writes.put("typed");
    p.run();
    expect(writes.flooding).toBe(false);
    writes.put("x".repeat(4 * MIN_WRITE));
    expect(writes.flooding).toBe(true);
    p.run();
    // all parsed, but more may be on its way
    expect(writes.flooding).toBe(true);
    let later: boolean | undefined;
    p.clock.later(() => (later = writes.flooding), 300);
    p.run();
    expect(later).toBe(false);
  });

  it("writes short output at once, and nothing once it has ended", () => {
    const p = page(40_000, 8);
    const writes = new TerminalWrites(p.widget, p.clock);
    writes.put("typed");
    expect(p.writes).toMatchObject([{ size: 5, at: 0 }]);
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
