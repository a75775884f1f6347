import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// jsdom has no canvas, and xterm asks for one as it loads: it measures without
vi.hoisted(() => {
  HTMLCanvasElement.prototype.getContext = (() => null) as typeof HTMLCanvasElement.prototype.getContext;
});

import { Terminal } from "@xterm/xterm";
import { drawingHold, forgetsAfter, glyphWidthWarmer, skipEmptySelectionRedraws, type WhenIdle } from "./floodDrawing";
import { dropUnseen } from "./terminalWrites";

interface Drawn {
  renderRows(start: number, end: number): void;
  handleSelectionChanged(...args: unknown[]): void;
  _widthCache: { _measure(glyph: string, face: number): number };
}
const renderer = (terminal: Terminal) =>
  (terminal as unknown as { _core: { _renderService: { _renderer: { value: Drawn } } } })._core._renderService._renderer
    .value;
const write = (terminal: Terminal, data: string) => new Promise<void>((done) => terminal.write(data, done));
// the page's next frames: xterm draws and brings its selection up to date in them
const frames = async (count = 3) => {
  for (let i = 0; i < count; i++) await new Promise((done) => requestAnimationFrame(done));
};

describe("a flood's drawing on the xterm.js the pane draws with", () => {
  let box: HTMLDivElement;
  let terminal: Terminal;
  beforeEach(() => {
    box = document.body.appendChild(document.createElement("div"));
    terminal = new Terminal({ rows: 10, cols: 40, scrollback: 5000 });
    terminal.open(box);
  });
  afterEach(() => {
    terminal.dispose();
    box.remove();
    vi.restoreAllMocks();
  });

  it("draws no selection for a flood with none shown, and still draws one shown and its clearing", async () => {
    // the first drawing brings the selection up to date once, on its own road
    await write(terminal, "first\r\n");
    await frames();
    const selection = vi.spyOn(renderer(terminal), "handleSelectionChanged");
    const undo = skipEmptySelectionRedraws(terminal);
    await write(terminal, "a line\r\n".repeat(2000));
    await frames();
    expect(selection).not.toHaveBeenCalled();

    terminal.select(0, 0, 5);
    await frames();
    const shown = selection.mock.calls.length;
    expect(shown).toBeGreaterThan(0);
    // a shown selection moves with the lines
    await write(terminal, "a line\r\n".repeat(3));
    await frames();
    expect(selection.mock.calls.length).toBeGreaterThan(shown);
    terminal.clearSelection();
    await frames();
    const cleared = selection.mock.calls.length;
    expect(selection.mock.calls.at(-1)?.[0]).toBeUndefined();

    await write(terminal, "a line\r\n".repeat(2000));
    await frames();
    expect(selection.mock.calls.length).toBe(cleared);
    undo();
    await write(terminal, "a line\r\n".repeat(10));
    await frames();
    expect(selection.mock.calls.length).toBeGreaterThan(cleared);
  });

  it("parses a held write undrawn and draws it all once released, through a reset", async () => {
    // the selection's redraws would draw the rows past the hold
    skipEmptySelectionRedraws(terminal);
    const hold = drawingHold(terminal)!;
    const rows = vi.spyOn(renderer(terminal), "renderRows");
    terminal.reset();
    await frames();
    rows.mockClear();
    expect(hold(true)).toBe(true);
    expect(terminal.modes.synchronizedOutputMode).toBe(true);
    await write(terminal, "held\r\n".repeat(50));
    await frames();
    expect(rows).not.toHaveBeenCalled();
    hold(false);
    await frames();
    expect(rows).toHaveBeenCalledWith(0, 9);
    expect(terminal.modes.synchronizedOutputMode).toBe(false);
  });

  it("refuses a hold while the program holds the drawing itself", async () => {
    const hold = drawingHold(terminal)!;
    await write(terminal, "\u001b[?2026h");
    expect(hold(true)).toBe(false);
    await write(terminal, "\u001b[?2026l");
    expect(hold(true)).toBe(true);
  });

  it("leaves an xterm without those inner shapes as it is", () => {
    for (const odd of [{}, { _core: {} }, { _core: { _renderService: { handleSelectionChanged: 1 } } },
      { _core: { coreService: { decPrivateModes: {} } } }]) {
      const other = odd as unknown as Terminal;
      expect(() => skipEmptySelectionRedraws(other)()).not.toThrow();
      expect(drawingHold(other)).toBeNull();
      expect(forgetsAfter(other)()).toBeNull();
    }
  });
});

