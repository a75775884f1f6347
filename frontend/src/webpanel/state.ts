// The web panel's last loaded state and account list, shared by the sheet and
// the sidebar's "on" badge. The sheet loads them when it opens and after each
// change; while it shows the panel on, it polls who is looking.
import type { WebAccountView, WebPanelView } from "../bindings";
import { api } from "../api";
import { createStore } from "../store";
import { EMPTY_PANEL } from "./model";

export const webPanel = createStore<{ view: WebPanelView; accounts: WebAccountView[] }>({ view: EMPTY_PANEL, accounts: [] });

export const canWebPanel = Boolean(api.webPanelState && api.setWebPanel);

/** Loads both; a failure of either is silent and keeps the old value. */
export async function reloadWebPanel(): Promise<void> {
  const [view, accounts] = await Promise.allSettled([api.webPanelState?.(), api.listWebAccounts?.()]);
  webPanel.set((s) => ({
    view: view.status === "fulfilled" && view.value ? view.value : s.view,
    accounts: accounts.status === "fulfilled" && accounts.value ? accounts.value : s.accounts,
  }));
}
