// Console rows per server for the window's lifetime, newest 10,000 kept; the
// open console redraws on every change. A row from the program carries its
// place in the server's console: a batch that comes after a read of the
// console whole, however late, adds only the rows past what is held, and a
// place skipped says that rows are missing.
import type { ConsoleRow } from "./lines";

export const MAX_ROWS = 10_000;
const EMPTY: readonly ConsoleRow[] = Object.freeze([]);

const placeOf = (row: ConsoleRow): number | undefined => (typeof row.seq === "number" ? row.seq : undefined);

/** The newest place among the rows, or none. */
function newestPlace(rows: readonly ConsoleRow[]): number | undefined {
  for (let i = rows.length - 1; i >= 0; i--) {
    const seq = placeOf(rows[i]);
    if (seq !== undefined) return seq;
  }
  return undefined;
}

// Rows of a console nobody reads, packed: their lines as one text, each
// row's end in it, and its stream and noise in a byte. A row object of its
// own outlives the young collections of the page's heap and is then left for
// the full ones: ten flooded consoles of such rows made most of the window's
// memory under a flood.
const STREAMS = ["stdout", "stderr", "input"];
const NOISE = 4;
const HAS_NOISE = 8;
const HAS_ANSI = 16;
const HAS_SEQ = 32;
// a row of any other form, kept whole
const WHOLE = 255;

interface Pack {
  readonly count: number;
  readonly text: string;
  readonly ends: Uint32Array;
  readonly flags: Uint8Array;
  // colour codes as printed, where any row holds them
  readonly ansi: string | null;
  readonly ansiEnds: Uint32Array | null;
  readonly whole: Map<number, ConsoleRow> | null;
  // places, where any row has one
  readonly seqs: Float64Array | null;
}

function flagsOf(row: ConsoleRow): number {
  const stream = STREAMS.indexOf(row.stream);
  if (stream < 0 || typeof row.line !== "string") return WHOLE;
  let flags = stream;
  if (row.noise !== undefined) {
    if (typeof row.noise !== "boolean") return WHOLE;
    flags |= HAS_NOISE | (row.noise ? NOISE : 0);
  }
  if (row.ansi !== undefined) {
    if (typeof row.ansi !== "string") return WHOLE;
    flags |= HAS_ANSI;
  }
  if (row.seq !== undefined) {
    if (!Number.isSafeInteger(row.seq)) return WHOLE;
    flags |= HAS_SEQ;
  }
  return flags;
}

function pack(rows: readonly ConsoleRow[]): Pack {
  const count = rows.length;
  const ends = new Uint32Array(count);
  const flags = new Uint8Array(count);
  const lines = new Array<string>(count);
  let ansi: string[] | null = null;
  let whole: Map<number, ConsoleRow> | null = null;
  let seqs: Float64Array | null = null;
  let end = 0;
  for (let i = 0; i < count; i++) {
    const row = rows[i];
    const f = flagsOf(row);
    flags[i] = f;
    if (f === WHOLE) {
      (whole ??= new Map()).set(i, row);
      lines[i] = "";
    } else {
      lines[i] = row.line;
      end += row.line.length;
      if (row.ansi && !ansi) ansi = new Array<string>(count).fill("", 0, i);
      if (ansi) ansi[i] = row.ansi ?? "";
      if (f & HAS_SEQ) (seqs ??= new Float64Array(count))[i] = row.seq!;
    }
    ends[i] = end;
  }
  let ansiEnds: Uint32Array | null = null;
  if (ansi) {
    ansiEnds = new Uint32Array(count);
    for (let i = 0, at = 0; i < count; i++) ansiEnds[i] = at += (ansi[i] ??= "").length;
  }
  return { count, text: lines.join(""), ends, flags, ansi: ansi && ansi.join(""), ansiEnds, whole, seqs };
}

