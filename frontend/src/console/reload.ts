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
