// Inner ways of xterm.js that cost a flood of output its drawing, mended
// from outside as scrollSync.ts does: an xterm without these inner shapes is
// left as it is, only slower.
import type { Terminal } from "@xterm/xterm";

type Point = [number, number] | undefined;
type SelectionRedraw = (start: Point, end: Point, columnMode: boolean) => void;
interface WidthCache {
  get(glyph: string, bold: boolean, italic: boolean): number;
}
interface Inner {
  _core?: {
    _renderService?: { handleSelectionChanged?: SelectionRedraw; _renderer?: { value?: { _widthCache?: WidthCache } } };
    coreService?: { decPrivateModes?: { synchronizedOutput?: unknown } };
    _bufferService?: { buffers?: { active?: { scrollTop?: number; scrollBottom?: number }; normal?: unknown } };
    _inputHandler?: {
      _parser?: { currentState?: number };
      _parseStack?: { paused?: boolean };
      _stringDecoder?: { _interim?: number };
    };
  };
}

const noSelection = (start: Point, end: Point) => !start || !end || (start[0] === end[0] && start[1] === end[1]);

/**
 * Every line that scrolls the screen asks for the selection to be drawn
 * again, and xterm then draws every row once more in that frame, besides
 * the frame's own drawing, and even while its output is held (below). With
 * no selection shown before and none after there is nothing to draw.
 * Returns the undoing.
 */
export function skipEmptySelectionRedraws(terminal: Terminal): () => void {
  const service = (terminal as unknown as Inner)._core?._renderService;
  const redraw = service?.handleSelectionChanged;
  if (!service || typeof redraw !== "function") return () => {};
  let shownNone = true;
  service.handleSelectionChanged = (start, end, columnMode) => {
    const none = noSelection(start, end);
    if (none && shownNone) return;
    shownNone = none;
    redraw.call(service, start, end, columnMode);
  };
  return () => {
    service.handleSelectionChanged = redraw;
  };
}

/**
 * Holds the widget's drawing while it parses, as a program's synchronized
 * output (DEC mode 2026) does, and releases it with one drawing of all.
 * Set out of band, between writes, so it never lands inside a sequence of
 * the program's output. A hold is refused while the program holds the
 * drawing itself; xterm ends any hold left on for a second. Null for an
 * xterm without that inner shape.
 */
export function drawingHold(terminal: Terminal): ((hold: boolean) => boolean) | null {
  const core = (terminal as unknown as Inner)._core?.coreService;
  // looked up at each call: a reset puts new modes in place
  const modes = () => core?.decPrivateModes;
  if (typeof modes()?.synchronizedOutput !== "boolean") return null;
  return (hold) => {
    const now = modes();
    if (!now) return false;
    if (!hold) {
      now.synchronizedOutput = false;
      terminal.refresh(0, terminal.rows - 1);
      return false;
    }
    if (now.synchronizedOutput) return false;
    now.synchronizedOutput = true;
    return true;
  };
}

// the parser between sequences, printing
const GROUND = 0;

/**
 * How many lines of output, written now, would leave nothing written before
 * them to be seen: once the cursor is at the foot of the screen, each
 * scrolls one row out, and the screen and all its scrollback go (counted
 * with the screen twice over, for one that grows before the write is
 * parsed). Null while what was written before could still matter to what
 * comes (a sequence begun, half a character, a scrolling region, the other
 * screen) and for an xterm without these inner shapes.
 */
export function forgetsAfter(terminal: Terminal): () => number | null {
  const core = (terminal as unknown as Inner)._core;
  return () => {
    const buffers = core?._bufferService?.buffers;
    const input = core?._inputHandler;
    const screen = buffers?.active;
    if (!screen || screen !== buffers.normal) return null;
    if (screen.scrollTop !== 0 || screen.scrollBottom !== terminal.rows - 1) return null;
    if (input?._parser?.currentState !== GROUND || input._parseStack?.paused !== false) return null;
    if (input._stringDecoder?._interim !== 0) return null;
    return (terminal.options.scrollback ?? 1000) + 4 * terminal.rows;
  };
}

/** Runs `run` when the page has time, with the time it has left; returns the cancelling. */
export type WhenIdle = (run: (left: () => number) => void) => () => void;

const IDLE_SLICE_MS = 6;
const IDLE_GAP_MS = 10;
const pageIdle: WhenIdle = (run) => {
  if (typeof requestIdleCallback === "function") {
    const id = requestIdleCallback((deadline) => run(() => deadline.timeRemaining()));
    return () => cancelIdleCallback(id);
  }
  // a page without idle callbacks (WebKitGTK) gets short slices, far apart
  // enough for a frame and an event between them
  const id = setTimeout(() => {
    const end = performance.now() + IDLE_SLICE_MS;
    run(() => end - performance.now());
  }, IDLE_GAP_MS);
  return () => clearTimeout(id);
};

// printable ASCII in the four faces a program may ask for
const GLYPHS = Array.from({ length: 0x7f - 0x20 }, (_, i) => String.fromCharCode(0x20 + i));
const FACES: [bold: boolean, italic: boolean][] = [[false, false], [true, false], [false, true], [true, true]];

/**
 * xterm's DOM renderer measures a glyph the first time it draws it, with a
 * layout forced in the middle of its drawing: in a fresh pane's first
 * frames of a flood that is a third of a frame. `warm()` measures printable
 * ASCII ahead, while the page is idle, in xterm's own hidden measuring
 * element, so nothing is drawn. A glyph measured before is only looked up,
 * so warming again after a resize (which may bring a new character size and
 * an emptied cache) costs little. While a flood is being drawn it waits: a
 * slice would lengthen a frame of it, and the widget measures what it draws.
 */
export function glyphWidthWarmer(
  terminal: Terminal,
  flooding: () => boolean,
  whenIdle: WhenIdle = pageIdle,
): { warm(): void; stop(): void } {
  const service = (terminal as unknown as Inner)._core?._renderService;
  const cache = () => {
    const found = service?._renderer?.value?._widthCache;
    return typeof found?.get === "function" ? found : null;
  };
  let cancel: (() => void) | null = null;
  let next = 0;
  const slice = (left: () => number) => {
    cancel = null;
    const widths = cache();
    if (!widths) return;
    if (flooding()) {
      cancel = whenIdle(slice);
      return;
    }
    const total = GLYPHS.length * FACES.length;
    // at least one glyph a slice, so a page that is never idle for long still gets there
    do {
      const [bold, italic] = FACES[Math.floor(next / GLYPHS.length)];
      widths.get(GLYPHS[next % GLYPHS.length], bold, italic);
      next++;
    } while (next < total && left() > 0);
    if (next < total) cancel = whenIdle(slice);
  };
  return {
    warm() {
      if (!cache()) return;
      // from the start again: the cache may have been emptied halfway
      next = 0;
      cancel ??= whenIdle(slice);
    },
    stop() {
      cancel?.();
      cancel = null;
    },
  };
}
