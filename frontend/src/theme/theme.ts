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

export function applyTheme(choice: ThemeChoice, storage?: Storage): void {
  document.documentElement.dataset.theme = resolveTheme(choice);
  writeKey(KEYS.theme, choice, storage);
}
