// What is shown in the workspace, and the back-and-forward history of it.
import { createContext, useContext } from "react";

export type Page = "home" | "instance" | "sftp" | "panel";
export type Sheet = "create" | "import" | "precheck" | "tasks" | "trash" | "java" | "sessions" | "webpanel" | "settings";
export type TabId = "overview" | "console" | "monitor" | "logs" | "properties" | "claude" | ContentTabId | PanelTabId;
export type PanelTabId = "databases" | "network" | "subusers" | "startup" | "schedules" | "psettings" | "activity" | "software";
export type ContentTabId = "files" | "addons" | "worlds" | "players" | "backups";

export interface View {
  page: Page;
  server: string | null;
  tab: TabId;
}

export interface History {
  entries: View[];
  index: number;
  moving: boolean;
}

export const HISTORY_LIMIT = 60;

export function sameView(a: View, b: View): boolean {
  return a.page === b.page && a.server === b.server && a.tab === b.tab;
}

/** Records a new view; a running server's overview turning into its console replaces the entry. */
export function recordView(history: History, view: View): History {
  const { entries, index } = history;
  const here = entries[index];
  if (history.moving) {
    if (here && here.tab === "overview" && view.tab === "console" && here.server === view.server && here.page === view.page) {
      const next = entries.slice();
      next[index] = view;
      return { entries: next, index, moving: false };
    }
    return sameView(here, view) ? { ...history, moving: false } : history;
  }
  if (here && sameView(here, view)) return history;
  if (here && here.page === "instance" && here.server === view.server && here.tab === "overview" && view.tab === "console") {
    const next = entries.slice();
    next[index] = view;
    return { entries: next, index, moving: false };
  }
  const next = [...entries.slice(0, index + 1), view].slice(-HISTORY_LIMIT);
  return { entries: next, index: next.length - 1, moving: false };
}

export interface Navigation {
  view: View;
  openServer(id: string, options?: { console?: boolean }): void;
  goHome(): void;
  openTransfers(): void;
  openPanelAdmin(): void;
  /** The session manager on one side, adding a new host when asked. */
  openSessions(side?: "ssh" | "panel", adding?: boolean): void;
  selectTab(tab: TabId): void;
  openSheet(sheet: Sheet | null): void;
  openPalette(): void;
  scrollToCard(id: string): void;
}

export const NavigationContext = createContext<Navigation | null>(null);

export function useNavigation(): Navigation {
  const nav = useContext(NavigationContext);
  if (!nav) throw new Error("navigation outside the main window");
  return nav;
}
