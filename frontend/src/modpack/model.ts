// The modpack sheet's state and its sums: which pack was chosen, what its
// preview holds, whether the open server fits it, and the words of the
// confirmations. The state outlives a closing of the sheet.
import type { MrpackFileEntry, Pack } from "../bindings";
import { api } from "../api";
import { errorText } from "../bridge";
import { translate } from "../i18n/runtime";
import { clearError, showError } from "../shell/notices";
import { createStore } from "../store";

export interface ModpackState {
  path: string;
  mrpack: MrpackFileEntry[] | null;
  cfpack: Pack | null;
  includeClientOnly: boolean;
  /** the catalog project being downloaded; "" when none */
  downloading: string;
}

export const modpackState = createStore<ModpackState>({ path: "", mrpack: null, cfpack: null, includeClientOnly: false, downloading: "" });

const patch = (p: Partial<ModpackState>) => modpackState.set((s) => ({ ...s, ...p }));

export const SERVER_SIDE = ["서버용", "서버 전용"];
export const CLIENT_ONLY = "클라이언트 전용";
export const NEEDS_LOOK = "확인 필요";
export const MODS_SHOWN = 40;
export const FILES_SHOWN = 30;

export interface MrpackSummary {
  total: number;
  server: number;
  client: number;
  look: number;
  noDownload: number;
}

export function summarize(entries: readonly MrpackFileEntry[]): MrpackSummary {
  const count = (test: (e: MrpackFileEntry) => boolean) => entries.filter(test).length;
  return {
    total: entries.length,
    server: count((e) => SERVER_SIDE.includes(e.compatibility)),
    client: count((e) => e.compatibility === CLIENT_ONLY),
    look: count((e) => e.compatibility === NEEDS_LOOK),
    noDownload: count((e) => e.downloadCount === 0),
  };
}

/** A pack fits when it names no game version or the server's, and no loader or one the core's id holds. */
export function packFits(pack: Pick<Pack, "gameVersion" | "loader">, server: { version: string; core: string }): boolean {
  const version = !pack.gameVersion || pack.gameVersion === server.version;
  const loader = !pack.loader || server.core.toLowerCase().includes(pack.loader.toLowerCase());
  return version && loader;
}

/** "모드팩 추가" needs a stopped server and an address for every file. */
export function canAddMrpack(entries: readonly MrpackFileEntry[], status: string): boolean {
  return status === "stopped" && entries.every((e) => e.downloadCount !== 0);
}

export function mrpackConfirmBody(entries: readonly MrpackFileEntry[], includeClientOnly: boolean): string {
  const tail = includeClientOnly
    ? translate("클라이언트 전용 모드도 함께 설치해요.")
    : translate("클라이언트 전용 모드 {0}개는 제외합니다.", [summarize(entries).client]);
  return translate("모드팩에 들어 있는 설정 파일이 지금 설정을 덮어써요. {0}", [tail]);
}

export function setIncludeClientOnly(on: boolean): void {
  patch({ includeClientOnly: on });
}

/** Opening from the add-ons tab forgets the last `.mrpack` preview only. */
export function forgetMrpackPreview(): void {
  patch({ mrpack: null });
}

/** Reads the pack as a `.mrpack`, else as a CurseForge zip; both failing shows the second refusal. */
export async function previewPack(path: string): Promise<void> {
  const chosen = path.trim();
  if (!chosen) return;
  patch({ mrpack: null, cfpack: null });
  clearError();
  try {
    const entries = await api.previewMrpack!(chosen);
    patch({ mrpack: Array.isArray(entries) ? entries : [] });
    return;
  } catch {
    // not a .mrpack: try the CurseForge form
  }
  try {
    patch({ cfpack: await api.previewCfpack!(chosen) });
  } catch (e) {
    showError(errorText(e));
  }
}

export async function choosePack(pick: () => Promise<string | null>): Promise<void> {
  patch({ mrpack: null, cfpack: null });
  let path: string | null;
  try {
    path = await pick();
  } catch (e) {
    showError(errorText(e));
    return;
  }
  if (!path) return;
  patch({ path });
  await previewPack(path);
}

/** The catalog's "받기": the newest `.mrpack` of a project, previewed here. */
export async function downloadModpackIntoSheet(projectId: string): Promise<void> {
  if (!api.downloadModpack) return;
  clearError();
  patch({ downloading: projectId, mrpack: null, cfpack: null });
  try {
    const path: string = await api.downloadModpack(projectId);
    patch({ path });
    await previewPack(path);
  } catch (e) {
    showError(errorText(e));
  } finally {
    patch({ downloading: "" });
  }
}

/** The add-ons tab shows the modpack button for these cores and enables it for the mod cores. */
export function modpackButton(core: string): "hidden" | "off" | "on" {
  if (["Pumpkin", "Paper", "Purpur", "Folia", "Velocity", "BungeeCord"].includes(core)) return "hidden";
  return ["Fabric", "Forge", "NeoForge"].includes(core) ? "on" : "off";
}
