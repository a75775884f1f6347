// Players' faces beside chat and command rows: each name is asked once while
// the window is open, whatever the answer, and the rows showing it redraw.
import { useSyncExternalStore } from "react";
import { commands } from "../bindings";

const PLAYER_NAME = /^[A-Za-z0-9_]{3,16}$/;
const found = new Map<string, string>();
const asked = new Set<string>();
const listeners = new Set<() => void>();

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => void listeners.delete(listener);
}

function lookUp(name: string): void {
  commands.lookupMojangProfile(name).then(
    (profile) => {
      if (!profile?.head) return;
      found.set(name, profile.head);
      for (const listener of [...listeners]) listener();
    },
    () => {},
  );
}

// Rows ask while they are drawn; the lookups start once the drawing is done,
// so that a long list is not held up by them.
let waiting: string[] = [];

function ask(name: string): void {
  if (asked.has(name) || !PLAYER_NAME.test(name) || typeof commands.lookupMojangProfile !== "function") return;
  asked.add(name);
  waiting.push(name);
  if (waiting.length > 1) return;
  setTimeout(() => {
    const names = waiting;
    waiting = [];
    for (const next of names) lookUp(next);
  }, 0);
}

/** The face's picture address, or "" while none is known. */
export function usePlayerHead(name: string): string {
  ask(name);
  return useSyncExternalStore(subscribe, () => found.get(name) ?? "");
}
