// The one creation that may run: its operation id, the modpack title, the
// form's core and version, and the last "server-download" record.
import { createStore } from "../store";
import type { DownloadProgress } from "./cores";

export interface Creation {
  operationId: string;
  /** The modpack's title; null for a plain creation. */
  title: string | null;
  core: string;
  version: string;
  progress: DownloadProgress | null;
}

export const creation = createStore<Creation | null>(null);

export function startCreation(next: Creation): void {
  creation.set(next);
}

export function finishCreation(): void {
  creation.set(null);
}

/** "server-download": the payload replaces the last record as it arrived. */
export function onServerDownload(payload: unknown): void {
  const current = creation.get();
  if (!current || !payload || typeof payload !== "object") return;
  const p = payload as Record<string, unknown>;
  if (typeof p.stage !== "string") return;
  const number = (v: unknown) => (typeof v === "number" ? v : null);
  creation.set({
    ...current,
    progress: {
      stage: p.stage,
      core: typeof p.core === "string" ? p.core : undefined,
      version: typeof p.version === "string" ? p.version : undefined,
      received: number(p.received),
      total: number(p.total),
    },
  });
}
