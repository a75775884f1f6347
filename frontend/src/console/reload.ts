// A console's rows taken from what the program keeps, in place of the page's
// own: when a server's view opens, after a start the program refused, when
// the page missed events and when a batch skipped places. Rows that arrive
// while the answer is on its way stay after it, less those it holds.
import { api } from "../api";
import { oneAtATime } from "../oneAtATime";
import type { ConsoleRow } from "./lines";
import { consoleLineStore, type ConsoleLineStore } from "./store";

type Read = (id: string) => Promise<ConsoleRow[]>;

export async function reloadConsole(id: string, store = consoleLineStore, read: Read | undefined = api.getConsoleLogs): Promise<void> {
  if (!read) return;
  const since = store.mark(id);
  const rows = await read(id);
  store.replace(id, rows, since);
}

const mending = new WeakMap<ConsoleLineStore, Map<string, () => Promise<void>>>();

/**
 * Reads a console anew after its rows skipped places: once at a time per
 * server, however many batches skip meanwhile.
 */
export function mendConsole(id: string, store = consoleLineStore, read: Read | undefined = api.getConsoleLogs): Promise<void> {
  let runs = mending.get(store);
  if (!runs) mending.set(store, (runs = new Map()));
  let run = runs.get(id);
  if (!run) runs.set(id, (run = oneAtATime(() => reloadConsole(id, store, read))));
  return run();
}
