// The display status of a server, decided from its list row in one order for
// every screen: cards, the sidebar rail, the server view and the close guard.

import { msg, translateBackendText } from "../i18n/runtime";

export interface StatusFields {
  status: string;
  ready?: boolean;
  checking?: boolean;
  unreachable?: boolean;
}

export type DisplayStatus = "checking" | "unreachable" | "starting" | "running" | "stopping" | "crashed" | "stopped";
export type Tone = "ok" | "warn" | "danger" | "muted";

export interface StatusLook {
  status: DisplayStatus;
  /** Dotted dictionary key, drawn with translateNamed. */
  label: string;
  tone: Tone;
}

export function displayStatus(row: StatusFields): StatusLook {
  if (row.checking) return { status: "checking", label: msg("status.checking"), tone: "muted" };
  if (row.unreachable && row.status !== "running") return { status: "unreachable", label: msg("status.unreachable"), tone: "warn" };
  if (row.status === "running" && !row.ready) return { status: "starting", label: msg("status.starting"), tone: "warn" };
  if (row.status === "running") return { status: "running", label: msg("status.running"), tone: "ok" };
  if (row.status === "stopping") return { status: "stopping", label: msg("status.stopping"), tone: "warn" };
  if (row.status === "crashed") return { status: "crashed", label: msg("status.crashed"), tone: "danger" };
  return { status: "stopped", label: msg("status.stopped"), tone: "muted" };
}

/** A running or stopping server: it holds its files and the window open. */
export function isLive(row: { status: string }): boolean {
  return row.status === "running" || row.status === "stopping";
}

/** A server of this machine, neither on an SSH host nor behind a web panel. */
export function isLocal(row: { remoteHost?: string; panelHost?: string }): boolean {
  return !row.remoteHost && !row.panelHost;
}

/** Core and version as shown: an unknown core or version is a Korean placeholder of the back end. */
export function coreText(row: { core: string }): string {
  return translateBackendText(row.core);
}

export function versionText(row: { version: string }): string {
  return translateBackendText(row.version);
}

/**
 * Core and version as one line: "Paper 1.21.1", but a version that is a word
 * ("확인 필요") stands apart, so that "Registered by hand · Needs a look"
 * does not read as one sentence.
 */
export function coreVersionText(row: { core: string; version: string }): string {
  const version = versionText(row);
  return `${coreText(row)}${/^\d/.test(version) ? " " : " · "}${version}`;
}

/** Memory in GB from MiB: one decimal unless whole. */
export function gigabytes(mib: number | null | undefined): string {
  if (mib === null || mib === undefined || !Number.isFinite(mib)) return "—";
  const gb = mib / 1024;
  return Number.isInteger(gb) ? String(gb) : gb.toFixed(1);
}

/** Byte sizes in steps of 1,024; "—" for a missing or negative value. */
export function byteSize(bytes: number | null | undefined): string {
  if (bytes === null || bytes === undefined || !Number.isFinite(bytes) || bytes < 0) return "—";
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 ** 2) return `${(bytes / 1024).toFixed(1)} KB`;
  if (bytes < 1024 ** 3) return `${(bytes / 1024 ** 2).toFixed(1)} MB`;
  return `${(bytes / 1024 ** 3).toFixed(2)} GB`;
}
