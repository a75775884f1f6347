// The main window's app settings record: the full reload stores it, the
// settings screen shows it and saves into it. Until an answer (and after a
// failed one) it holds the defaults, so the controls always have a value.
import type { AppSettings } from "../bindings";
import { api } from "../api";
import { errorText } from "../bridge";
import { showError, showNotice } from "../shell/notices";
import { createStore } from "../store";

// the back end's own defaults, down to the hosts no control shows: a save
// sends the whole record back
export const DEFAULT_APP_SETTINGS: AppSettings = {
  autoBackupOnSave: false,
  openConsoleOnStart: true,
  defaultMemoryMib: 4096,
  keepBackupDays: 30,
  consoleLineLimit: 2000,
  backupRoot: "",
  backupWorldsOnly: false,
  webPanel: false,
  webPanelPort: 25566,
  webTunnel: false,
  webDirect: false,
  webAccounts: [],
};

export const appSettings = createStore<AppSettings>(DEFAULT_APP_SETTINGS);

/** Part of the full reload; a failure (or an answer that is no record) keeps the record shown. */
export async function reloadAppSettings(): Promise<void> {
  await api.getAppSettings?.().then((s: AppSettings | null) => s && typeof s === "object" && appSettings.set(s), () => {});
}

/**
 * Merges the change into the record and shows it at once; the record the
 * back end returns replaces it. A failure keeps the change on the screen
 * until the next reload.
 */
export async function saveAppSettings(change: Partial<AppSettings>, notice?: string): Promise<void> {
  const merged = { ...appSettings.get(), ...change };
  appSettings.set(merged);
  try {
    // a browser's copy of the accounts comes without their hashes, which the
    // window's holds empty: the record goes back whole in that form (the back
    // end keeps the accounts it has whatever the record says)
    const whole = { ...merged, webAccounts: merged.webAccounts.map((account) => ({ ...account, hash: account.hash ?? "" })) };
    appSettings.set(await api.setAppSettings!(whole));
    if (notice) showNotice(notice);
  } catch (error) {
    showError(errorText(error));
  }
}
