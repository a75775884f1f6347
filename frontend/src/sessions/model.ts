// The session manager's working copies and the rules that do not draw.
import type { PanelHostView, SshHost, SshHostView } from "../bindings";
import { msg } from "../i18n/runtime";

/** A host as its form edits it: the stored fields, the secret typed in, and whether it is registered. */
export type SshDraft = SshHost & { secret: string; existing: boolean };

export function newSshDraft(now = Date.now()): SshDraft {
  return { id: `host-${now.toString(36)}`, name: "", address: "", port: 22, username: "", auth: "password", keyPath: "", fingerprint: "", root: "", secret: "", existing: false };
}

export function editSshDraft(host: SshHostView): SshDraft {
  return {
    id: host.id, name: host.name, address: host.address, port: host.port, username: host.username,
    auth: host.auth || "key", keyPath: host.keyPath, fingerprint: host.fingerprint, root: host.root, secret: "", existing: true,
  };
}

/** A change of address or port drops the confirmed key, so it must be fetched again. */
export function changeSshDraft(draft: SshDraft, change: Partial<SshDraft>): SshDraft {
  const next = { ...draft, ...change };
  if ((change.address !== undefined && change.address !== draft.address) || (change.port !== undefined && change.port !== draft.port)) next.fingerprint = "";
  return next;
}

export function portOf(text: string): number {
  const n = Number.parseInt(text, 10);
  return Number.isFinite(n) && n > 0 && n <= 65535 ? n : 22;
}

export function sshRecord(d: SshDraft): SshHost {
  const address = d.address.trim();
  return {
    id: d.id, name: d.name.trim() || address, address, port: d.port || 22, username: d.username.trim(),
    auth: d.auth, keyPath: d.keyPath, fingerprint: d.fingerprint, root: d.root.trim(),
  };
}

export function addressReady(d: SshDraft): boolean {
  return d.address.trim() !== "" && d.username.trim() !== "";
}

export function canSaveSsh(d: SshDraft): boolean {
  return addressReady(d) && d.fingerprint !== "";
}

/** The picker's shown path when the asked one was empty: the parent of the first entry. */
export function pickerPath(asked: string, entries: readonly { path: string }[]): string {
  if (asked) return asked;
  const first = entries[0]?.path;
  if (!first) return "";
  const cut = first.lastIndexOf("/");
  return cut < 0 ? "" : first.slice(0, cut);
}

/** "위 폴더": "/" and the path's segments without the last, or null without a segment. */
export function pickerUp(path: string): string | null {
  const parts = path.split("/").filter(Boolean);
  if (parts.length === 0) return null;
  return "/" + parts.slice(0, -1).join("/");
}

export interface PanelDraft {
  id: string;
  name: string;
  url: string;
  role: "user" | "admin";
  key: string;
  appKey: string;
}

export function newPanelDraft(): PanelDraft {
  return { id: "", name: "", url: "", role: "user", key: "", appKey: "" };
}

export function editPanelDraft(host: PanelHostView): PanelDraft {
  return { id: host.id, name: host.name, url: host.url, role: host.role || "user", key: "", appKey: "" };
}

export function panelKeys(d: PanelDraft): { key: string | null; appKey: string | null } {
  const key = d.key.trim() || null;
  const appKey = d.role === "admin" && d.appKey.trim() ? d.appKey.trim() : null;
  return { key, appKey };
}

/** A new host needs the key its role uses; an existing one keeps its stored keys. */
export function panelFormReady(d: PanelDraft): boolean {
  if (!d.url.trim()) return false;
  if (d.id) return true;
  return d.role === "admin" ? d.appKey.trim() !== "" : d.key.trim() !== "";
}

export function panelKeyMissing(h: PanelHostView): boolean {
  return h.role === "admin" ? !h.hasAppKey : !h.hasKey;
}

export const REQUIRED_PERMISSIONS: [string, string][] = [
  ["control.console", msg("콘솔")],
  ["control.start", msg("켜기")],
  ["control.stop", msg("정지")],
  ["file.read", msg("파일 보기")],
  ["file.update", msg("파일 저장")],
  ["backup.read", msg("백업")],
];

/** Labels of the required permissions the probe's list lacks; null when the list is empty. */
export function missingPermissions(permissions: readonly string[]): string[] | null {
  if (permissions.length === 0) return null;
  return REQUIRED_PERMISSIONS.filter(([p]) => !permissions.includes(p)).map(([, label]) => label);
}
