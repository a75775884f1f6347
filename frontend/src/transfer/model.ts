// The transfer screen's rules that do not draw: places, paths, crumbs, the
// shown rows and their order, selection, job progress and the summary line.
import type { FileRow, Side, TransferResult } from "../bindings";
import { msg, translate } from "../i18n/runtime";
import { readKey, webStorage, writeKey } from "../storage";

export const DRIVES = "::drives";

export const PANE_KEYS = {
  left: "drovank-sftp-left",
  // the right pane's key kept the application-wide prefix
  right: "ostrivelkane-sftp-remote",
  hidden: "drovank-sftp-hidden",
} as const;

export interface Place {
  id: string;
  label: string;
  short: string;
  side: Side;
}

export function placesOf(hosts: readonly { id: string; name: string }[], panelServers: readonly { id: string; name: string }[]): Place[] {
  const local: Place = { id: "local", label: translate("로컬"), short: translate("로컬"), side: { kind: "local" } };
  return [local, ...remotePlaces(hosts, panelServers)];
}

export function remotePlaces(hosts: readonly { id: string; name: string }[], panelServers: readonly { id: string; name: string }[]): Place[] {
  return [
    ...hosts.map((h) => ({ id: `ssh:${h.id}`, label: `SSH · ${h.name}`, short: h.name, side: { kind: "ssh", host_id: h.id } as Side })),
    ...panelServers.map((s) => ({
      id: `panel:${s.id}`,
      label: `${translate("패널")} · ${s.name}`,
      short: s.name,
      side: { kind: "panel", instance_id: s.id } as Side,
    })),
  ];
}

/** The stored pane choices, each falling back when its place is gone. */
export function storedChoices(places: readonly Place[], storage: Storage | undefined = webStorage("localStorage")): { left: string; right: string } {
  const ids = new Set(places.map((p) => p.id));
  const left = readKey(PANE_KEYS.left, storage) ?? "local";
  const right = readKey(PANE_KEYS.right, storage) ?? "";
  const firstRemote = places.find((p) => p.id !== "local")?.id ?? "";
  return { left: ids.has(left) ? left : (places[0]?.id ?? "local"), right: ids.has(right) ? right : firstRemote };
}

export function storeChoices(left: string, right: string, storage: Storage | undefined = webStorage("localStorage")): void {
  writeKey(PANE_KEYS.left, left, storage);
  writeKey(PANE_KEYS.right, right, storage);
}

/** The separator of a listing: "\" only when its path uses nothing else. */
export function separatorOf(side: Side, path: string): string {
  if (side.kind !== "local") return "/";
  return path.includes("\\") && !path.includes("/") ? "\\" : "/";
}

export function childPath(side: Side, current: string, name: string): string {
  if (side.kind === "local" && current === DRIVES) return name;
  if (current === "") return name;
  const sep = separatorOf(side, current);
  const trimmed = current.replace(/[\\/]+$/, "");
  return trimmed + sep + name;
}

/** Where up leads, or null when it is disabled. */
export function upPath(side: Side, parent: string | null | undefined): string | null {
  if (parent === null || parent === undefined) return null;
  if (side.kind === "local" && parent === "") return DRIVES;
  return parent;
}

export interface Crumb {
  label: string;
  path: string;
}

export function crumbs(side: Side, path: string): Crumb[] {
  const parts = path === DRIVES ? [] : path.split(/[\\/]/).filter(Boolean);
  if (side.kind === "panel") {
    return [{ label: "/", path: "" }, ...parts.map((p, i) => ({ label: p, path: parts.slice(0, i + 1).join("/") }))];
  }
  if (side.kind === "local") {
    const out: Crumb[] = [{ label: translate("드라이브"), path: DRIVES }];
    if (path === DRIVES) return out;
    if (separatorOf(side, path) === "\\") {
      let at = "";
      parts.forEach((p, i) => {
        at = i === 0 ? p + "\\" : at.replace(/\\$/, "") + "\\" + p;
        out.push({ label: p, path: at });
      });
      return out;
    }
    return [...out, ...slashCrumbs(parts)];
  }
  if (!path.startsWith("/")) return [{ label: path || "~", path }];
  return slashCrumbs(parts);
}

