// The tabs only panel servers have, their icons, and what every tab page is given.
import { Activity, CalendarClock, Database, Gamepad2, Network, Settings, SlidersHorizontal, Users } from "lucide-react";
import type { PanelTabId } from "../app/navigation";
import { msg } from "../i18n/runtime";
import { panelApi, serverBasePath, panelRequest, type PanelRequest } from "./model";

export interface PanelTabContext {
  hostId: string;
  base: string;
  shortId: string;
  request: PanelRequest;
}

export function panelTabContext(server: { panelHost?: string; panelServer?: string; panelDaemon?: string }): PanelTabContext {
  return {
    hostId: server.panelHost ?? "",
    base: serverBasePath(server),
    shortId: server.panelServer ?? "",
    request: panelRequest(server.panelHost ?? ""),
  };
}

const TABS: { id: PanelTabId; label: string }[] = [
  { id: "databases", label: msg("데이터베이스") },
  { id: "network", label: msg("네트워크") },
  { id: "subusers", label: msg("사용자") },
  { id: "startup", label: msg("시작") },
  { id: "schedules", label: msg("스케줄") },
  { id: "psettings", label: msg("설정") },
  { id: "activity", label: msg("활동") },
  { id: "software", label: msg("소프트웨어") },
];

export function isPanelTab(tab: string): tab is PanelTabId {
  return TABS.some((t) => t.id === tab);
}

/** A panel server's own tabs, where the panel can be asked (never in a browser). */
export function panelTabs(server: { panelHost?: string }): { id: PanelTabId; label: string; icon: PanelTabId }[] {
  return server.panelHost && panelApi.panelCall ? TABS.map((t) => ({ ...t, icon: t.id })) : [];
}

export function PanelTabIcon({ tab }: { tab: PanelTabId }) {
  const Icon = { databases: Database, network: Network, subusers: Users, startup: SlidersHorizontal, schedules: CalendarClock, psettings: Settings, activity: Activity, software: Gamepad2 }[tab];
  return <Icon size={16} />;
}
