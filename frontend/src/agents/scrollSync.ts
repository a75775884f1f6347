// xterm.js brings its scroll bar up to date on every line that scrolls the
// screen, at once: in a flood of output that costs as much as printing the
// lines. The bar is drawn once a frame, so it is brought up to date once a
// frame. What xterm itself asks for later (a resize, a buffer switch) goes on
// as it does.
import type { Terminal } from "@xterm/xterm";

type Sync = (...args: unknown[]) => void;
interface WithViewport {
  _core?: { _viewport?: { _sync?: Sync } };
}

/** Makes the scroll bar's per-line catch-up wait for the next frame; the returned function undoes it. */
export function syncScrollOncePerFrame(terminal: Terminal, frame = requestAnimationFrame, cancel = cancelAnimationFrame): () => void {
  const viewport = (terminal as unknown as WithViewport)._core?._viewport;
  const sync = viewport?._sync;
  // another xterm build without this inner shape is left as it is
  if (!viewport || typeof sync !== "function") return () => {};
  let queued = 0;
  viewport._sync = (...args: unknown[]) => {
    // with a place given, it is xterm's own deferred catch-up
    if (args.length > 0) return sync.apply(viewport, args);
    if (queued) return;
    queued = frame(() => {
      queued = 0;
      sync.call(viewport);
    });
  };
  return () => {
    if (queued) cancel(queued);
    viewport._sync = sync;
  };
}