function slashCrumbs(parts: string[]): Crumb[] {
  return [{ label: "/", path: "/" }, ...parts.map((p, i) => ({ label: p, path: "/" + parts.slice(0, i + 1).join("/") }))];
}

export type SortKey = "name" | "size" | "time";
export interface Sort {
  key: SortKey;
  descending: boolean;
}

const natural = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

export function shownRows(entries: readonly FileRow[], search: string, showHidden: boolean, sort: Sort): FileRow[] {
  const needle = search.toLowerCase();
  const rows = entries.filter((e) => (showHidden || !e.name.startsWith(".")) && (!needle || e.name.toLowerCase().includes(needle)));
  const sign = sort.descending ? -1 : 1;
  const byKey = (a: FileRow, b: FileRow) => {
    if (sort.key === "size") return a.sizeBytes - b.sizeBytes;
    if (sort.key === "time") return (a.modifiedAt || 0) - (b.modifiedAt || 0);
    return natural.compare(a.name, b.name);
  };
  return rows.sort((a, b) => {
    if (a.directory !== b.directory) return a.directory ? -1 : 1;
    const k = byKey(a, b) * sign;
    if (k !== 0) return k;
    return a.name < b.name ? -1 : a.name > b.name ? 1 : 0;
  });
}

export function nextSort(sort: Sort, key: SortKey): Sort {
  if (sort.key === key) return { key, descending: !sort.descending };
  return { key, descending: key !== "name" };
}

export interface Selection {
  names: ReadonlySet<string>;
  anchor: number | null;
}

export const NO_SELECTION: Selection = { names: new Set(), anchor: null };

/** A press on the row at `index` of the shown rows, with its modifier keys. */
export function pressRow(sel: Selection, rows: readonly FileRow[], index: number, mods: { toggle?: boolean; range?: boolean }): Selection {
  const name = rows[index]?.name;
  if (name === undefined) return sel;
  if (mods.range && sel.anchor !== null) {
    const names = new Set(sel.names);
    const [from, to] = sel.anchor <= index ? [sel.anchor, index] : [index, sel.anchor];
    for (let i = from; i <= Math.min(to, rows.length - 1); i++) names.add(rows[i].name);
    return { names, anchor: sel.anchor };
  }
  if (mods.toggle) return toggleRow(sel, rows, index);
  return { names: new Set([name]), anchor: index };
}

export function toggleRow(sel: Selection, rows: readonly FileRow[], index: number): Selection {
  const names = new Set(sel.names);
  const name = rows[index].name;
  if (names.has(name)) names.delete(name);
  else names.add(name);
  return { names, anchor: index };
}

export function selectAllToggle(sel: Selection, rows: readonly FileRow[]): Selection {
  const all = rows.length > 0 && rows.every((r) => sel.names.has(r.name));
  return all ? NO_SELECTION : { names: new Set(rows.map((r) => r.name)), anchor: sel.anchor };
}

/** Arrow keys move a single selection; without exactly one selected row they pick the first. */
export function moveSelection(sel: Selection, rows: readonly FileRow[], delta: 1 | -1): Selection {
  if (rows.length === 0) return sel;
  if (sel.names.size !== 1) return { names: new Set([rows[0].name]), anchor: 0 };
  const [only] = sel.names;
  const at = rows.findIndex((r) => r.name === only);
  const next = at < 0 ? 0 : Math.max(0, Math.min(rows.length - 1, at + delta));
  return { names: new Set([rows[next].name]), anchor: next };
}

export type IconKind = "folder" | "image" | "archive" | "package" | "terminal" | "list" | "file";

const ICONS: [IconKind, string[]][] = [
  ["image", ["png", "jpg", "jpeg", "gif", "webp", "bmp", "ico", "svg"]],
  ["archive", ["zip", "gz", "tgz", "tar", "7z", "rar", "mrpack", "xz"]],
  ["package", ["jar", "wasm", "exe", "dll"]],
  ["terminal", ["sh", "bat", "cmd", "ps1"]],
  ["list", ["log"]],
];

