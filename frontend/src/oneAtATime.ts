// One run at a time of work that many callers ask for: the server list's
// reload, a missed-events catch-up.

/**
 * Runs `work` when asked, one run at a time: asked again while it runs, it
 * runs once more after, however often it was asked meanwhile, since the run
 * in flight may have read what the caller just changed. Every caller's
 * promise settles once a run begun after its ask is done.
 */
export function oneAtATime(work: () => Promise<unknown>): () => Promise<void> {
  let running: Promise<void> | null = null;
  let again = false;
  return (): Promise<void> => {
    if (running) {
      again = true;
      return running;
    }
    running = (async () => {
      do {
        again = false;
        try {
          await work();
        } catch {
          // the work says its own failures; the next ask tries again
        }
      } while (again);
      running = null;
    })();
    return running;
  };
}
