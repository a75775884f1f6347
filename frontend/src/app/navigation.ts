// What is shown in the workspace, and the back-and-forward history of it.
import { createContext, useCallback, useContext, useRef, useState, type Dispatch, type SetStateAction } from "react";

export type Page = "home" | "instance" | "sftp" | "panel";
export type Sheet = "create" | "import" | "precheck" | "tasks" | "trash" | "java" | "sessions" | "webpanel" | "settings";
export type TabId = "overview" | "console" | "monitor" | "logs" | "properties" | "claude" | ContentTabId | PanelTabId;
export type PanelTabId = "databases" | "network" | "subusers" | "startup" | "schedules" | "psettings" | "activity" | "software";
export type ContentTabId = "files" | "addons" | "worlds" | "players" | "backups";

/** What the files and add-ons tabs add to a history entry. */
export interface TabDetail {
  /** files: the browse path and the open file */
  path?: string;
  file?: string | null;
  /** add-ons: whether the catalog is open and which project page it shows */
  catalog?: boolean;
  project?: string | null;
  /** the shown project's hit, to open its page again (not compared) */
  hit?: unknown;
}

export interface View {
  page: Page;
  server: string | null;
  tab: TabId;
  detail?: TabDetail;
}

export interface History {
  entries: View[];
  index: number;
  moving: boolean;
  /** Entries let go at the front past the limit; the browser's entries keep counting from the first. */
  dropped?: number;
}

/** Where the current entry stands among every entry recorded, the browser's own numbering. */
export function historyPosition(history: History): number {
  return (history.dropped ?? 0) + history.index;
}

export const HISTORY_LIMIT = 60;

/** Only the files and add-ons tabs keep their own state in the history. */
export function keptDetail(view: View): string {
  const d = view.detail ?? {};
  if (view.tab === "files") return JSON.stringify([d.path ?? "", d.file ?? null]);
  if (view.tab === "addons") return JSON.stringify([Boolean(d.catalog), d.project ?? null]);
  return "";
}

export function sameDetail(tab: TabId, a: TabDetail | undefined, b: TabDetail | undefined): boolean {
  return keptDetail({ page: "instance", server: null, tab, detail: a }) === keptDetail({ page: "instance", server: null, tab, detail: b });
}

export function sameView(a: View, b: View): boolean {
  return a.page === b.page && a.server === b.server && a.tab === b.tab && keptDetail(a) === keptDetail(b);
}

/** Records a new view; a running server's overview turning into its console replaces the entry. */
export function recordView(history: History, view: View): History {
  const { entries, index } = history;
  const here = entries[index];
  if (history.moving) {
    if (here && here.tab === "overview" && view.tab === "console" && here.server === view.server && here.page === view.page) {
      const next = entries.slice();
      next[index] = view;
      return { ...history, entries: next, index, moving: false };
    }
    return sameView(here, view) ? { ...history, moving: false } : history;
  }
  if (here && sameView(here, view)) return history;
  if (here && here.page === "instance" && here.server === view.server && here.tab === "overview" && view.tab === "console") {
    const next = entries.slice();
    next[index] = view;
    return { ...history, entries: next, index, moving: false };
  }
  const kept = [...entries.slice(0, index + 1), view];
  const cut = Math.max(0, kept.length - HISTORY_LIMIT);
  const next = kept.slice(cut);
  return { entries: next, index: next.length - 1, moving: false, dropped: (history.dropped ?? 0) + cut };
}

/** Whether `after` holds a new entry made from `before` (not a replacement, nor a move). */
export function addedEntry(before: History, after: History): boolean {
  if (after === before || before.moving) return false;
  const replaced = after.index === before.index && after.entries.length === before.entries.length &&
    after.entries.every((e, i) => i === after.index || e === before.entries[i]);
  return !replaced;
}

export interface Navigation {
  view: View;
  openServer(id: string, options?: { console?: boolean; tab?: TabId }): void;
  goHome(): void;
  openTransfers(): void;
  openPanelAdmin(): void;
  /** The session manager on one side, adding a new host when asked. */
  openSessions(side?: "ssh" | "panel", adding?: boolean): void;
  selectTab(tab: TabId): void;
  /**
   * A tab's own state changed (the files and add-ons tabs); recorded in the
   * history. `arrival` is the last move the tab has taken in: a note from
   * before a later move is dropped, since that move's place is the one wanted.
   */
  noteTab(tab: TabId, detail: TabDetail, arrival: number): void;
  /** Counts the moves through the history; a tab shown at a move restores `view.detail`. */
  arrival: number;
  /** The sheet open over the workspace, if any. */
  sheet: Sheet | null;
  openSheet(sheet: Sheet | null): void;
  /** Counts the sheet choices, also of the sheet already open: a sheet that starts afresh on each choice watches it. */
  sheetChoice: number;
  openPalette(): void;
  scrollToCard(id: string): void;
}

export const NavigationContext = createContext<Navigation | null>(null);

export function useNavigation(): Navigation {
  const nav = useContext(NavigationContext);
  if (!nav) throw new Error("navigation outside the main window");
  return nav;
}

/**
 * The count of moves through the history. `latest` is raised as a move is
 * made, before the page draws it, so that a tab's note drawn in between is
 * told from one made after the move.
 */
export function useArrivals(): { arrival: number; arrive: () => void; latest: () => number } {
  const [arrival, setArrival] = useState(0);
  const count = useRef(0);
  const arrive = useCallback(() => {
    count.current += 1;
    setArrival(count.current);
  }, []);
  const latest = useCallback(() => count.current, []);
  return { arrival, arrive, latest };
}

/** The window's `noteTab`: a tab's state becomes the shown view's, unless a move came since. */
export function tabNoter(latest: () => number, setView: Dispatch<SetStateAction<View>>): Navigation["noteTab"] {
  return (tab, detail, seen) => {
    if (seen !== latest()) return;
    setView((v) => (v.page === "instance" && v.tab === tab && !sameDetail(tab, v.detail, detail) ? { ...v, detail } : v));
  };
}