function unpack(p: Pack, i: number, serverId: string): ConsoleRow {
  const f = p.flags[i];
  if (f === WHOLE) return p.whole!.get(i)!;
  const line = p.text.slice(i ? p.ends[i - 1] : 0, p.ends[i]);
  const stream = STREAMS[f & 3];
  const ansi = !(f & HAS_ANSI) ? undefined : p.ansi === null ? "" : p.ansi.slice(i ? p.ansiEnds![i - 1] : 0, p.ansiEnds![i]);
  // the form the program sends, one shape for all
  const full = HAS_NOISE | HAS_ANSI | HAS_SEQ;
  if ((f & full) === full) return { serverId, line, stream, noise: (f & NOISE) !== 0, ansi, seq: p.seqs![i] };
  const row: ConsoleRow = { serverId, line, stream };
  if (f & HAS_NOISE) row.noise = (f & NOISE) !== 0;
  if (ansi !== undefined) row.ansi = ansi;
  if (f & HAS_SEQ) row.seq = p.seqs![i];
  return row;
}

export function createConsoleLineStore(limit = MAX_ROWS) {
  // A server's rows are its packs, then its kept rows, then what came since
  // they were last read. Rows wait in the tail until someone reads them, so
  // a console nobody shows costs nothing per batch; a tail nobody reads is
  // packed, and reading unpacks. Reading takes the tail into the kept rows
  // in place: the open console reads every batch, and a new list of ten
  // thousand rows each time was most of what its drawing allocated.
  const packs = new Map<string, { list: Pack[]; skip: number; rows: number }>();
  const kept = new Map<string, ConsoleRow[]>();
  // each server's rows change under a new number, never one used before
  let changes = 0;
  const versions = new Map<string, number>();
  const changed = (id: string) => versions.set(id, ++changes);
  const snapshots = new Map<string, { version: number; rows: readonly ConsoleRow[] }>();
  const tails = new Map<string, ConsoleRow[]>();
  // rows ever appended per server, so a snapshot fetched meanwhile can keep them
  const appended = new Map<string, number>();
  // the newest place held per server: a row at or before it is held already
  const newest = new Map<string, number>();
  const listeners = new Set<() => void>();
  const notify = () => {
    for (const listener of [...listeners]) listener();
  };
  const cut = (list: ConsoleRow[]) => (list.length > limit ? list.slice(list.length - limit) : list);
  // past one batch of the program's (500 rows), so the open console, read every batch, stays unpacked
  const packAt = Math.max(1, limit >> 3);
  /** Folds the packs and the tail into the kept rows, copying only what stays. */
  const settle = (id: string): readonly ConsoleRow[] => {
    const old = kept.get(id) ?? EMPTY;
    const tail = tails.get(id);
    const packed = packs.get(id);
    if (!tail && !packed) return old;
    tails.delete(id);
    packs.delete(id);
    changed(id);
    if (!packed && old.length > 0 && tail) {
      const rows = old as ConsoleRow[];
      for (let i = Math.max(0, tail.length - limit); i < tail.length; i++) rows.push(tail[i]);
      const over = rows.length - limit;
      if (over > 0) {
        rows.copyWithin(0, over);
        rows.length = limit;
      }
      return rows;
    }
    const fromTail = Math.min(tail?.length ?? 0, limit);
    const fromOld = Math.min(old.length, limit - fromTail);
    const fromPacks = Math.min(packed?.rows ?? 0, limit - fromTail - fromOld);
    const next = new Array<ConsoleRow>(fromPacks + fromOld + fromTail);
    let n = 0;
    if (packed) {
      let drop = packed.rows - fromPacks + packed.skip;
      for (const p of packed.list) {
        for (let i = drop; i < p.count; i++) next[n++] = unpack(p, i, id);
        drop = Math.max(0, drop - p.count);
      }
    }
    for (let i = old.length - fromOld; i < old.length; i++) next[n++] = old[i];
    if (tail) for (let i = tail.length - fromTail; i < tail.length; i++) next[n++] = tail[i];
    kept.set(id, next);
    return next;
  };
  /** Packs what the kept rows and the tail hold, and drops the oldest past the limit. */
  const packTail = (id: string, tail: ConsoleRow[]) => {
    const old = kept.get(id);
    const p = pack(old && old.length ? old.concat(tail) : tail);
    kept.delete(id);
    tails.delete(id);
    let packed = packs.get(id);
    if (!packed) packs.set(id, (packed = { list: [], skip: 0, rows: 0 }));
    packed.list.push(p);
    packed.rows += p.count;
    while (packed.rows > limit) {
      const first = packed.list[0];
      const over = packed.rows - limit;
      if (over >= first.count - packed.skip) {
        packed.list.shift();
        packed.rows -= first.count - packed.skip;
        packed.skip = 0;
      } else {
        packed.skip += over;
        packed.rows -= over;
      }
    }
  };
  return {
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    /** The rows of one server, a list that stays as it is. */
    get(serverId: string): readonly ConsoleRow[] {
      const rows = settle(serverId);
      const version = versions.get(serverId) ?? 0;
      const known = snapshots.get(serverId);
      if (known?.version === version) return known.rows;
      const copy = rows.length ? rows.slice() : EMPTY;
      snapshots.set(serverId, { version, rows: copy });
      return copy;
    },
    /**
     * The rows of one server as the store holds them: changed in place by
     * later batches, under a new `version`. For a view that draws them at
     * once, as the open console does every batch.
     */
    live(serverId: string): readonly ConsoleRow[] {
      return settle(serverId);
    },
    version(serverId: string): number {
      settle(serverId);
      return versions.get(serverId) ?? 0;
    },
    /** The servers whose rows are held. */
    ids(): string[] {
      return [...new Set([...packs.keys(), ...kept.keys(), ...tails.keys()])];
    },
    /**
     * A batch of rows of any servers, appended in order, less the rows held
     * already; one notification. Returns the servers whose rows skipped a
     * place: rows are missing there, and the console is to be read anew.
     */
    append(batch: readonly ConsoleRow[]): string[] {
      const skipped: string[] = [];
      if (batch.length === 0) return skipped;
      const tailOf = (id: string) => {
        let tail = tails.get(id);
        if (!tail) tails.set(id, (tail = []));
        return tail;
      };
      let id = batch[0].serverId;
      let tail = tailOf(id);
      let last = newest.get(id);
      // counted a run of one server's rows at a time, not a lookup a row
      let run = 0;
      let any = false;
      const count = () => {
        appended.set(id, (appended.get(id) ?? 0) + run);
        if (last !== undefined) newest.set(id, last);
        if (run) any = true;
        else if (tail.length === 0 && tails.get(id) === tail) tails.delete(id);
      };
      for (const row of batch) {
        if (row.serverId !== id) {
          count();
          id = row.serverId;
          tail = tailOf(id);
          last = newest.get(id);
          run = 0;
        }
        const seq = placeOf(row);
        if (seq !== undefined) {
          if (last !== undefined && seq <= last) continue;
          if (last !== undefined && seq > last + 1 && !skipped.includes(id)) skipped.push(id);
          last = seq;
        }
        tail.push(row);
        run++;
        if (tail.length >= packAt) {
          packTail(id, tail);
          tail = tailOf(id);
        }
      }
      count();
      if (any) notify();
      return skipped;
    },
    /** Where the appends stand now; pass it to `replace` with a snapshot asked for now. */
    mark(serverId: string): number {
      return appended.get(serverId) ?? 0;
    },
    /**
     * The program's own rows in place of ours. With a mark, rows appended
     * since it stay after the snapshot, less those it already holds (those
     * at or before its newest place).
     */
    replace(serverId: string, list: readonly ConsoleRow[], since?: number) {
      const old = settle(serverId);
      const fresh = since === undefined ? 0 : Math.min(old.length, (appended.get(serverId) ?? 0) - since);
      const held = newestPlace(list);
      const later: ConsoleRow[] = [];
      for (let i = old.length - fresh; i < old.length; i++) {
        const seq = placeOf(old[i]);
        if (seq === undefined || held === undefined || seq > held) later.push(old[i]);
      }
      const rows = cut([...list, ...later]);
      kept.set(serverId, rows);
      const last = newestPlace(later) ?? held;
      if (last === undefined) newest.delete(serverId);
      else newest.set(serverId, last);
      changed(serverId);
      notify();
    },
    clear(serverId: string) {
      newest.delete(serverId);
      const held = tails.delete(serverId);
      const packed = packs.delete(serverId);
      if (!kept.delete(serverId) && !held && !packed) return;
      snapshots.delete(serverId);
      changed(serverId);
      notify();
    },
  };
}

export type ConsoleLineStore = ReturnType<typeof createConsoleLineStore>;

export const consoleLineStore = createConsoleLineStore();
