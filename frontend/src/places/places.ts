// Where servers live: this computer, SSH hosts and panel hosts. The host rows
// are loaded once at start-up and again when the session manager changes them;
// the home screen's place tabs and the sidebar's rail group by them.
import { method, methods } from "../api";
import { errorText } from "../bridge";
import { translate } from "../i18n/runtime";
import { fullReload, type ServerRow } from "../servers/state";
import { showError, showNotice } from "../shell/notices";
import { createStore } from "../store";

export interface HostName {
  id: string;
  name: string;
}

export interface PanelHostRow extends HostName {
  url: string;
  role: "user" | "admin";
  hidden: string[];
  hasKey: boolean;
  hasAppKey?: boolean;
}

export interface RemoteHosts {
  ssh: HostName[];
  panel: PanelHostRow[];
}

export const remoteHosts = createStore<RemoteHosts>({ ssh: [], panel: [] });

/** The home screen's search text: it filters the cards and the sidebar's rail. */
export const homeSearch = createStore<string>("");

/** A name matches a search text it contains, letter case aside. */
export function nameMatches(name: string, search: string): boolean {
  return name.toLowerCase().includes(search.trim().toLowerCase());
}

/** The place a server lives in: "local", "panel:" and the panel host id, or the SSH host id. */
export const selectedPlace = createStore<string>("local");

/** The hosts' commands: the window's alone, so a browser has none of them. */
export const placesApi = methods({
  listSshHosts: method("listSshHosts"),
  listPanelHosts: method("listPanelHosts"),
  scanRemoteServers: method("scanRemoteServers"),
  importRemoteInstance: method("importRemoteInstance"),
  syncPanelServers: method("syncPanelServers"),
});

type ServerPlace = Pick<ServerRow, "remoteHost" | "panelHost">;

export function placeOf(server: ServerPlace): string {
  if (server.panelHost) return `panel:${server.panelHost}`;
  return server.remoteHost || "local";
}

/** A failed SSH load keeps the old names; a failed panel load empties them. */
export async function reloadRemoteHosts(): Promise<void> {
  if (!placesApi.listSshHosts || !placesApi.listPanelHosts) return;
  const [ssh, panel] = await Promise.allSettled([placesApi.listSshHosts(), placesApi.listPanelHosts()]);
  remoteHosts.set((old) => ({
    ssh: ssh.status === "fulfilled" && Array.isArray(ssh.value) ? ssh.value.map((h) => ({ id: h.id, name: h.name })) : old.ssh,
    panel: panel.status === "fulfilled" && Array.isArray(panel.value) ? (panel.value as PanelHostRow[]) : [],
  }));
}

export async function reloadPanelHosts(): Promise<void> {
  if (!placesApi.listPanelHosts) return;
  try {
    const panel = await placesApi.listPanelHosts();
    remoteHosts.set((old) => ({ ...old, panel: Array.isArray(panel) ? (panel as PanelHostRow[]) : [] }));
  } catch {
    remoteHosts.set((old) => ({ ...old, panel: [] }));
  }
}

export interface PlaceTab {
  id: string;
  kind: "local" | "ssh" | "panel";
  label: string;
  count: number;
}

function sshPlaceIds(servers: readonly ServerPlace[], hosts: RemoteHosts): string[] {
  const ids = hosts.ssh.map((h) => h.id);
  for (const s of servers) if (s.remoteHost && !s.panelHost && !ids.includes(s.remoteHost)) ids.push(s.remoteHost);
  return ids;
}

/** The registered panel hosts, then those only the list names (a browser is told no hosts). */
function panelPlaceIds(servers: readonly ServerPlace[], hosts: RemoteHosts): string[] {
  const ids = hosts.panel.map((h) => h.id);
  for (const s of servers) if (s.panelHost && !ids.includes(s.panelHost)) ids.push(s.panelHost);
  return ids;
}

