// The files and add-ons tabs keep their own place in the back and forward
// history: they report it as it changes, and restore it when a move lands.
import { useEffect, useRef, useState } from "react";
import { keptDetail, sameDetail, useNavigation, type TabDetail, type TabId } from "./navigation";

/**
 * Reports `current` while the tab is shown and calls `restore` when a move
 * lands on this tab with another state (also when the move opened the tab).
 * Returns whether the tab opened at a move, so that it skips its own fresh start.
 */
export function useTabHistory(tab: TabId, serverId: string, current: TabDetail, restore: (detail: TabDetail) => Promise<void>): boolean {
  const nav = useNavigation();
  const navRef = useRef(nav);
  navRef.current = nav;
  const currentRef = useRef(current);
  currentRef.current = current;
  const restoreRef = useRef(restore);
  restoreRef.current = restore;
  const [start] = useState(() => (nav.view.tab === tab && nav.view.server === serverId && nav.view.detail ? nav.view.detail : null));
  const restoring = useRef(false);
  const [settled, setSettled] = useState(0);
  const seen = useRef<number | null>(null);

  useEffect(() => {
    const first = seen.current === null;
    if (!first && seen.current === nav.arrival) return;
    seen.current = nav.arrival;
    const { view } = navRef.current;
    // an entry made before the tab said anything stands for its fresh start
    const wanted = first ? start : view.tab === tab && view.server === serverId ? view.detail ?? {} : null;
    if (!wanted || (!first && sameDetail(tab, wanted, currentRef.current))) return;
    // the states passed on the way are not history entries of their own
    restoring.current = true;
    void restoreRef.current(wanted).finally(() => {
      restoring.current = false;
      setSettled((n) => n + 1);
    });
  }, [nav.arrival]);

  const key = keptDetail({ page: "instance", server: serverId, tab, detail: current });
  useEffect(() => {
    if (!restoring.current) navRef.current.noteTab(tab, currentRef.current);
  }, [key, settled]);

  return start !== null;
}
