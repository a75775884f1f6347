// Console rows per server for the window's lifetime, newest 10,000 kept; the
// open console redraws on every change.
import type { ConsoleRow } from "./lines";

export const MAX_ROWS = 10_000;
const EMPTY: readonly ConsoleRow[] = Object.freeze([]);

/** Whether `a` from `start` on equals the first `count` rows of `b`. */
function sameRows(a: readonly ConsoleRow[], start: number, b: readonly ConsoleRow[], count: number): boolean {
  for (let i = 0; i < count; i++) {
    if (a[start + i].line !== b[i].line || a[start + i].stream !== b[i].stream) return false;
  }
  return true;
}

export function createConsoleLineStore(limit = MAX_ROWS) {
  const rows = new Map<string, readonly ConsoleRow[]>();
  // rows ever appended per server, so a snapshot fetched meanwhile can keep them
  const appended = new Map<string, number>();
  const listeners = new Set<() => void>();
  const notify = () => {
    for (const listener of [...listeners]) listener();
  };
  const cut = (list: readonly ConsoleRow[]) => (list.length > limit ? list.slice(list.length - limit) : list);
  return {
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    get(serverId: string): readonly ConsoleRow[] {
      return rows.get(serverId) ?? EMPTY;
    },
    /** The servers whose rows are held. */
    ids(): string[] {
      return [...rows.keys()];
    },
    /** A batch of rows of any servers, appended in order; one notification. */
    append(batch: readonly ConsoleRow[]) {
      if (batch.length === 0) return;
      const grouped = new Map<string, ConsoleRow[]>();
      for (const row of batch) {
        const list = grouped.get(row.serverId);
        if (list) list.push(row);
        else grouped.set(row.serverId, [row]);
      }
      for (const [id, added] of grouped) {
        const old = rows.get(id) ?? EMPTY;
        // copy only what stays, so a full store costs the same as a small one
        const keepOld = Math.max(0, Math.min(old.length, limit - added.length));
        const next = old.slice(old.length - keepOld);
        for (let i = Math.max(0, added.length - limit); i < added.length; i++) next.push(added[i]);
        rows.set(id, next);
        appended.set(id, (appended.get(id) ?? 0) + added.length);
      }
      notify();
    },
    /** Where the appends stand now; pass it to `replace` with a snapshot asked for now. */
    mark(serverId: string): number {
      return appended.get(serverId) ?? 0;
    },
    /**
     * The program's own rows in place of ours. With a mark, rows appended
     * since it stay after the snapshot, less those it already holds.
     */
    replace(serverId: string, list: readonly ConsoleRow[], since?: number) {
      const old = rows.get(serverId) ?? EMPTY;
      const fresh = since === undefined ? 0 : Math.min(old.length, (appended.get(serverId) ?? 0) - since);
      const later = old.slice(old.length - fresh);
      let shared = Math.min(later.length, list.length);
      while (shared > 0 && !sameRows(list, list.length - shared, later, shared)) shared--;
      rows.set(serverId, cut([...list, ...later.slice(shared)]));
      notify();
    },
    clear(serverId: string) {
      if (!rows.delete(serverId)) return;
      notify();
    },
  };
}

export type ConsoleLineStore = ReturnType<typeof createConsoleLineStore>;

export const consoleLineStore = createConsoleLineStore();
