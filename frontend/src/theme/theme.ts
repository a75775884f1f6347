// The four theme choices; the applied one is the root's data-theme attribute.
import { KEYS, readKey, writeKey } from "../storage";

export type ThemeChoice = "dark" | "light" | "system" | "oled";
export type AppliedTheme = "dark" | "light" | "oled";

export function readStoredTheme(storage?: Storage): ThemeChoice {
  const stored = readKey(KEYS.theme, storage);
  return stored === "light" || stored === "system" || stored === "oled" ? stored : "dark";
}

function prefersLight(): boolean {
  try {
    return globalThis.matchMedia?.("(prefers-color-scheme: light)").matches ?? false;
  } catch {
    return false;
  }
}

export function resolveTheme(choice: ThemeChoice): AppliedTheme {
  if (choice === "system") return prefersLight() ? "light" : "dark";
  return choice;
}

// kept apart from the storage, whose write may have been refused
let latest: ThemeChoice | null = null;

/** The choice applied last in this page, else the stored one. */
export function chosenTheme(): ThemeChoice {
  return latest ?? readStoredTheme();
}

export function applyTheme(choice: ThemeChoice, storage?: Storage): void {
  latest = choice;
  document.documentElement.dataset.theme = resolveTheme(choice);
  writeKey(KEYS.theme, choice, storage);
}

/** Applies "system" again whenever the system's preference changes while it is the choice; returns the stop. */
export function followSystemTheme(current: () => ThemeChoice = chosenTheme): () => void {
  let query: MediaQueryList | undefined;
  try {
    query = globalThis.matchMedia?.("(prefers-color-scheme: light)");
  } catch {
    query = undefined;
  }
  if (!query) return () => {};
  const changed = () => {
    if (current() === "system") applyTheme("system");
  };
  query.addEventListener("change", changed);
  return () => query.removeEventListener("change", changed);
}