export function iconOf(row: { name: string; directory: boolean }): IconKind {
  if (row.directory) return "folder";
  const dot = row.name.lastIndexOf(".");
  const ext = dot < 0 ? "" : row.name.slice(dot + 1).toLowerCase();
  return ICONS.find(([, list]) => list.includes(ext))?.[0] ?? "file";
}

export function newJobId(now = Date.now(), random: () => number = Math.random): string {
  let tail = "";
  for (let i = 0; i < 5; i++) tail += Math.floor(random() * 36).toString(36);
  return `sftp-${now}-${tail}`;
}

export function countOrName(names: readonly string[]): string {
  return names.length === 1 ? names[0] : translate("{0}개", [names.length]);
}

export function jobLabel(from: Side, to: Side, names: readonly string[]): string {
  const verb = from.kind === "local" ? msg("올리기") : to.kind === "local" ? msg("받기") : msg("옮기기");
  return `${translate(verb)} · ${countOrName(names)}`;
}

export function transferSummary(result: TransferResult): string {
  const parts = [translate("{0}개 옮김", [result.sent])];
  if (result.skipped > 0) parts.push(translate("같은 이름 {0}개 건너뜀", [result.skipped]));
  if (result.failed > 0) parts.push(translate("{0}개 실패", [result.failed]));
  if (result.cancelled) parts.push(translate("취소함"));
  return parts.join(" · ");
}

export interface Job {
  id: string;
  label: string;
  file: string;
  sent: number;
  total: number;
  index: number;
  count: number;
  startedAt: number;
  sampleAt: number;
  sampleBytes: number;
  speed: number;
  failures: string[];
  skipped: number;
  finished: boolean;
  cancelled: boolean;
}

export function newJob(id: string, label: string, now: number): Job {
  return { id, label, file: "", sent: 0, total: 0, index: 0, count: 0, startedAt: now, sampleAt: now, sampleBytes: 0, speed: 0, failures: [], skipped: 0, finished: false, cancelled: false };
}

export interface Progress {
  job: string;
  file?: string;
  sent?: number;
  total?: number;
  index?: number;
  count?: number;
  stage?: string;
  note?: string | null;
}

/** A progress event applied to its job (times in milliseconds). */
export function applyProgress(job: Job, p: Progress, now: number): Job {
  switch (p.stage) {
    case "done":
      return { ...job, finished: true };
    case "cancelled":
      return { ...job, finished: true, cancelled: true };
    case "failed":
      return { ...job, failures: [...job.failures, `${p.file ?? ""}: ${p.note ?? ""}`] };
    case "skipped":
      return { ...job, skipped: job.skipped + 1 };
  }
  const file = p.file ?? job.file;
  const sent = p.sent ?? 0;
  const changed = file !== job.file;
  const next: Job = { ...job, file, sent, total: p.total ?? 0, index: p.index ?? job.index, count: p.count ?? job.count };
  const seconds = (now - job.sampleAt) / 1000;
  if (seconds > 0.25) {
    const bytes = changed ? sent : sent - job.sampleBytes;
    next.speed = job.speed / 2 + bytes / seconds / 2;
    next.sampleAt = now;
    next.sampleBytes = sent;
  } else if (changed) {
    next.sampleBytes = sent;
  }
  return next;
}

/** Explorer drops grouped by their folder; paths without a separator are left out. */
export function groupDrops(paths: readonly string[]): { dir: string; names: string[] }[] {
  const groups = new Map<string, string[]>();
  for (const path of paths) {
    const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
    if (cut < 0) continue;
    let dir = path.slice(0, cut);
    if (/^[A-Za-z]:$/.test(dir)) dir += "\\";
    if (dir === "" && path[cut] === "/") dir = "/";
    const list = groups.get(dir) ?? [];
    list.push(path.slice(cut + 1));
    groups.set(dir, list);
  }
  return [...groups].map(([dir, names]) => ({ dir, names }));
}
