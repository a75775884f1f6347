// Live figures of the running servers for the home screen: memory from the
// process table every cycle, players from the server-list ping every fourth.
import { api } from "../api";
import type { ServerRow } from "../servers/state";
import { createStore } from "../store";

export interface HomeStats {
  /** server id -> memory in use (MiB), for running servers the process table knows */
  memory: Record<string, number>;
  /** server id -> players online and the most allowed, for servers that answered the ping */
  ping: Record<string, { online: number; max: number }>;
}

export const homeStats = createStore<HomeStats>({ memory: {}, ping: {} });

export const PING_EVERY = 4;

/** One statistics cycle; `cycle` counts from 0, pings go out in cycles 0, 4, 8, ... */
export async function statsCycle(servers: readonly ServerRow[], cycle: number): Promise<void> {
  const running = servers.filter((s) => s.status === "running");
  if (running.length === 0) {
    homeStats.set({ memory: {}, ping: {} });
    return;
  }
  const ids = new Set(running.map((s) => s.id));
  const memory = (async () => {
    if (!api.listJavaProcesses) return null;
    try {
      const rows: { serverId: string | null; memoryMib: number }[] = await api.listJavaProcesses();
      const found: Record<string, number> = {};
      for (const row of rows) if (row.serverId && ids.has(row.serverId)) found[row.serverId] = (found[row.serverId] ?? 0) + row.memoryMib;
      return found;
    } catch {
      return null;
    }
  })();
  const ping =
    cycle % PING_EVERY === 0 && api.getServerPing
      ? Promise.all(
          running.map((s) =>
            api.getServerPing!(s.id).then(
              // a reply without figures counts as no answer, never as a fault of the cycle
              (p: { online: number; max: number } | null) => (p ? ([s.id, { online: p.online, max: p.max }] as const) : null),
              () => null,
            ),
          ),
        ).then((answers) => Object.fromEntries(answers.filter((a) => a !== null)))
      : null;
  const [memoryFound, pingFound] = await Promise.all([memory, ping]);
  homeStats.set((s) => ({ memory: memoryFound ?? s.memory, ping: pingFound ?? s.ping }));
}

/** Sums over the live servers for the summary tiles; null when none is live. */
export function liveTotals(live: readonly ServerRow[], stats: HomeStats) {
  if (live.length === 0) return null;
  let online = 0;
  let used = 0;
  let max = 0;
  for (const s of live) {
    online += stats.ping[s.id]?.online ?? 0;
    used += stats.memory[s.id] ?? 0;
    max += s.maxMemoryMib;
  }
  return { online, used, max };
}
