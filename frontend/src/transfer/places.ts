// The main window's view of the remote places for the transfer screen: SSH host
// names, whether any place exists, and the panel servers of the list.
import { useEffect, useMemo } from "react";
import { quietScan, reloadRemoteHosts, remoteHosts } from "../places/places";
import type { ServerRow } from "../servers/state";
import { useStore } from "../store";

export function useRemotePlaces(servers: readonly ServerRow[]) {
  const { ssh, panel } = useStore(remoteHosts);
  useEffect(() => void reloadRemoteHosts(), []);

  const panelKey = servers.filter((s) => s.panelHost).map((s) => `${s.id}\u0000${s.name}`).join("\u0001");
  const panelServers = useMemo(
    () => servers.filter((s) => s.panelHost).map((s) => ({ id: s.id, name: s.name })),
    [panelKey],
  );

  return { hosts: ssh, panelServers, any: ssh.length > 0 || panel.length > 0, reloadHosts: reloadRemoteHosts, quietScan };
}
