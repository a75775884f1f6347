// The main window's view of the remote places: SSH host names, panel host
// count and the panel servers, and the quiet scan after a transfer to a host.
import { useCallback, useEffect, useMemo, useState } from "react";
import { commands } from "../bindings";
import { windowMode } from "../bridge";
import { fullReload, type ServerRow } from "../servers/state";

export function useRemotePlaces(servers: readonly ServerRow[]) {
  const [hosts, setHosts] = useState<{ id: string; name: string }[]>([]);
  const [panels, setPanels] = useState(0);

  const reloadHosts = useCallback(async () => {
    if (!windowMode) return;
    try {
      const [ssh, panel] = await Promise.all([commands.listSshHosts(), commands.listPanelHosts()]);
      setHosts(ssh.map((h) => ({ id: h.id, name: h.name })));
      setPanels(panel.length);
    } catch {
      // the rail keeps what it had; the screens that need the list report errors themselves
    }
  }, []);
  useEffect(() => void reloadHosts(), [reloadHosts]);

  const panelKey = servers.filter((s) => s.panelHost).map((s) => `${s.id}\u0000${s.name}`).join("\u0001");
  const panelServers = useMemo(
    () => servers.filter((s) => s.panelHost).map((s) => ({ id: s.id, name: s.name })),
    [panelKey],
  );

  /** New server folders on the host become servers without a word unless some were added. */
  const quietScan = useCallback(async (hostId: string) => {
    try {
      const found = await commands.scanRemoteServers(hostId);
      let added = 0;
      for (const folder of found) {
        try {
          await commands.importRemoteInstance(hostId, folder.path);
          added++;
        } catch {
          // folders already on the list
        }
      }
      if (added > 0) await fullReload();
    } catch {
      // a quiet scan stays quiet
    }
  }, []);

  return { hosts, panelServers, any: hosts.length > 0 || panels > 0, reloadHosts, quietScan };
}
