import { render } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { parseAnsiSegments } from "./ansi";
import { ConsoleLine } from "./ConsoleOutput";
import { classifyLevel, compactLogPrefix, filterRows, groupErrorBlocks, groupItems, isStackLine, itemRange, keepHeight, tailStart, type ConsoleRow } from "./lines";
import { SparsePlaces } from "./rowWindow";
import { mendConsole, reloadConsole } from "./reload";
import { createConsoleLineStore } from "./store";

const row = (line: string, extra: Partial<ConsoleRow> = {}): ConsoleRow => ({ serverId: "s", line, stream: "stdout", noise: false, ansi: "", ...extra });
// a row of the program's, at its place in the server's console
const at = (seq: number, serverId = "s") => row(`Line ${seq}`, { serverId, seq });

describe("parseAnsiSegments", () => {
  it.each([
    ["plain text", "hello", [{ text: "hello", style: {} }]],
    ["ANSI 31 red then reset", "\x1b[31mred\x1b[0m plain", [{ text: "red", style: { color: "#e5534b" } }, { text: " plain", style: {} }]],
    ["bright and bold", "\x1b[1;92mok", [{ text: "ok", style: { bold: true, color: "#6bc46d" } }]],
    ["256 colours: cube and grey", "\x1b[38;5;196ma\x1b[48;5;240mb", [
      { text: "a", style: { color: "rgb(255, 0, 0)" } },
      { text: "b", style: { color: "rgb(255, 0, 0)", background: "rgb(88, 88, 88)" } },
    ]],
    ["true colour clamps, a missing part counts 0", "\x1b[38;2;300;7mx", [{ text: "x", style: { color: "rgb(255, 7, 0)" } }]],
    ["other sequences are dropped", "a\x1b[2Kb", [{ text: "ab", style: {} }]],
    ["an unfinished sequence drops the rest", "ok\x1b[31", [{ text: "ok", style: {} }]],
    ["section colour drops other styles", "§l§cRed§rX", [{ text: "Red", style: { color: "#ff5555" } }, { text: "X", style: {} }]],
    ["section format codes add up", "§6§lGold", [{ text: "Gold", style: { color: "#ffaa00", bold: true } }]],
    ["unknown section code is text", "§zq", [{ text: "§zq", style: {} }]],
  ])("%s", (_, text, expected) => {
    expect(parseAnsiSegments(text)).toEqual(expected);
  });
});

describe("levels and stack lines", () => {
  it.each([
    ["[12:00:00] [Server thread/ERROR]: boom", "error"],
    ["[12:00:00] [Server thread/WARN]: careful", "warn"],
    ["[12:00:00] [Server thread/INFO]: ERROR in the body only", null],
    ["> [12:00:00] [main/SEVERE]: bad", "error"],
    ["2024-05-01 12:00:00  ERROR pumpkin ThreadId(2) src/main.rs:10: failed", "error"],
    ["12:00:00 WARN pumpkin::net: slow", "warn"],
    ["plain line", null],
    ["[12:00:00] [Server thread/FATAL]: gone", "error"],
    ["[12:00:00] [Async Chat Thread/WARNING]: slow", "warn"],
    ["[12:00:00] [ERRORS/INFO]: a word that only starts like a level", null],
    ["[12:00:00] [Render thread/INFO] [WARN]: ERROR", "warn"],
    ["[12:00:00] [main/WARN] [ERROR]: the error word wins", "error"],
    ["[12:00:00] [ÉRROR/INFO]: x", null],
    ["[12:00:00] [Server thread/ERROR_1]: an underscore joins the word", null],
    ["[12:00:00] [FATAL ERRORS/INFO]: the second word is no level, the first is", "error"],
    ["[12:00:00] [ERRORS ERROR/INFO]: a later one stands alone", "error"],
  ])("%s -> %s", (line, level) => expect(classifyLevel(line)).toBe(level));

  it.each([
    ["\tat net.minecraft.Server.run(Server.java:10)", true],
    ["Caused by: java.io.IOException: x", true],
    ["... 12 more", true],
    ["java.lang.IllegalStateException: boom", true],
    ["[12:00:00] [main/ERROR]: at foo", false],
    ["at", false],
    ["  at x.y(Z.java:1)", true],
    ["at  x", false],
    ["at \u00a0x", false],
    ["com.example.Mod$InnerError", true],
    ["a.Exception: the last part may be the word alone", true],
    ["java.lang.ExceptionInInitializerError", true],
    ["java.lang.Exceptional", false],
    ["Error: no dotted name before it", false],
    ["a..b.SomeException", false],
    [".SomeException", false],
    ["java.lang.RuntimeException.", false],
    ["abc.Exception-like", true],
    ["a.".repeat(20_000) + "b", false],
  ])("%s is a stack line: %s", (line, yes) => expect(isStackLine(line)).toBe(yes));
});

