// The add-on tab's rules that need no screen: which files a server takes,
// the notice after adding, version order, and the dependency choice.
import { msg, translate } from "../../i18n/runtime";

export type AddonKind = "mod" | "plugin";

/** The add-on kind of a core; null for cores without add-ons (Pumpkin has its own). */
export function coreAddonKind(core: string): AddonKind | null {
  const c = core.toLowerCase();
  if (["fabric", "forge", "neoforge"].includes(c)) return "mod";
  if (["paper", "purpur", "folia", "velocity", "bungeecord"].includes(c)) return "plugin";
  return null;
}

export function addonTabShown(core: string): boolean {
  return coreAddonKind(core) !== null || core.toLowerCase() === "pumpkin";
}

/** Pumpkin plugins are WebAssembly or native shared objects here; the others take jars. */
function addonExtensions(pumpkin: boolean): string[] {
  return pumpkin ? ["wasm", "so"] : ["jar"];
}

export function acceptedAddonName(name: string, pumpkin: boolean): boolean {
  const lower = name.toLowerCase();
  return addonExtensions(pumpkin).some((ext) => lower.endsWith(`.${ext}`));
}

/** The pickers' filters for adding files: the window's open dialog and the browser's `accept`. */
export function addonFilePicker(pumpkin: boolean): { dialog: { name: string; extensions: string[] }; accept: string } {
  const extensions = addonExtensions(pumpkin);
  return {
    dialog: { name: pumpkin ? translate("Pumpkin 플러그인") : translate("모드·플러그인"), extensions },
    accept: extensions.map((ext) => `.${ext}`).join(","),
  };
}

export function refusalOfAddons(pumpkin: boolean): string {
  return pumpkin ? translate("Pumpkin 플러그인(.wasm) 파일만 추가할 수 있어요.") : translate(".jar 파일만 추가할 수 있어요.");
}

/** The notice after files were added, built from the lengths of the answer's lists. */
export function addedNotice(result: { added: unknown[]; replaced: unknown[]; queued: unknown[] }): string {
  const replaced = result.replaced.length;
  const fresh = result.added.length - replaced;
  const queued = result.queued.length;
  const parts: string[] = [];
  if (replaced > 0) parts.push(translate("{0}개를 새 버전으로 바꿨어요", [replaced]));
  if (fresh > 0) parts.push(translate("{0}개를 새로 넣었어요", [fresh]));
  if (queued > 0) parts.push(translate("{0}개는 받아 뒀어요. 서버를 다시 시작하면 적용돼요", [queued]));
  return parts.length ? `${parts.join(", ")}.` : translate("넣을 것이 없었어요.");
}

function pieces(version: string): number[] {
  return version.split(/[.\-+ ]/).map((p) => (/^\d+$/.test(p) ? Number(p) : 0));
}

/** Version order piece by piece; missing pieces and words count 0. */
export function compareVersions(a: string, b: string): number {
  const [x, y] = [pieces(a), pieces(b)];
  for (let i = 0; i < Math.max(x.length, y.length); i++) {
    const d = (x[i] ?? 0) - (y[i] ?? 0);
    if (d !== 0) return d;
  }
  return 0;
}

export function compactCount(n: number): string {
  const scaled = (value: number, unit: string) => `${value < 10 ? value.toFixed(1) : Math.floor(value).toString()}${unit}`;
  if (n >= 1_000_000) return scaled(n / 1_000_000, "M");
  if (n >= 1_000) return scaled(n / 1_000, "k");
  return String(n);
}

export interface PlannedDependency {
  projectId: string;
  title: string;
  iconUrl?: string | null;
  versionName?: string;
  fileName?: string;
  required: boolean;
  alreadyInstalled: boolean;
}

export interface DependencyChoice {
  required: PlannedDependency[];
  optional: PlannedDependency[];
  present: PlannedDependency[];
  /** Ticked when the dialog opens: every required one that is missing. */
  ticked: Set<string>;
}

export function dependencyChoice(plan: readonly PlannedDependency[]): DependencyChoice {
  const missing = plan.filter((d) => !d.alreadyInstalled);
  const required = missing.filter((d) => d.required);
  return {
    required,
    optional: missing.filter((d) => !d.required),
    present: plan.filter((d) => d.alreadyInstalled),
    ticked: new Set(required.map((d) => d.projectId)),
  };
}

export const ADDON_KIND_WORDS = { mod: msg("모드"), plugin: msg("플러그인") };

export interface VersionChoice {
  id: string;
  name: string;
  fits: boolean;
}

/**
 * The versions an update row offers: the fitting ones newer than the one
 * installed (those listed before it), or the one named like the update.
 */
export function updateCandidates<V extends VersionChoice>(versions: readonly V[], update: { fileName: string; currentVersion: string; newVersion: string }): V[] {
  const fitting = versions.filter((v) => v.fits);
  const at = fitting.findIndex((v) => v.name === update.currentVersion || (v.name !== "" && update.fileName.includes(v.name)));
  if (at > 0) return fitting.slice(0, at);
  return fitting.filter((v) => v.name === update.newVersion);
}

/** The picked one, else the one named like the update, else the first. */
export function chosenCandidate<V extends VersionChoice>(candidates: readonly V[], picked: string | undefined, newVersion: string): V | null {
  return candidates.find((v) => v.id === picked) ?? candidates.find((v) => v.name === newVersion) ?? candidates[0] ?? null;
}

/** File names that appeared between two scans of the add-on folder. */
export function newFiles(before: readonly string[], after: readonly string[]): string[] {
  const known = new Set(before);
  return after.filter((f) => !known.has(f));
}

/** What a version change calls, for one server and one add-on. */
export interface VersionChangeCalls {
  /** The file names of the add-on folder as the back end sees them now. */
  listFiles(): Promise<string[]>;
  install(): Promise<unknown>;
  remove(fileName: string): Promise<unknown>;
}

/**
 * A new version of an installed add-on: the new file goes in first and the
 * old one leaves only once the new one is there, so a failed download leaves
 * the server with the add-on it had. A download that took the old file's own
 * name replaced it in place, and nothing is removed. Answers the removed name.
 */
export async function changeAddonVersion(oldFile: string, calls: VersionChangeCalls): Promise<string | null> {
  // read now, not from the last shown list: a file another client added since
  // would pass for the new version
  const before = await calls.listFiles();
  await calls.install();
  const after = await calls.listFiles();
  if (newFiles(before, after).length === 0 || !after.includes(oldFile)) return null;
  await calls.remove(oldFile);
  return oldFile;
}
