// Server icons shared by the list, the rail and the properties tab: id ->
// picture as a data URL, "" for no icon. An id absent from the map has not
// been asked yet; a failed ask leaves it absent so the next list change asks
// again.
import { api } from "../api";
import { createStore } from "../store";
import { serverList } from "./state";

export const serverIcons = createStore<Record<string, string>>({});

const asking = new Set<string>();

export function setServerIcon(id: string, picture: string): void {
  serverIcons.set((map) => ({ ...map, [id]: picture }));
}

export function askMissingIcons(ids: readonly string[]): void {
  const get = api.getServerIcon;
  if (!get) return;
  const known = serverIcons.get();
  for (const id of ids) {
    if (id in known || asking.has(id)) continue;
    asking.add(id);
    get(id).then(
      (picture: string | null) => setServerIcon(id, picture ?? ""),
      () => {},
    ).finally(() => asking.delete(id));
  }
}

/** Asks for the icons of servers new to the list whenever the list changes. */
export function followServerIcons(): () => void {
  let last = serverList.get().servers;
  askMissingIcons(last.map((s) => s.id));
  return serverList.subscribe(() => {
    const now = serverList.get().servers;
    if (now === last) return;
    last = now;
    askMissingIcons(now.map((s) => s.id));
  });
}
