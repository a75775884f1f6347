// What an open tab asks to learn that what it shows changed elsewhere (an
// agent, a browser, the host by hand): the back end's cheap stamp of a
// folder, the settings file or the backups, on the tab's own poll. The first
// answer is where the tab starts; each new one reads the tab's content again,
// and once more a round later, as a file's time may count in whole seconds.
import { useEffect, useRef } from "react";
import { method } from "../api";
import { answered, usePoll } from "../shell/visibility";

const serverChangeStamp = method("serverChangeStamp");

/** How often an open tab looks for a change made elsewhere. */
export const CHANGES_EVERY = 3000;

export type Watched = "files" | "properties" | "backups";

export function useChangesElsewhere(id: string, what: Watched, path: string, enabled: boolean, changed: () => void): void {
  const last = useRef<string | null>(null);
  const again = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const latest = useRef(changed);
  latest.current = changed;
  const key = `${id}|${what}|${path}`;
  useEffect(() => {
    last.current = null;
    return () => clearTimeout(again.current);
  }, [key]);
  usePoll(() => void serverChangeStamp?.(id, what, path), CHANGES_EVERY, enabled && Boolean(serverChangeStamp), ([answer]) => {
    const stamp = answered<string>(answer);
    if (typeof stamp !== "string") return;
    const before = last.current;
    last.current = stamp;
    if (before === null || before === stamp) return;
    latest.current();
    clearTimeout(again.current);
    again.current = setTimeout(() => latest.current(), CHANGES_EVERY);
  }, key);
}