describe("groupErrorBlocks", () => {
  it("takes an error line and its stack into one block; after noise they stay plain", () => {
    const rows = [
      row("[12:00:00] [Server thread/INFO]: fine"),
      row("[12:00:00] [Server thread/ERROR]: boom"),
      row("\tat a.b.C.d(C.java:1)"),
      row("Caused by: java.io.IOException: x"),
      row("[12:00:01] [Server thread/WARN]: harmless", { noise: true }),
      row("\tat a.b.C.d(C.java:1)"),
      row("[12:00:02] [Server thread/INFO]: done"),
    ];
    const items = groupErrorBlocks(rows);
    expect(items.map((i) => (i.kind === "block" ? `block:${i.rows.length}` : "row"))).toEqual(["row", "block:3", "row", "row", "row"]);
  });

  it.each([
    ["[12:00:00] [Server thread/FATAL]: down", true],
    ["[12:00:00] [Server thread/ERROR]: boom", true],
    ["[12:00:00] [Server thread/SEVERE]: boom", true],
    ["> [12:00:00] [Server thread/FATAL]: after a prompt", true],
    ["12:00:00 ERROR pumpkin::server: tracing form", true],
    ["[12:00:00] [Server thread/INFO]: plain", false],
    ["[12:00:00] [Server thread/INFO]: FATAL only after the header", false],
    ["[12:00:00] [Server thread/WARN]: A warning, no error", false],
  ])("%s followed by a stack line makes one block: %s", (line, block) => {
    const items = groupErrorBlocks([row("[12:00:00] [Server thread/INFO]: before"), row(line), row("\tat a.b.C.d(C.java:1)")]);
    expect(items.map((i) => (i.kind === "block" ? `block:${i.rows.length}` : "row"))).toEqual(block ? ["row", "block:2"] : ["row", "row", "row"]);
  });

  // what each item is drawn as: a row by its level class, or a block of so many rows
  const drawnAs = (lines: (string | ConsoleRow)[]) =>
    groupErrorBlocks(lines.map((l) => (typeof l === "string" ? row(l) : l))).map((i) => {
      if (i.kind === "block") return `block:${i.rows.length}`;
      const { container } = render(<ConsoleLine row={i.row} />);
      const drawn = container.firstElementChild as HTMLElement;
      return drawn.className.replace("console-line raw", "").trim() || drawn.className;
    });
  const long = "x".repeat(200_000);

  it.each([
    ["an empty log", [], []],
    ["a block at the very end", ["[12:00:00] [Server thread/INFO]: up", "[12:00:01] [Server thread/ERROR]: boom", "java.lang.IllegalStateException: boom", "\tat a.b.C.d(C.java:1)"], ["info", "block:3"]],
    ["stack lines without a head", ["\tat a.b.C.d(C.java:1)", "Caused by: java.io.IOException: x", "... 3 more", "[12:00:00] [Server thread/INFO]: fine"], ["error", "error", "error", "info"]],
    ["CRLF line ends", ["[12:00:00] [Server thread/ERROR]: boom\r", "\tat a.b.C.d(C.java:1)\r", "\t... 2 more\r", "[12:00:01] [Server thread/WARN]: slow\r"], ["block:3", "warn"]],
    ["the error word after the header, or a level of an L alone", ["[12:00:00] [Server thread/INFO]: ERROR FATAL SEVERE", "[12:00:00] [Server thread/FATAL]: gone", "\tat a.b.C.d(C.java:1)", "[12:00:00] [LOG/INFO]: Loading Libraries"], ["info", "block:2", "info"]],
    ["very long lines", [`[12:00:00] [Server thread/INFO]: ${"E".repeat(200_000)}`, `[12:00:00] [Server thread/ERROR]: ${long}`, `\tat ${long}`, "a.".repeat(100_000)], ["info", "block:2", "info"]],
    ["non-ASCII", ["[12:00:00] [서버 스레드/ERROR]: 월드를 저장하지 못했어요", "\tat 한.글(한.java:1)", "[12:00:00] [ÉRROR/INFO]: É L'été", "[12:00:00] [Server thread/INFO]: <Стив> привет ✓"], ["block:2", "info", "console-chat"]],
    ["prompts, tracing forms and noise", ["> [12:00:00] [Server thread/ERROR]: after a prompt", "> \tat a.b.C.d(C.java:1)", "12:00:00 ERROR pumpkin::server: failed", "   at x.y(Z.java:1)", row("\tat a.b.C.d(C.java:1)", { noise: true })], ["block:4", "error"]],
    ["a stack line with a header's end in it ends the block", ["[12:00:00] [Server thread/ERROR]: boom", "\tat a.b(C.java:1) ]: x", "\tat a.b.C.d(C.java:1)"], ["block:1", "info", "error"]],
  ] as [string, (string | ConsoleRow)[], string[]][])("%s", (_, lines, items) => {
    expect(drawnAs(lines)).toEqual(items);
  });

  it("keys follow rows, so a store that drops its oldest rows keeps the keys of the rest", () => {
    const rows = [row("a"), row("[t] [x/ERROR]: boom"), row("\tat a.b.C.d(C.java:1)"), row("b")];
    const before = groupErrorBlocks(rows).map((i) => i.key);
    const after = groupErrorBlocks([...rows.slice(1), row("c")]).map((i) => i.key);
    expect(new Set(before).size).toBe(3);
    expect(after.slice(0, 2)).toEqual(before.slice(1));
    expect(before).not.toContain(after[2]);
  });

  it("gives every item its rows, height and place: blocks by their rows, a kept height over the estimate", () => {
    const heights = { row: 20.4, blockFrame: 40.5, blockRow: 20.4 };
    const tall = row("[12:00:03] [Server thread/INFO]: a line drawn over three lines");
    keepHeight(tall, 61);
    const items = groupItems([
      row("[12:00:00] [Server thread/INFO]: fine"),
      row("[12:00:01] [Server thread/ERROR]: boom"),
      row("java.lang.IllegalStateException: boom"),
      row("\tat a.b.C.d(C.java:1)"),
      tall,
      row("[12:00:04] [Server thread/ERROR]: alone"),
    ], heights);
    const sizesOf = (grouped: typeof items) => {
      const places = new SparsePlaces(grouped.count, grouped.rowHeight, grouped.odd, grouped.oddSizes);
      return Array.from({ length: grouped.count }, (_, i) => places.sizeOf(i));
    };
    const indices = [0, 1, 2, 3];
    expect(items.count).toBe(4);
    expect(indices.map((i) => itemRange(items, i).from)).toEqual([0, 1, 4, 5]);
    expect(itemRange(items, 3).to).toBe(6);
    expect(indices.map((i) => itemRange(items, i).block)).toEqual([false, true, false, true]);
    expect(sizesOf(items)).toEqual([20, 102, 61, 61]);
    const places = new SparsePlaces(items.count, items.rowHeight, items.odd, items.oddSizes);
    expect([0, 1, 2, 3, 4].map((i) => places.startOf(i))).toEqual([0, 20, 122, 183, 244]);
    keepHeight(tall, undefined);
    expect(sizesOf(groupItems(items.rows, heights))).toEqual([20, 102, 20, 61]);
  });

  // a list grouped from a tail start groups its rows from there as the whole
  // grouping does, and leaves each row before it an item of its own
  const ERROR = "[12:00:00] [Server thread/ERROR]: boom";
  const STACK = "\tat a.b.C.d(C.java:1)";
  const INFO = "[12:00:00] [Server thread/INFO]: fine";
  it.each([
    ["the cut on a plain row stays", [INFO, ERROR, STACK, INFO, INFO, ERROR, STACK, INFO], 4, 4],
    ["the cut on an error line goes back to the row before it", [INFO, ERROR, STACK, INFO, INFO, ERROR, STACK, INFO], 3, 4],
    ["the cut inside a trace goes back to the row before its error line", [INFO, INFO, ERROR, STACK, STACK, STACK, INFO], 3, 1],
    ["the cut on an error line after another goes back before both", [INFO, ERROR, ERROR, STACK, INFO], 2, 0],
    ["a trace on noise is no block: the cut stays on the noise", [INFO, ERROR, STACK, "noise", STACK, INFO], 2, 3],
    ["a list of error lines only is grouped whole", [ERROR, ERROR, ERROR, ERROR], 2, 0],
    ["a tail longer than the list is the whole list", [INFO, ERROR, STACK], 10, 0],
    ["an empty list", [], 5, 0],
  ] as [string, string[], number, number][])("%s", (_, lines, tail, from) => {
    const rows = lines.map((l) => (l === "noise" ? row("[12:00:00] [Server thread/WARN]: noisy", { noise: true }) : row(l)));
    expect(tailStart(rows, tail)).toBe(from);
    const heights = { row: 20, blockFrame: 40, blockRow: 20 };
    const ranges = (items: ReturnType<typeof groupItems>) => Array.from({ length: items.count }, (_, i) => itemRange(items, i));
    const partial = groupItems(rows, heights, from);
    const whole = ranges(groupItems(rows, heights));
    expect(partial.groupedFrom).toBe(from);
    expect(ranges(partial)).toEqual([
      ...Array.from({ length: from }, (_, i) => ({ from: i, to: i + 1, block: false })),
      ...whole.filter((r) => r.from >= from),
    ]);
  });

  it("the error level keeps stderr rows; info drops them", () => {
    const rows = [row("no level", { stream: "stderr" }), row("[t] [x/INFO]: hi")];
    expect(filterRows(rows, "", "error")).toHaveLength(1);
    expect(filterRows(rows, "", "info").map((r) => r.line)).toEqual(["[t] [x/INFO]: hi"]);
    expect(filterRows(rows, "HI", "all")).toHaveLength(1);
  });
});

