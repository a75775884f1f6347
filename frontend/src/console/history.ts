// Console commands sent, newest first, without repeats, at most 30, one list
// for every server.
import { KEYS, readKey, writeKey } from "../storage";

const LIMIT = 30;

export function readHistory(storage?: Storage): string[] {
  try {
    const value: unknown = JSON.parse(readKey(KEYS.consoleHistory, storage) ?? "[]");
    return Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : [];
  } catch {
    return [];
  }
}

export function remember(history: readonly string[], command: string): string[] {
  return [command, ...history.filter((c) => c !== command)].slice(0, LIMIT);
}

export function storeHistory(history: readonly string[], storage?: Storage): void {
  writeKey(KEYS.consoleHistory, JSON.stringify(history), storage);
}

/** The text to send: trimmed, one leading "/" dropped; "" for nothing. */
export function commandText(input: string): string {
  const t = input.trim();
  return t.startsWith("/") ? t.slice(1) : t;
}
