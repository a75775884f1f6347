import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// jsdom has no canvas, and xterm asks for one as it loads: it measures without
vi.hoisted(() => {
  HTMLCanvasElement.prototype.getContext = (() => null) as typeof HTMLCanvasElement.prototype.getContext;
});

import { Terminal } from "@xterm/xterm";
import { drawingHold, skipEmptySelectionRedraws } from "./floodDrawing";

interface Drawn {
  renderRows(start: number, end: number): void;
  handleSelectionChanged(...args: unknown[]): void;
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
    }
  });
});