describe("compactLogPrefix", () => {
  it.each([
    ["[12:34:56] [Server thread/WARN]: text", "[12:34:56 WARN]: text"],
    ["[12:34:56] [Worker/INFO] [org.mods.Plugin]: text", "[12:34:56 INFO]: [Plugin] text"],
    ["[12:34:56.789] [main/INFO] [net.minecraft.server.Main/]: text", "[12:34:56 INFO]: text"],
    ["[05Jan2024 12:34:56.123] [main/INFO] [cpw.mods.modlauncher.Launcher/MODLAUNCHER]: go", "[12:34:56 INFO]: [Launcher] go"],
    ["\x1b[32m[12:34:56] [main/INFO]: green", "\x1b[32m[12:34:56 INFO]: green"],
    ["[12:34:56] text", "text"],
    ["no prefix", "no prefix"],
  ])("%s", (line, expected) => expect(compactLogPrefix(line)).toBe(expected));
});

describe("ConsoleLine", () => {
  it.each([
    ["level chip from the header", row("[12:00:00] [Server thread/WARN]: careful"), "console-line raw warn"],
    ["stderr without a level is an error", row("oops", { stream: "stderr" }), "console-line raw error"],
    ["plain info", row("[12:00:00] [Server thread/INFO]: hi"), "console-line raw info"],
    ["own colours rule over the level", row("[12:00:00] [Server thread/ERROR]: red", { ansi: "\x1b[31m[12:00:00] [Server thread/ERROR]: red" }), "console-line raw"],
    ["own command", row("list", { stream: "input" }), "console-cmd mine"],
    ["chat", row("[12:00:00] [Server thread/INFO]: <Steve> hello"), "console-chat"],
    ["player command", row("[12:00:00] [Server thread/INFO]: Steve issued server command: /home"), "console-cmd"],
    ["a chat name with a blank is a plain line", row("[t] [x/INFO]: <Ste ve> hi"), "console-line raw info"],
  ])("%s", (_, r, className) => {
    const { container } = render(<ConsoleLine row={r} />);
    expect((container.firstElementChild as HTMLElement).className).toBe(className);
  });

  it("draws server text as text, never as markup", () => {
    const { container } = render(<ConsoleLine row={row('<img src=x onerror="alert(1)"> <b>bold</b>')} />);
    expect(container.querySelector("img, b")).toBeNull();
    expect(container.textContent).toContain("<b>bold</b>");
  });

  it("puts a slash before the user's own command", () => {
    const { container } = render(<ConsoleLine row={row("list", { stream: "input" })} />);
    expect(container.querySelector("code")?.textContent).toBe("/list");
  });
});

