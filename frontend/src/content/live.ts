// The companion add-on's live state, read every second while a tab that
// shows players is on screen; every four while the window is unfocused.
import { useState } from "react";
import { answered, usePoll } from "../shell/visibility";
import type { LiveState } from "../bindings";
import { contentApi } from "./api";

// The players of the last live state read for each server, for the console's
// completion (which reads no live state of its own).
const lastPlayers = new Map<string, string[]>();

/** Keeps the players of a live state just read; none read yet is nobody. */
export function noteLiveState(id: string, live: LiveState | null): void {
  lastPlayers.set(id, (live?.players ?? []).map((p) => p.name));
}

/** The online players of the last live state read for the server. */
export function onlinePlayers(id: string): string[] {
  return lastPlayers.get(id) ?? [];
}

export function useLiveState(id: string): LiveState | null {
  const [live, setLive] = useState<LiveState | null>(null);
  // the page hears the state only when it changed (in the window, which runs the poll)
  usePoll(() => void contentApi.readLive?.(id), 1000, Boolean(contentApi.readLive), ([answer]) => {
    const next = answered<LiveState | null>(answer) ?? null;
    noteLiveState(id, next);
    setLive(next);
  }, id);
  return live;
}

/** Head pictures by player id and by name, shared by the players tab and the map. */
export const heads = { byId: new Map<string, string>(), byName: new Map<string, string>() };