describe("output a terminal would forget unseen", () => {
  const lines = (count: number, width = 30, from = 0) =>
    Array.from({ length: count }, (_, i) => `${from + i} ${"x".repeat(width)}\r\n`).join("");
  // all a terminal keeps and shows: every row of the screen and its
  // scrollback, how it wraps, its first cell's colour and face, the cursor
  // and the view
  const kept = (terminal: Terminal) => {
    const b = terminal.buffer.active;
    const rows = Array.from({ length: b.length }, (_, i) => {
      const line = b.getLine(i)!;
      const cell = line.getCell(0)!;
      return [line.translateToString(), line.isWrapped, cell.getFgColor(), cell.getBgColor(), cell.isBold()];
    });
    return { rows, x: b.cursorX, y: b.cursorY, base: b.baseY, view: b.viewportY };
  };
  const terminals: Terminal[] = [];
  const fresh = () => {
    const terminal = new Terminal({ rows: 10, cols: 40, scrollback: 50, allowProposedApi: true });
    terminals.push(terminal);
    return terminal;
  };
  afterEach(() => terminals.splice(0).forEach((t) => t.dispose()));

  it.each([
    ["after a prompt", "$ ", lines(300), 0],
    ["in a colour and face set before it", "\u001b[1;31;44m", lines(300), 0],
    ["over old rows, with the cursor sent to the top", lines(8, 38) + "\u001b[H", lines(300, 3), 0],
    ["with the view scrolled up into the scrollback", lines(100), lines(300), 30],
    ["in lines longer than the screen is wide", "", lines(300, 70), 0],
    ["of wide characters and a pair", "", "한글 \u{1F642} 폭이 넓은 글자\r\n".repeat(300), 0],
    ["up to the first escape in it", "", lines(200) + "\u001b[32mgreen\r\n" + lines(150), 0],
    ["with a tab, and a line not ended yet", "", lines(300).replace(/x /g, "x\t") + "half a li", 0],
  ])("leaves it as the whole would: %s", async (_, before, flood, scrolledUp) => {
    const whole = fresh();
    const dropped = fresh();
    for (const t of [whole, dropped]) {
      await write(t, before);
      t.scrollLines(-scrolledUp);
    }
    await write(whole, flood);
    const count = forgetsAfter(dropped)();
    expect(count).toBe(50 + 4 * 10);
    const pieces = [flood.slice(0, 777), flood.slice(777, 5000), flood.slice(5000)];
    expect(dropUnseen(pieces, count!)).toBeGreaterThan(flood.length / 3);
    await write(dropped, pieces.join(""));
    expect(kept(dropped)).toEqual(kept(whole));
  });

  it.each([
    ["a sequence begun", "\u001b]0;a title not ended", "\u0007"],
    ["half a character", "\ud83d", "\ude42"],
    ["a scrolling region", "\u001b[2;8r", "\u001b[r"],
    ["the other screen", "\u001b[?1049h", "\u001b[?1049l"],
  ])("forgets nothing after %s, until it is over", async (_, begun, over) => {
    const terminal = fresh();
    await write(terminal, "$ " + begun);
    expect(forgetsAfter(terminal)()).toBeNull();
    await write(terminal, over);
    expect(forgetsAfter(terminal)()).toBe(90);
  });
});

// The page's idle turns, run by hand: each slice may go on `budget` times.
function idleTurns(budget = Infinity) {
  const turns: ((left: () => number) => void)[] = [];
  const whenIdle: WhenIdle = (run) => {
    turns.push(run);
    return () => turns.splice(turns.indexOf(run), 1);
  };
  const runOne = () => {
    let asked = 0;
    turns.shift()!(() => budget - ++asked);
  };
  return { whenIdle, turns, runOne };
}

