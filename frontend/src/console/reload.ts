// A console's rows taken from what the program keeps, in place of the page's
// own: when a server's view opens, after a start the program refused, and
// when the page missed events. Rows that arrive while the answer is on its
// way stay after it.
import { api } from "../api";
import type { ConsoleRow } from "./lines";
import { consoleLineStore } from "./store";

export async function reloadConsole(id: string, store = consoleLineStore): Promise<void> {
  if (!api.getConsoleLogs) return;
  const since = store.mark(id);
  const rows: ConsoleRow[] = await api.getConsoleLogs(id);
  store.replace(id, rows, since);
}

/**
 * Runs `work` when asked, one run at a time: asked again while it runs, it
 * runs once more after, however often it was asked meanwhile.
 */
export function oneAtATime(work: () => Promise<unknown>): () => Promise<void> {
  let running: Promise<void> | null = null;
  let again = false;
  const go = (): Promise<void> => {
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
          // the next miss, or the screen's own reload, tries again
        }
      } while (again);
      running = null;
    })();
    return running;
  };
  return go;
}
