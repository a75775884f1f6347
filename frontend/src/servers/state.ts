// The main window's shared server-list state: every screen reads it, and after
// a change asks for the full reload; the "server-status" event does the same.
import { api } from "../api";
import { callsOf, errorText, standingRound, standingRounds } from "../bridge";
import { oneAtATime } from "../oneAtATime";
import { keepEqual } from "../sameAnswer";
import { clearShownError, notices, showError } from "../shell/notices";
import { createStore } from "../store";
import type { StatusFields } from "./status";

/** What screens read of a list row (the back end's InstanceView). */
export interface ServerRow extends StatusFields {
  id: string;
  name: string;
  path: string;
  core: string;
  version: string;
  port: number;
  /** a running server's file names this port for its next start */
  nextPort?: number | null;
  maxMemoryMib: number;
  minMemoryMib?: number;
  jvmArgs?: string;
  javaPath?: string;
  customCommand?: string;
  startScript?: string;
  startWithApp?: boolean;
  crashRestart?: boolean;
  coreBuild?: string;
  remoteHost?: string;
  panelHost?: string;
  linked?: boolean;
  crashReason?: string | null;
}

export interface ListState {
  servers: ServerRow[];
  firstLoad: boolean;
}

export const serverList = createStore<ListState>({ servers: [], firstLoad: true });

/** Whether the back end can list servers at all (the registry's commands). */
export const canListServers = Boolean(api.listInstances);

// No screen shows the uptime, which would make every answer about a running server a new one.
const UNSHOWN = ["uptimeSeconds"] as const;

function shownRows(rows: (ServerRow & { uptimeSeconds?: unknown })[]): ServerRow[] {
  for (const row of rows) for (const key of UNSHOWN) delete row[key];
  return rows;
}

async function loadServers(): Promise<ServerRow[] | null> {
  if (!api.listInstances) return null;
  return shownRows(await api.listInstances());
}

/** The list with `servers` in it; the very same state when they are what it holds. */
function withServers(state: ListState, servers: ServerRow[] | null, firstLoad = state.firstLoad): ListState {
  const kept = servers ? keepEqual(state.servers, servers) : state.servers;
  return kept === state.servers && firstLoad === state.firstLoad ? state : { ...state, servers: kept, firstLoad };
}

// A reload takes back only its own failure: an error some action showed
// meanwhile (a refused import, say) stays for the user to read.
let failureShown = -1;

async function reloadOnce(): Promise<void> {
  clearShownError(failureShown);
  let failure: { reason: unknown } | null = null;
  let servers: ServerRow[] | null = null;
  try {
    servers = await loadServers();
  } catch (reason) {
    failure = { reason };
  }
  serverList.set((s) => withServers(s, servers, false));
  if (failure) {
    showError(errorText(failure.reason));
    failureShown = notices.get().errorSerial;
  }
}

// A start or stop asks twice (its status event and the action's own reload):
// callers share the reload in flight, and one more runs after it because the
// one in flight may have read the list before the caller's change.
export const fullReload = oneAtATime(reloadOnce);

// a card being dragged holds the polls: an answer read before the new order
// was stored would put the old order back under the pointer
let pollsHeld = false;
// an answer of the window's standing round that came while they were held, which it will not send again
let heardWhileHeld = false;
export function holdListPolls(held: boolean): void {
  pollsHeld = held;
  if (held || !heardWhileHeld) return;
  heardWhileHeld = false;
  void listOnlyReload();
}

/** The list alone, for polls; failures keep the last list. */
export async function listOnlyReload(): Promise<void> {
  if (pollsHeld) return;
  try {
    const servers = await loadServers();
    if (servers && !pollsHeld) serverList.set((s) => withServers(s, servers));
  } catch {
    // background polls keep the last values
  }
}

/**
 * The list alone as a standing round of the window, every `every` ms: the
 * page hears it only when it changed. Null where the window runs none.
 */
export function standServerList(every: number): (() => void) | null {
  const list = api.listInstances;
  if (!standingRounds || !list) return null;
  return standingRound(callsOf(() => list()), every, { ignore: [...UNSHOWN] }, ([answer]) => {
    if (!answer || !("ok" in answer) || !Array.isArray(answer.ok)) return;
    if (pollsHeld) {
      heardWhileHeld = true;
      return;
    }
    const servers = shownRows(answer.ok as ServerRow[]);
    serverList.set((s) => withServers(s, servers));
  });
}

export function serverById(id: string | null | undefined): ServerRow | undefined {
  return id ? serverList.get().servers.find((s) => s.id === id) : undefined;
}