describe("a fresh pane warmed up while it is idle", () => {
  let box: HTMLDivElement;
  let terminal: Terminal;
  // jsdom lays nothing out: xterm's measuring element gets a width by its text
  const offsetWidth = Object.getOwnPropertyDescriptor(HTMLElement.prototype, "offsetWidth")!;
  beforeEach(() => {
    Object.defineProperty(HTMLElement.prototype, "offsetWidth", {
      configurable: true,
      get(this: HTMLElement) {
        return this.classList.contains("xterm-char-measure-element") ? 8 * (this.textContent?.length ?? 0) : 0;
      },
    });
    box = document.body.appendChild(document.createElement("div"));
    terminal = new Terminal({ rows: 10, cols: 40 });
    terminal.open(box);
  });
  afterEach(() => {
    terminal.dispose();
    box.remove();
    Object.defineProperty(HTMLElement.prototype, "offsetWidth", offsetWidth);
    vi.restoreAllMocks();
  });
  const ascii = Array.from({ length: 95 }, (_, i) => String.fromCharCode(32 + i)).join("");
  const faces = ["", "\u001b[1m", "\u001b[3m", "\u001b[1;3m"].map((face) => `${face}${ascii}\u001b[0m\r\n`).join("");

  it("measures printable ASCII in every face ahead, drawing nothing, so a flood of it measures none", async () => {
    await frames();
    const measure = vi.spyOn(renderer(terminal)._widthCache, "_measure");
    const rows = vi.spyOn(renderer(terminal), "renderRows");
    const idle = idleTurns(20);
    const glyphs = glyphWidthWarmer(terminal, () => false, idle.whenIdle);
    glyphs.warm();
    // a second ask while it warms starts no second round of slices
    glyphs.warm();
    expect(idle.turns).toHaveLength(1);
    let slices = 0;
    while (idle.turns.length > 0) {
      idle.runOne();
      slices++;
    }
    expect(slices).toBeGreaterThan(10);
    // all but the few the widget measured as it opened
    expect(measure.mock.calls.length).toBeGreaterThan(4 * 95 - 5);
    await frames();
    expect(rows).not.toHaveBeenCalled();
    expect(terminal.buffer.active.getLine(0)?.translateToString(true)).toBe("");

    measure.mockClear();
    await write(terminal, faces.repeat(3));
    await frames();
    expect(rows).toHaveBeenCalled();
    expect(measure).not.toHaveBeenCalled();
  });

  it("warms again after the widths are emptied, and stops when asked", async () => {
    const measure = vi.spyOn(renderer(terminal)._widthCache, "_measure");
    const idle = idleTurns();
    const glyphs = glyphWidthWarmer(terminal, () => false, idle.whenIdle);
    glyphs.warm();
    idle.runOne();
    const first = measure.mock.calls.length;
    expect(first).toBeGreaterThan(4 * 95 - 5);
    // warm already: another round only looks the widths up
    glyphs.warm();
    idle.runOne();
    expect(measure.mock.calls.length).toBe(first);
    // a new font size empties them
    terminal.options.fontSize = 20;
    glyphs.warm();
    idle.runOne();
    expect(measure.mock.calls.length - first).toBeGreaterThanOrEqual(4 * 95);
    // a page never idle for long: one glyph a slice, until stopped
    terminal.options.fontSize = 12;
    const slow = idleTurns(0);
    const stopped = glyphWidthWarmer(terminal, () => false, slow.whenIdle);
    stopped.warm();
    measure.mockClear();
    for (let i = 0; i < 5; i++) slow.runOne();
    expect(measure).toHaveBeenCalledTimes(5);
    stopped.stop();
    expect(slow.turns).toHaveLength(0);
  });

  it("waits while a flood is drawn, and goes on after it", () => {
    const measure = vi.spyOn(renderer(terminal)._widthCache, "_measure");
    terminal.options.fontSize = 18;
    measure.mockClear();
    let flooding = true;
    const idle = idleTurns();
    glyphWidthWarmer(terminal, () => flooding, idle.whenIdle).warm();
    for (let i = 0; i < 5; i++) idle.runOne();
    expect(measure).not.toHaveBeenCalled();
    expect(idle.turns).toHaveLength(1);
    flooding = false;
    idle.runOne();
    expect(measure.mock.calls.length).toBeGreaterThan(4 * 95 - 5);
    expect(idle.turns).toHaveLength(0);
  });

  it("leaves an xterm without a glyph cache as it is", () => {
    const idle = idleTurns();
    for (const odd of [{}, { _core: { _renderService: {} } }, { _core: { _renderService: { _renderer: { value: { _widthCache: {} } } } } }]) {
      const glyphs = glyphWidthWarmer(odd as unknown as Terminal, () => false, idle.whenIdle);
      expect(() => glyphs.warm()).not.toThrow();
      glyphs.stop();
    }
    expect(idle.turns).toHaveLength(0);
  });
});
