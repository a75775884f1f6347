import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// jsdom has no canvas, and xterm asks for one as it loads: it measures without
vi.hoisted(() => {
  HTMLCanvasElement.prototype.getContext = (() => null) as typeof HTMLCanvasElement.prototype.getContext;
});

import { Terminal } from "@xterm/xterm";
import { syncScrollOncePerFrame } from "./scrollSync";

// frames that run only when the test says so
function frames() {
  const waiting = new Map<number, FrameRequestCallback>();
  let next = 0;
  return {
    frame: (run: FrameRequestCallback) => (waiting.set(++next, run), next),
    cancel: (id: number) => void waiting.delete(id),
    pending: () => waiting.size,
    runAll() {
      const now = [...waiting.values()];
      waiting.clear();
      for (const run of now) run(0);
    },
  };
}

type Calls = unknown[][];
const withSync = () => {
  const calls: Calls = [];
  const viewport = { _sync: (...args: unknown[]) => void calls.push(args) };
  return { terminal: { _core: { _viewport: viewport } } as unknown as Terminal, viewport, calls };
};

describe("syncScrollOncePerFrame", () => {
  it("holds the per-line catch-ups for one frame and passes xterm's own through", () => {
    const f = frames();
    const { terminal, viewport, calls } = withSync();
    syncScrollOncePerFrame(terminal, f.frame, f.cancel);
    for (let i = 0; i < 1000; i++) viewport._sync();
    expect(calls).toEqual([]);
    expect(f.pending()).toBe(1);
    viewport._sync(7);
    viewport._sync(undefined);
    expect(calls).toEqual([[7], [undefined]]);
    f.runAll();
    // the held one catches up to where the buffer is then: no place given
    expect(calls).toEqual([[7], [undefined], []]);
    viewport._sync();
    f.runAll();
    expect(calls.length).toBe(4);
  });

  it("undoes itself, dropping a catch-up still held", () => {
    const f = frames();
    const { terminal, viewport, calls } = withSync();
    const original = viewport._sync;
    const undo = syncScrollOncePerFrame(terminal, f.frame, f.cancel);
    viewport._sync();
    undo();
    expect(viewport._sync).toBe(original);
    expect(f.pending()).toBe(0);
    expect(calls).toEqual([]);
  });

  it("leaves an xterm without that inner shape as it is", () => {
    const f = frames();
    for (const odd of [{}, { _core: {} }, { _core: { _viewport: { _sync: 1 } } }]) {
      expect(() => syncScrollOncePerFrame(odd as unknown as Terminal, f.frame, f.cancel)()).not.toThrow();
    }
    expect(f.pending()).toBe(0);
  });

  describe("on the xterm.js the pane draws with", () => {
    let box: HTMLDivElement;
    beforeEach(() => {
      box = document.body.appendChild(document.createElement("div"));
    });
    afterEach(() => {
      box.remove();
      vi.restoreAllMocks();
    });

    it("catches its scroll bar up once for a flood of lines, not once a line", async () => {
      const terminal = new Terminal({ rows: 10, scrollback: 5000 });
      terminal.open(box);
      const viewport = (terminal as unknown as { _core: { _viewport: { _sync(...args: unknown[]): void } } })._core._viewport;
      const bare = vi.spyOn(viewport, "_sync");
      const f = frames();
      syncScrollOncePerFrame(terminal, f.frame, f.cancel);
      await new Promise<void>((done) => terminal.write("a line\r\n".repeat(2000), done));
      expect(bare).not.toHaveBeenCalled();
      f.runAll();
      expect(bare.mock.calls).toEqual([[]]);
      expect(terminal.buffer.active.viewportY).toBe(terminal.buffer.active.baseY);
      terminal.dispose();
    });
  });
});
