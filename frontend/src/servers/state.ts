// The main window's shared server-list state: every screen reads it, and after
// a change asks for the full reload; the "server-status" event does the same.
import { api } from "../api";
import { errorText } from "../bridge";
import { oneAtATime } from "../oneAtATime";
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

async function loadServers(): Promise<ServerRow[] | null> {
  if (!api.listInstances) return null;
  const rows: ServerRow[] = await api.listInstances();
  return rows;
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
  serverList.set((s) => ({ ...s, servers: servers ?? s.servers, firstLoad: false }));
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
export function holdListPolls(held: boolean): void {
  pollsHeld = held;
}

/** The list alone, for polls; failures keep the last list. */
export async function listOnlyReload(): Promise<void> {
  if (pollsHeld) return;
  try {
    const servers = await loadServers();
    if (servers && !pollsHeld) serverList.set((s) => ({ ...s, servers }));
  } catch {
    // background polls keep the last values
  }
}

export function serverById(id: string | null | undefined): ServerRow | undefined {
  return id ? serverList.get().servers.find((s) => s.id === id) : undefined;
}
