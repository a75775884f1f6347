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
  // one restore at a time: moves that come while one runs leave only the last
  // place they point at, restored once the running one's state is drawn, so
  // that an earlier restore ending late never overrides a later move
  const running = useRef(false);
  const pending = useRef<TabDetail | null>(null);
  const [settled, setSettled] = useState(0);
  const seen = useRef<number | null>(null);

  const run = (wanted: TabDetail) => {
    running.current = true;
    void restoreRef.current(wanted).finally(() => {
      running.current = false;
      setSettled((n) => n + 1);
    });
  };

  useEffect(() => {
    const first = seen.current === null;
    if (!first && seen.current === nav.arrival) return;
    seen.current = nav.arrival;
    const { view } = navRef.current;
    // an entry made before the tab said anything stands for its fresh start
    const wanted = first ? start : view.tab === tab && view.server === serverId ? view.detail ?? {} : null;
    if (running.current) {
      // the state drawn now is not yet the running restore's: compare later
      pending.current = wanted;
      return;
    }
    // a restore may have ended in this same drawing with a move still waiting:
    // this move is the later one
    pending.current = null;
    if (!wanted || (!first && sameDetail(tab, wanted, currentRef.current))) return;
    run(wanted);
  }, [nav.arrival]);

  const key = keptDetail({ page: "instance", server: serverId, tab, detail: current });
  useEffect(() => {
    // the states passed on the way are not history entries of their own
    if (running.current) return;
    const next = pending.current;
    pending.current = null;
    if (next && !sameDetail(tab, next, currentRef.current)) return run(next);
    navRef.current.noteTab(tab, currentRef.current, seen.current ?? navRef.current.arrival);
  }, [key, settled]);

  return start !== null;
}
