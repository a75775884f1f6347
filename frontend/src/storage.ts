// The web view's local storage, read and written so that a storage that
// refuses (private modes, full disks) never breaks a screen.

/** Every key this front end keeps, with its owner in a comment. */
export const KEYS = {
  theme: "ostrivelkane-theme",
  language: "ostrivelkane-language",
  rail: "ostrivelkane-rail",
  consoleHistory: "ostrivelkane-console-history",
  desktopAlerts: "ostrivelkane-desktop-alerts",
} as const;

/** The page's storage of that kind, or none when the browser refuses even to hand it out (blocked site data). */
export function webStorage(kind: "localStorage" | "sessionStorage"): Storage | undefined {
  try {
    return globalThis[kind];
  } catch {
    return undefined;
  }
}

export function readKey(key: string, storage: Storage | undefined = webStorage("localStorage")): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeKey(key: string, value: string | null, storage: Storage | undefined = webStorage("localStorage")): void {
  try {
    if (value === null) storage?.removeItem(key);
    else storage?.setItem(key, value);
  } catch {
    // a failed write is skipped
  }
}

/** Moves keys of the product's former name to their new form, once. */
export function migrateLegacyKeys(storage: Storage | undefined = webStorage("localStorage")): void {
  try {
    if (!storage) return;
    const old: string[] = [];
    for (let i = 0; i < storage.length; i++) {
      const key = storage.key(i);
      if (key?.startsWith("vaskelduf-")) old.push(key);
    }
    for (const key of old) {
      const renamed = "drovank-" + key.slice("vaskelduf-".length);
      if (storage.getItem(renamed) === null) {
        let value = "";
        try {
          value = storage.getItem(key) ?? "";
        } catch {
          value = "";
        }
        storage.setItem(renamed, value);
      }
      storage.removeItem(key);
    }
  } catch {
    // a storage error ends the copying silently
  }
}
