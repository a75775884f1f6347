// Live figures of the running servers for the home screen: CPU and memory
// from each server's snapshot every cycle, players from the server-list ping
// every fourth.
import { api } from "../api";
import { callsOf, errorText, standingRound, standingRounds, together, type BatchAnswer } from "../bridge";
import type { ServerRow } from "../servers/state";
import { keepEqual } from "../sameAnswer";
import { createStore } from "../store";

export interface Resource {
  cpuPercent: number;
  memoryMib: number;
}

export interface HomeStats {
  /** server id -> CPU and memory in use, for running servers whose snapshot answered */
  resources: Record<string, Resource>;
  /** server id -> players online and the most allowed, for servers that answered the ping */
  ping: Record<string, { online: number; max: number }>;
  /** server id -> why its last ping failed (its port did not answer, or not as a server does) */
  unread: Record<string, string>;
}

export const homeStats = createStore<HomeStats>({ resources: {}, ping: {}, unread: {} });

/** No figures; what was none already stays as it is. */
export function clearHomeStats(): void {
  homeStats.set((s) => keepEqual(s, { resources: {}, ping: {}, unread: {} }));
}

type Players = { online: number; max: number };

/** The ping's answers by id: the figures of those that answered, and why those that failed did; an answer without figures tells neither. */
function pingsOf(ids: readonly string[], answers: readonly BatchAnswer[]): { ping: Record<string, Players>; unread: Record<string, string> } {
  const ping: Record<string, Players> = {};
  const unread: Record<string, string> = {};
  ids.forEach((id, i) => {
    const answer = answers[i];
    const figures = answer && "ok" in answer ? (answer.ok as Players | null) : null;
    if (figures) ping[id] = { online: figures.online, max: figures.max };
    else if (answer && "err" in answer) unread[id] = answer.err;
  });
  return { ping, unread };
}

export const PING_EVERY = 4;

/** Asks every server at once; a server that fails or answers nothing is left out. */
async function askEach<T>(servers: readonly ServerRow[], ask: (id: string) => Promise<T | null>): Promise<Record<string, T>> {
  const answers = await Promise.all(servers.map((s) => ask(s.id).then((a) => (a ? ([s.id, a] as const) : null), () => null)));
  return Object.fromEntries(answers.filter((a) => a !== null));
}

/** One statistics cycle; `cycle` counts from 0, pings go out in cycles 0, 4, 8, ... */
export async function statsCycle(servers: readonly ServerRow[], cycle: number): Promise<void> {
  const running = servers.filter((s) => s.status === "running");
  if (running.length === 0) {
    clearHomeStats();
    return;
  }
  const snapshot = api.getResourceSnapshot;
  const pingOf = api.getServerPing;
  // the cycle's calls go out and come back as one, as the cycle takes them all together
  const [resources, ping] = together(() => [
    snapshot
      ? askEach(running, async (id): Promise<Resource | null> => {
          const r = await snapshot(id);
          return r ? { cpuPercent: r.cpuPercent, memoryMib: r.memoryMib } : null;
        })
      : null,
    cycle % PING_EVERY === 0 && pingOf
      ? // a failed ping is the server's, never a fault of the cycle
        Promise.all(running.map((s) => pingOf(s.id).then((ok): BatchAnswer => ({ ok }), (err: unknown): BatchAnswer => ({ err: errorText(err) }))))
          .then((answers) => pingsOf(running.map((s) => s.id), answers))
      : null,
  ]);
  const [resourcesFound, pingFound] = await Promise.all([resources, ping]);
  homeStats.set((s) => keepEqual(s, { resources: resourcesFound ?? s.resources, ping: pingFound?.ping ?? s.ping, unread: pingFound?.unread ?? s.unread }));
}

/** Each server's answer that came, by id; failures and empty answers are left out. */
function answered<T>(ids: readonly string[], answers: BatchAnswer[], take: (value: never) => T): Record<string, T> {
  const found: Record<string, T> = {};
  ids.forEach((id, i) => {
    const answer = answers[i];
    if (answer && "ok" in answer && answer.ok) found[id] = take(answer.ok as never);
  });
  return found;
}

// what the home screen shows of a snapshot: no disk, the processor in whole percents
const SHOWN_OF_SNAPSHOT = { ignore: ["diskFreeMib", "diskTotalMib"], steps: { cpuPercent: 1 } };

/**
 * The same figures as standing rounds of the window: the snapshots of the
 * running servers every `every` ms and, from the first, their pings every
 * fourth; the page hears them only when what it shows of them changed.
 * Null where the window runs no rounds.
 */
export function standHomeStats(running: readonly string[], every: number): (() => void) | null {
  if (!standingRounds || running.length === 0) return null;
  const ids = [...running];
  const snapshot = api.getResourceSnapshot;
  const pingOf = api.getServerPing;
  const ends = [
    snapshot &&
      standingRound(callsOf(() => ids.forEach((id) => snapshot(id))), every, SHOWN_OF_SNAPSHOT, (answers) => {
        const resources = answered(ids, answers, (r: Resource) => ({ cpuPercent: r.cpuPercent, memoryMib: r.memoryMib }));
        homeStats.set((s) => keepEqual(s, { ...s, resources }));
      }),
    pingOf &&
      standingRound(callsOf(() => ids.forEach((id) => pingOf(id))), every * PING_EVERY, {}, (answers) => {
        homeStats.set((s) => keepEqual(s, { ...s, ...pingsOf(ids, answers) }));
      }),
  ];
  return () => ends.forEach((end) => end?.());
}

/** Sums over the live servers for the summary tiles; null when none is live. */
export function liveTotals(live: readonly ServerRow[], stats: HomeStats) {
  if (live.length === 0) return null;
  let online = 0;
  let used = 0;
  let max = 0;
  for (const s of live) {
    online += stats.ping[s.id]?.online ?? 0;
    used += stats.resources[s.id]?.memoryMib ?? 0;
    max += s.maxMemoryMib;
  }
  return { online, used, max };
}
