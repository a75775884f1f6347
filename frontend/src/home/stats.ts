// Live figures of the running servers for the home screen: CPU and memory
// from each server's snapshot every cycle, players from the server-list ping
// every fourth.
import { api } from "../api";
import type { ServerRow } from "../servers/state";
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
}

export const homeStats = createStore<HomeStats>({ resources: {}, ping: {} });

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
    homeStats.set({ resources: {}, ping: {} });
    return;
  }
  const snapshot = api.getResourceSnapshot;
  const resources = snapshot
    ? askEach(running, async (id): Promise<Resource | null> => {
        const r = await snapshot(id);
        return r ? { cpuPercent: r.cpuPercent, memoryMib: r.memoryMib } : null;
      })
    : null;
  const pingOf = api.getServerPing;
  const ping =
    cycle % PING_EVERY === 0 && pingOf
      ? // a reply without figures counts as no answer, never as a fault of the cycle
        askEach(running, async (id) => {
          const p: { online: number; max: number } | null = await pingOf(id);
          return p ? { online: p.online, max: p.max } : null;
        })
      : null;
  const [resourcesFound, pingFound] = await Promise.all([resources, ping]);
  homeStats.set((s) => ({ resources: resourcesFound ?? s.resources, ping: pingFound ?? s.ping }));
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
