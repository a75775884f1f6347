// The main window's shared server-list state: every screen reads it, and after
// a change asks for the full reload; the "server-status" event does the same.
import { api } from "../api";
import { commands, type AppSettings } from "../bindings";
import { errorText } from "../bridge";
import { clearError, showError } from "../shell/notices";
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
  coreBuild?: string;
  remoteHost?: string;
  panelHost?: string;
  linked?: boolean;
  crashReason?: string | null;
}

export interface ListState {
  servers: ServerRow[];
  trashCount: number;
  serversRoot: string;
  settings: AppSettings;
  firstLoad: boolean;
}

export const DEFAULT_SETTINGS: AppSettings = {
  autoBackupOnSave: false,
  openConsoleOnStart: true,
  defaultMemoryMib: 4096,
  keepBackupDays: 30,
  consoleLineLimit: 2000,
  backupRoot: "",
  backupWorldsOnly: false,
  webPanel: false,
  webPanelPort: 25566,
  webTunnel: false,
  webDirect: false,
  webAccounts: [],
};

export const serverList = createStore<ListState>({
  servers: [],
  trashCount: 0,
  serversRoot: "",
  settings: DEFAULT_SETTINGS,
  firstLoad: true,
});

/** Whether the back end can list servers at all (the registry's commands). */
export const canListServers = Boolean(api.listInstances);

async function loadServers(): Promise<ServerRow[] | null> {
  if (!api.listInstances) return null;
  const rows: ServerRow[] = await api.listInstances();
  return rows;
}

async function loadTrashCount(): Promise<number | null> {
  if (!api.listTrashInstances) return null;
  const rows: unknown[] = await api.listTrashInstances();
  return rows.length;
}

export async function fullReload(): Promise<void> {
  clearError();
  const settings = commands.getAppSettings()
    .then((value) => serverList.set((s) => ({ ...s, settings: { ...DEFAULT_SETTINGS, ...value } })))
    .catch(() => {});
  const root = commands.getServersRoot().catch(() => "");
  const [servers, trash] = await Promise.allSettled([loadServers(), loadTrashCount()]);
  const serversRoot = await root;
  await settings;
  serverList.set((s) => ({
    ...s,
    servers: servers.status === "fulfilled" && servers.value ? servers.value : s.servers,
    trashCount: trash.status === "fulfilled" && trash.value !== null ? trash.value : s.trashCount,
    serversRoot: serversRoot || s.serversRoot,
    firstLoad: false,
  }));
  const failed = servers.status === "rejected" ? servers : trash.status === "rejected" ? trash : null;
  if (failed) showError(errorText((failed as PromiseRejectedResult).reason));
}

/** The list alone, for polls; failures keep the last list. */
export async function listOnlyReload(): Promise<void> {
  try {
    const servers = await loadServers();
    if (servers) serverList.set((s) => ({ ...s, servers }));
  } catch {
    // background polls keep the last values
  }
}

export function serverById(id: string | null | undefined): ServerRow | undefined {
  return id ? serverList.get().servers.find((s) => s.id === id) : undefined;
}