/** The tab row: empty while there is no SSH or panel place. */
export function placeTabs(servers: readonly ServerPlace[], hosts: RemoteHosts): PlaceTab[] {
  const ssh = sshPlaceIds(servers, hosts);
  const panel = panelPlaceIds(servers, hosts);
  if (ssh.length === 0 && panel.length === 0) return [];
  const count = (id: string) => servers.filter((s) => placeOf(s) === id).length;
  return [
    // a host's own name is the owner's and stays as it is
    { id: "local", kind: "local", label: translate("로컬"), count: count("local") },
    ...ssh.map((id) => ({ id, kind: "ssh" as const, label: hosts.ssh.find((h) => h.id === id)?.name || translate("SSH"), count: count(id) })),
    ...panel.map((id) => ({ id: `panel:${id}`, kind: "panel" as const, label: hosts.panel.find((h) => h.id === id)?.name || translate("패널"), count: count(`panel:${id}`) })),
  ];
}

/** The selected place, or "local" once it is gone. */
export function keptPlace(selected: string, tabs: readonly PlaceTab[]): string {
  return tabs.some((t) => t.id === selected) ? selected : "local";
}

export interface RailGroup<T> {
  label: string;
  servers: T[];
}

export function railGroups<T extends ServerPlace & { name: string }>(all: readonly T[], hosts: RemoteHosts, search = ""): RailGroup<T>[] {
  const ssh = sshPlaceIds(all, hosts);
  const panel = panelPlaceIds(all, hosts);
  // the groups stay those of the whole list; only their tiles are filtered
  const servers = all.filter((s) => nameMatches(s.name, search));
  if (ssh.length === 0 && panel.length === 0) return servers.length ? [{ label: translate("서버"), servers: [...servers] }] : [];
  const groups: RailGroup<T>[] = [{ label: translate("로컬"), servers: servers.filter((s) => placeOf(s) === "local") }];
  for (const id of panel) {
    groups.push({ label: hosts.panel.find((h) => h.id === id)?.name || translate("패널"), servers: servers.filter((s) => s.panelHost === id) });
  }
  for (const id of ssh) {
    groups.push({ label: hosts.ssh.find((h) => h.id === id)?.name || translate("SSH 서버"), servers: servers.filter((s) => placeOf(s) === id) });
  }
  return groups.filter((g) => g.servers.length > 0);
}

/** The chip after core, version and port; none for a server of this computer. */
export function placeChip(server: ServerPlace, hosts: RemoteHosts): { kind: "ssh" | "panel"; label: string; tip: string } | null {
  if (server.panelHost) {
    const name = hosts.panel.find((h) => h.id === server.panelHost)?.name;
    return { kind: "panel", label: name || translate("패널"), tip: translate("Fenwarobisk 패널의 서버예요") };
  }
  if (server.remoteHost) {
    const name = hosts.ssh.find((h) => h.id === server.remoteHost)?.name;
    return { kind: "ssh", label: name || translate("SSH 서버"), tip: translate("딴 컴퓨터의 서버예요 (SSH)") };
  }
  return null;
}

/** The host's name for tooltips, or nothing for a server of this computer. */
export function hostNameOf(server: ServerPlace, hosts: RemoteHosts): string | null {
  return placeChip(server, hosts)?.label ?? null;
}

/** New server folders on the host become servers; only an addition is told. */
export async function quietScan(hostId: string): Promise<number> {
  const { scanRemoteServers, importRemoteInstance } = placesApi;
  if (!scanRemoteServers || !importRemoteInstance) return 0;
  let added = 0;
  try {
    const found = await scanRemoteServers(hostId);
    for (const folder of found) {
      try {
        await importRemoteInstance(hostId, folder.path);
        added++;
      } catch {
        // folders already on the list
      }
    }
  } catch {
    // a quiet scan stays quiet
  }
  if (added > 0) {
    showNotice(translate("SSH 서버 폴더에서 새 서버 {0}개를 찾아 목록에 넣었어요.", [added]));
    await fullReload();
  }
  return added;
}

/** Brings the panel servers into the list now; the panel's refusals become the error notice. */
export async function syncPanelsNow(): Promise<{ added: number; removed: number } | null> {
  try {
    const result = await placesApi.syncPanelServers!();
    await fullReload();
    if (result.failed.length > 0) showError(result.failed.join("\n"));
    return result;
  } catch (error) {
    showError(errorText(error));
    return null;
  }
}
