// The chip that says where a server lives: a panel or an SSH host.
import { Cloud, Plug } from "lucide-react";
import { useStore } from "../store";
import { placeChip, remoteHosts } from "./places";

export function PlaceChip({ server }: { server: { remoteHost?: string; panelHost?: string } }) {
  const hosts = useStore(remoteHosts);
  const chip = placeChip(server, hosts);
  if (!chip) return null;
  const Icon = chip.kind === "panel" ? Cloud : Plug;
  return (
    <span className={`chip place-chip ${chip.kind}`} data-tip={chip.tip}>
      <Icon size={12} aria-hidden="true" /> {chip.label}
    </span>
  );
}
