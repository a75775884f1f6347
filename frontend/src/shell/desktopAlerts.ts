// The server alerts the back end sends as events: a lag alert and what a
// backup left out become the error notice, and every alert becomes a
// desktop notification while the owner has them switched on in the settings.
import type { LagFinding } from "../bindings";
import { showDesktopNotification } from "../bridge";
import { translate, translateBackendText } from "../i18n/runtime";
import { describeLagFinding } from "../monitor/findings";
import { KEYS, readKey } from "../storage";
import { showError } from "./notices";

export interface ServerAlert {
  serverId: string;
  kind: string;
  message: string;
}

export interface ServerLag {
  serverId: string;
  name: string;
  tps: number;
  findings: LagFinding[];
}

/** Whether the owner switched desktop notifications on (read at each event). */
export function desktopAlertsOn(): boolean {
  return readKey(KEYS.desktopAlerts) === "enabled";
}

// a notification that cannot be shown must not become a notice of its own
function notifyQuietly(title: string, body: string): void {
  showDesktopNotification(title, body).catch((error: unknown) => console.warn(error));
}

/** The lag alert's sentence: the server, its TPS and what the diagnosis found first. */
export function lagText(lag: ServerLag): string {
  const head = translate("{0}이(가) 무거워요 · {1} TPS", [lag.name, lag.tps.toFixed(1)]);
  const findings = Array.isArray(lag.findings) ? lag.findings : [];
  const tail = findings.length > 0 ? findings.map((f) => describeLagFinding(f).title).join(" · ") : translate("모니터의 렉 진단을 봐 주세요.");
  return `${head} — ${tail}`;
}

/** The kind of the alert that names what a backup left out (links, a world behind one). */
export const BACKUP_ALERT = "백업";

export function onServerAlert(payload: unknown): void {
  const alert = payload as ServerAlert | null;
  if (!alert || typeof alert.message !== "string") return;
  // the user who just made the backup must see it, notifications on or off
  if (alert.kind === BACKUP_ALERT) showError(translateBackendText(alert.message));
  if (!desktopAlertsOn()) return;
  // shown as the back end words it, in either language
  notifyQuietly(`Drovank · ${String(alert.kind ?? "")}`, alert.message);
}

export function onServerLag(payload: unknown): void {
  const lag = payload as ServerLag | null;
  if (!lag || typeof lag.tps !== "number") return;
  const text = lagText(lag);
  showError(text);
  if (desktopAlertsOn()) notifyQuietly(`Drovank · ${translate("렉")}`, text);
}