describe("consoleLineStore", () => {
  it("keeps the newest rows per server and tells listeners once per batch", () => {
    const store = createConsoleLineStore(3);
    let calls = 0;
    store.subscribe(() => calls++);
    store.append([row("1"), row("2"), row("x", { serverId: "t" })]);
    store.append([row("3"), row("4")]);
    expect(store.get("s").map((r) => r.line)).toEqual(["2", "3", "4"]);
    expect(store.get("t").map((r) => r.line)).toEqual(["x"]);
    expect(calls).toBe(2);
    store.replace("s", [row("a"), row("b"), row("c"), row("d")]);
    expect(store.get("s").map((r) => r.line)).toEqual(["b", "c", "d"]);
    store.clear("s");
    expect(store.get("s")).toEqual([]);
  });

  it("a console nobody reads still gives its newest rows whole when read, and the same list while nothing new came", () => {
    const store = createConsoleLineStore(100);
    const shown = row("shown", { serverId: "t" });
    store.append([shown]);
    const before = store.get("t");
    // 1,000 batches for "s" while only "t" is looked at
    for (let n = 0; n < 1000; n++) {
      store.append([row(`${n}a`), row(`${n}b`)]);
      expect(store.get("t")).toBe(before);
    }
    const lines = store.get("s").map((r) => r.line);
    expect(lines).toHaveLength(100);
    expect(lines[0]).toBe("950a");
    expect(lines[99]).toBe("999b");
    // read again with nothing new: the same list, as a snapshot must be
    expect(store.get("s")).toBe(store.get("s"));
    expect(store.ids().sort()).toEqual(["s", "t"]);
    store.clear("s");
    expect(store.get("s")).toEqual([]);
  });

  // rows of consoles nobody reads are held packed: read back, each must be as it came
  it("gives a console nobody read back as it came, row for row, however often it was read between", () => {
    const store = createConsoleLineStore(16);
    const forms: Partial<ConsoleRow>[] = [
      {},
      { noise: true },
      { stream: "stderr", ansi: "\x1b[31mred\x1b[0m" },
      { stream: "input", line: "" },
      { stream: "other" },
      { noise: undefined, ansi: undefined },
      { line: "한글 ✓ \u0000 tab\t" },
    ];
    const sent: ConsoleRow[] = [];
    for (let n = 0; n < 60; n++) {
      const batch = [0, 1, 2].map((k) => {
        const form = forms[(n * 3 + k) % forms.length];
        const r = row(`${n}.${k}`, form);
        for (const key of Object.keys(form) as (keyof ConsoleRow)[]) if (form[key] === undefined) delete r[key];
        // the program's rows carry their places; the page's own (RCON) none
        if (k !== 1) r.seq = n * 3 + k + 1;
        return r;
      });
      batch.splice(1, 0, row(`t${n}`, { serverId: "t" }));
      store.append(batch);
      sent.push(...batch.filter((r) => r.serverId === "s"));
      // now and then the console is opened, and then left again
      if (n % 25 === 24) expect(store.get("s")).toStrictEqual(sent.slice(-16));
    }
    expect(store.ids().sort()).toEqual(["s", "t"]);
    expect(store.get("s")).toStrictEqual(sent.slice(-16));
    expect(store.get("t").map((r) => r.line)).toEqual(Array.from({ length: 16 }, (_, i) => `t${44 + i}`));
  });

  it("changes the open console's list in place under a new version, while a snapshot stays as it was", () => {
    const store = createConsoleLineStore(40);
    const lines = (from: number, to: number) => Array.from({ length: to - from }, (_, i) => `${from + i}`);
    store.append([row("0"), row("1")]);
    const live = store.live("s");
    const snapshot = store.get("s");
    const seen = [store.version("s")];
    // the open console reads after every batch
    for (let n = 2; n < 44; n += 3) {
      store.append(lines(n, n + 3).map((line) => row(line)));
      expect(store.live("s")).toBe(live);
      seen.push(store.version("s"));
    }
    expect(live.map((r) => r.line)).toEqual(lines(4, 44));
    expect(snapshot.map((r) => r.line)).toEqual(["0", "1"]);
    expect(store.get("s").map((r) => r.line)).toEqual(lines(4, 44));
    expect(store.version("s")).toBe(seen.at(-1));
    // cleared and filled again: never a version seen before
    store.clear("s");
    seen.push(store.version("s"));
    store.append([row("new")]);
    seen.push(store.version("s"));
    expect(new Set(seen).size).toBe(seen.length);
    expect(store.live("s").map((r) => r.line)).toEqual(["new"]);
  });

  it("clears and replaces a console held packed", () => {
    const store = createConsoleLineStore(8);
    let calls = 0;
    store.subscribe(() => calls++);
    store.append(Array.from({ length: 20 }, (_, i) => at(i + 1)));
    const since = store.mark("s");
    store.append([at(21), at(22)]);
    store.replace("s", [at(20), at(21)], since);
    expect(store.get("s").map((r) => r.seq)).toEqual([20, 21, 22]);
    store.append(Array.from({ length: 20 }, (_, i) => at(i + 23)));
    calls = 0;
    store.clear("s");
    expect(calls).toBe(1);
    expect(store.get("s")).toEqual([]);
    expect(store.ids()).toEqual([]);
  });

  // a snapshot asked for while lines still arrive must lose none and repeat none
  it.each([
    { name: "lines after the snapshot", snapshot: [1, 2], arrived: [3, 4], want: [1, 2, 3, 4] },
    { name: "lines the snapshot already holds", snapshot: [1, 2, 3], arrived: [2, 3, 4], want: [1, 2, 3, 4] },
    { name: "nothing new", snapshot: [1, 2], arrived: [], want: [1, 2] },
    { name: "an empty snapshot", snapshot: [], arrived: [2], want: [2] },
    // a flood the page heard more of than the program still keeps
    { name: "lines from before the snapshot's first", snapshot: [4, 5], arrived: [2, 3, 4, 5], want: [4, 5] },
    { name: "lines from before its first and after its last", snapshot: [4, 5], arrived: [2, 3, 4, 5, 6], want: [4, 5, 6] },
    // a batcher far behind the console: all it brought is older than the snapshot
    { name: "none of the lines of a lagging batcher", snapshot: [8, 9], arrived: [2, 3], want: [8, 9] },
    { name: "a row the page made itself", snapshot: [1, 2], arrived: [2, "rcon", 3], want: [1, 2, "rcon", 3] },
  ])("a replace keeps $name", ({ snapshot, arrived, want }) => {
    const store = createConsoleLineStore();
    store.append([at(1)]);
    const since = store.mark("s");
    const rowOf = (x: number | string) => (typeof x === "number" ? at(x) : row(x));
    store.append(arrived.map(rowOf));
    store.replace("s", snapshot.map(rowOf), since);
    expect(store.get("s").map((r) => r.seq ?? r.line)).toEqual(want);
  });

  it("adds of a batch only the rows past those held, and says where places were skipped", () => {
    const store = createConsoleLineStore();
    let calls = 0;
    store.subscribe(() => calls++);
    expect(store.append([at(1), at(2), at(1, "t")])).toEqual([]);
    expect(store.append([at(2), at(3), at(4)])).toEqual([]);
    expect(store.append([at(1), at(2)])).toEqual([]);
    expect(calls).toBe(2);
    expect(store.append([at(7), at(5, "t"), at(8), at(10)])).toEqual(["s", "t"]);
    expect(store.get("s").map((r) => r.seq)).toEqual([1, 2, 3, 4, 7, 8, 10]);
    expect(store.get("t").map((r) => r.seq)).toEqual([1, 5]);
    // read anew, the console holds no hole; a console emptied takes what comes
    store.replace("s", [at(9), at(10)]);
    expect(store.append([at(10), at(11)])).toEqual([]);
    store.clear("t");
    expect(store.append([at(40, "t")])).toEqual([]);
    expect(store.get("s").map((r) => r.seq)).toEqual([9, 10, 11]);
    expect(store.get("t").map((r) => r.seq)).toEqual([40]);
  });

  // The program's batcher far behind its console: the page reads the console
  // whole while the batches still bring older rows, before the answer and
  // long after it. Then only the rows past the read come on, each once.
  it("shows each row once and in order after a read, however late the batches are", async () => {
    const store = createConsoleLineStore(50);
    const batch = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => at(from + i));
    store.append(batch(1, 5));
    let answer!: (rows: ConsoleRow[]) => void;
    const reading = reloadConsole("s", store, () => new Promise((done) => (answer = done)));
    // while the read is on its way: rows it holds and rows from before it
    store.append(batch(6, 10));
    // the program keeps its newest 20 of 800
    answer(batch(781, 800));
    await reading;
    for (let from = 11; from <= 800; from += 10) store.append(batch(from, from + 9));
    store.append(batch(801, 805));
    const want = [...Array.from({ length: 20 }, (_, i) => 781 + i), 801, 802, 803, 804, 805];
    expect(store.get("s").map((r) => r.line)).toEqual(want.map((n) => `Line ${n}`));
  });

  it("mends a console whose rows skipped places by reading it anew, once at a time", async () => {
    const store = createConsoleLineStore();
    const answers: ((rows: ConsoleRow[]) => void)[] = [];
    const read = () => new Promise<ConsoleRow[]>((done) => answers.push(done));
    store.append([at(1)]);
    for (const id of store.append([at(5), at(6)])) void mendConsole(id, store, read);
    for (const id of store.append([at(9)])) void mendConsole(id, store, read);
    for (const id of store.append([at(12)])) void mendConsole(id, store, read);
    expect(answers).toHaveLength(1);
    answers[0](Array.from({ length: 10 }, (_, i) => at(i + 1)));
    await vi.waitFor(() => expect(answers).toHaveLength(2));
    answers[1](Array.from({ length: 12 }, (_, i) => at(i + 1)));
    await vi.waitFor(() => expect(store.get("s").map((r) => r.seq)).toEqual(Array.from({ length: 12 }, (_, i) => i + 1)));
    expect(answers).toHaveLength(2);
  });
});
