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
  // What `get` last gave out, and what came since. Rows wait in the tail until
  // someone reads them, so a console nobody shows costs no copy of its kept rows
  // per batch: under a flood those copies were most of the page's memory.
  const kept = new Map<string, readonly ConsoleRow[]>();
  const tails = new Map<string, ConsoleRow[]>();
  // rows ever appended per server, so a snapshot fetched meanwhile can keep them
  const appended = new Map<string, number>();
  const listeners = new Set<() => void>();
  const notify = () => {
    for (const listener of [...listeners]) listener();
  };
  const cut = (list: readonly ConsoleRow[]) => (list.length > limit ? list.slice(list.length - limit) : list);
  /** Folds the tail into the kept rows, copying only what stays. */
  const settle = (id: string): readonly ConsoleRow[] => {
    const old = kept.get(id) ?? EMPTY;
    const tail = tails.get(id);
    if (!tail) return old;
    tails.delete(id);
    const keepOld = Math.max(0, Math.min(old.length, limit - tail.length));
    const next = old.slice(old.length - keepOld);
    for (let i = Math.max(0, tail.length - limit); i < tail.length; i++) next.push(tail[i]);
    kept.set(id, next);
    return next;
  };
  return {
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    get(serverId: string): readonly ConsoleRow[] {
      return settle(serverId);
    },
    /** The servers whose rows are held. */
    ids(): string[] {
      return [...new Set([...kept.keys(), ...tails.keys()])];
    },
    /** A batch of rows of any servers, appended in order; one notification. */
    append(batch: readonly ConsoleRow[]) {
      if (batch.length === 0) return;
      const tailOf = (id: string) => {
        let tail = tails.get(id);
        if (!tail) tails.set(id, (tail = []));
        return tail;
      };
      // a tail nobody reads is folded in now and then, so it stays bounded
      const fold = Math.max(1, limit >> 2);
      let id = batch[0].serverId;
      let tail = tailOf(id);
      // counted a run of one server's rows at a time, not a lookup a row
      let run = 0;
      const count = () => appended.set(id, (appended.get(id) ?? 0) + run);
      for (const row of batch) {
        if (row.serverId !== id) {
          count();
          id = row.serverId;
          tail = tailOf(id);
          run = 0;
        }
        tail.push(row);
        run++;
        if (tail.length >= fold && (kept.get(id)?.length ?? 0) + tail.length > limit) {
          settle(id);
          tail = tailOf(id);
        }
      }
      count();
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
      const old = settle(serverId);
      const fresh = since === undefined ? 0 : Math.min(old.length, (appended.get(serverId) ?? 0) - since);
      const later = old.slice(old.length - fresh);
      let shared = Math.min(later.length, list.length);
      while (shared > 0 && !sameRows(list, list.length - shared, later, shared)) shared--;
      kept.set(serverId, cut([...list, ...later.slice(shared)]));
      notify();
    },
    clear(serverId: string) {
      const held = tails.delete(serverId);
      if (!kept.delete(serverId) && !held) return;
      notify();
    },
  };
}

export type ConsoleLineStore = ReturnType<typeof createConsoleLineStore>;

export const consoleLineStore = createConsoleLineStore();
