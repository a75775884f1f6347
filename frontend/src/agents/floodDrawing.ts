// Two inner ways of xterm.js that cost a flood of output its drawing, mended
// from outside as scrollSync.ts does: an xterm without these inner shapes is
// left as it is, only slower.
import type { Terminal } from "@xterm/xterm";

type Point = [number, number] | undefined;
type SelectionRedraw = (start: Point, end: Point, columnMode: boolean) => void;
interface Inner {
  _core?: {
    _renderService?: { handleSelectionChanged?: SelectionRedraw };
    coreService?: { decPrivateModes?: { synchronizedOutput?: unknown } };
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
