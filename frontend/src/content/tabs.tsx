// The content tabs of the server view and their sidebar icons; a tab shows
// once its back end lists the folder, the add-ons, the worlds, ...
import { Archive, FolderOpen, Globe, Puzzle, Users } from "lucide-react";
import type { ContentTabId, TabId } from "../app/navigation";
import { msg } from "../i18n/runtime";
import { addonTabShown, coreAddonKind } from "./addons/model";
import { contentApi } from "./api";

const TABS: { id: ContentTabId; label: string; ready: boolean }[] = [
  { id: "files", label: msg("파일"), ready: Boolean(contentApi.browseServerFiles) },
  { id: "addons", label: msg("애드온"), ready: Boolean(contentApi.scanAddons) },
  { id: "worlds", label: msg("월드"), ready: Boolean(contentApi.listWorlds) },
  { id: "players", label: msg("플레이어"), ready: Boolean(contentApi.listPlayers) },
  { id: "backups", label: msg("백업"), ready: Boolean(contentApi.listBackups) },
];

export function contentTabs(server: { core: string }): { id: ContentTabId; label: string; icon: ContentTabId }[] {
  return TABS.filter((t) => t.ready && (t.id !== "addons" || addonTabShown(server.core))).map((t) => ({
    id: t.id,
    label: t.id === "addons" ? (coreAddonKind(server.core) === "mod" ? msg("모드") : msg("플러그인")) : t.label,
    icon: t.id,
  }));
}

export function ContentTabIcon({ tab }: { tab: ContentTabId }) {
  const Icon = { files: FolderOpen, addons: Puzzle, worlds: Globe, players: Users, backups: Archive }[tab];
  return <Icon size={16} />;
}

export function isContentTab(tab: TabId): tab is ContentTabId {
  return tab === "files" || tab === "addons" || tab === "worlds" || tab === "players" || tab === "backups";
}
