// The file tab's rules that need no screen: entry kinds, editor languages,
// sorting, paging, and moving open tabs when a path changes or goes away.
import type { BrowseEntry } from "../../bindings";

export type EntryKind = "folder" | "archive" | "console" | "image" | "file" | "list";
export type SortBy = "name" | "size" | "date";
export interface Sort {
  by: SortBy;
  descending: boolean;
}

/** `itemCount` of a folder whose items were not counted. */
export const UNCOUNTED = 4294967295;

const PICTURES = new Set(["png", "jpg", "jpeg", "gif", "webp", "bmp", "ico", "svg"]);

export function extensionOf(path: string): string {
  const name = path.slice(path.lastIndexOf("/") + 1);
  const dot = name.lastIndexOf(".");
  return dot < 0 ? "" : name.slice(dot + 1).toLowerCase();
}

export function isPicture(path: string): boolean {
  return PICTURES.has(extensionOf(path));
}

export function entryKind(entry: Pick<BrowseEntry, "name" | "isDir" | "editable">): EntryKind {
  if (entry.isDir) return "folder";
  const lower = entry.name.toLowerCase();
  if (lower.endsWith(".jar") || lower.endsWith(".zip") || lower.endsWith(".mrpack")) return "archive";
  if (lower.endsWith(".log")) return "console";
  if (isPicture(lower)) return "image";
  return entry.editable ? "file" : "list";
}

export function canOpen(entry: Pick<BrowseEntry, "name" | "isDir" | "editable">): boolean {
  return entry.isDir || entry.editable || isPicture(entry.name);
}

export type Language = "JSON" | "YAML" | "TOML" | "Properties" | "Shell" | "plain";

export function languageOf(path: string): Language {
  const ext = extensionOf(path);
  if (["json", "json5", "mcmeta"].includes(ext)) return "JSON";
  if (ext === "yml" || ext === "yaml") return "YAML";
  if (ext === "toml") return "TOML";
  if (["properties", "cfg", "conf", "ini", "lang"].includes(ext)) return "Properties";
  if (ext === "sh" || ext === "bash") return "Shell";
  return "plain";
}

export function lineEnds(content: string): "CRLF" | "LF" {
  return content.includes("\r\n") ? "CRLF" : "LF";
}

const collator = new Intl.Collator(undefined, { numeric: true });

// How each row's name compares with the one before it, by list: the pass
// below needs only those, and pressing a column again asks the same list.
const nameSteps = new WeakMap<readonly BrowseEntry[], Int8Array>();

function nameStepsOf(entries: readonly BrowseEntry[]): Int8Array {
  let steps = nameSteps.get(entries);
  if (steps?.length !== entries.length) {
    steps = new Int8Array(entries.length);
    for (let i = 1; i < entries.length; i++) steps[i] = Math.sign(collator.compare(entries[i - 1].name, entries[i].name));
    nameSteps.set(entries, steps);
  }
  return steps;
}

/** Folders first, then the chosen column; the name breaks ties. */
export function sortEntries(entries: readonly BrowseEntry[], sort: Sort): BrowseEntry[] {
  const sign = sort.descending ? -1 : 1;
  const value = (e: BrowseEntry) => (sort.by === "size" ? (e.isDir ? e.itemCount : e.sizeBytes) : e.modifiedAt);
  // a column pressed again turns the names round too; under another column they only break ties
  const nameSign = sort.by === "name" ? sign : 1;
  // folders first, then the column; 0 where only the name tells two rows apart
  const columnStep = (a: BrowseEntry, b: BrowseEntry) => {
    if (a.isDir !== b.isDir) return a.isDir ? -1 : 1;
    return sort.by === "name" ? 0 : (value(a) - value(b)) * sign;
  };
  const order = (a: BrowseEntry, b: BrowseEntry) => columnStep(a, b) || collator.compare(a.name, b.name) * nameSign;
  // a folder comes in name order, and a column pressed again turns the list
  // round: one pass over it finds either, where a sort of ten thousand names
  // would cost many times that. Reversed only where no two rows tie, so that
  // rows that tie keep their order as the sort would keep it.
  const steps = nameStepsOf(entries);
  let ascending = true;
  let descending = true;
  for (let i = 1; i < entries.length && (ascending || descending); i++) {
    const step = columnStep(entries[i - 1], entries[i]) || steps[i] * nameSign;
    if (step > 0) ascending = false;
    if (step <= 0) descending = false;
  }
  if (ascending) return [...entries];
  if (descending) return [...entries].reverse();
  return [...entries].sort(order);
}

/** Pressing a column: the current one flips, another starts ascending. */
export function nextSort(current: Sort, by: SortBy): Sort {
  return current.by === by ? { by, descending: !current.descending } : { by, descending: false };
}

/** Sorting needs the whole folder; until then the order is the back end's. */
export function canSort(loaded: number, total: number): boolean {
  return loaded >= total;
}

// The paths of a list that appendPage made, handed on to the list made from
// it next: paging through a large folder then costs each page only its own
// rows instead of all the rows loaded so far.
const pathsOf = new WeakMap<readonly BrowseEntry[], Set<string>>();

/** A further page added to the loaded rows, each path once. */
export function appendPage(loaded: readonly BrowseEntry[], page: readonly BrowseEntry[]): BrowseEntry[] {
  const seen = pathsOf.get(loaded) ?? new Set(loaded.map((e) => e.path));
  // the set now grows for the new list; the old one builds its own if asked again
  pathsOf.delete(loaded);
  const added = page.filter((e) => !seen.has(e.path) && (seen.add(e.path), true));
  const next = loaded.concat(added);
  pathsOf.set(next, seen);
  return next;
}

export function filterEntries(entries: readonly BrowseEntry[], text: string): readonly BrowseEntry[] {
  const needle = text.trim().toLowerCase();
  // the same list when nothing is sought: its order, once found, is kept with it
  return needle ? entries.filter((e) => e.name.toLowerCase().includes(needle)) : entries;
}

/** The path itself or anything beneath it, comparing whole components. */
export function atOrUnder(path: string, folder: string): boolean {
  return path === folder || path.startsWith(`${folder}/`);
}

/** A path after `from` was renamed to `to`; others stay as they are. */
export function renamedPath(path: string, from: string, to: string): string {
  return atOrUnder(path, from) ? to + path.slice(from.length) : path;
}

export function parentOf(path: string): string {
  const at = path.lastIndexOf("/");
  return at < 0 ? "" : path.slice(0, at);
}

/**
 * A path's part as a person reads it: the server carries a byte that a path
 * cannot hold as U+F700 plus the byte; an ASCII byte shows as itself, any
 * other as U+FFFD, as the entry's own name shows it.
 */
export function shownName(part: string): string {
  return part.replace(/[\uF700-\uF7FF]/g, (c) => {
    const byte = c.charCodeAt(0) - 0xf700;
    return byte < 0x80 ? String.fromCharCode(byte) : "\uFFFD";
  });
}

/** The last part of a path, as shown. */
export function baseName(path: string): string {
  return shownName(path.slice(path.lastIndexOf("/") + 1));
}

/** A zip's suggested name: one entry without its extension, else the folder's name. */
export function zipName(paths: readonly string[], folderName: string): string {
  if (paths.length === 1) {
    const name = baseName(paths[0]);
    const dot = name.lastIndexOf(".");
    return `${dot > 0 ? name.slice(0, dot) : name}.zip`;
  }
  return `${folderName}.zip`;
}

/** Open editor tabs and their kept state, keyed by path. */
export interface OpenFile {
  content: string;
  saved: string;
  image: string | null;
}

export interface Tabs {
  order: string[];
  active: string | null;
  files: Record<string, OpenFile>;
}

export const NO_TABS: Tabs = { order: [], active: null, files: {} };

export function openTab(tabs: Tabs, path: string, file: OpenFile): Tabs {
  return {
    order: tabs.order.includes(path) ? tabs.order : [...tabs.order, path],
    active: path,
    files: { ...tabs.files, [path]: tabs.files[path] ?? file },
  };
}

/** Closes the tabs that `gone` picks; the active one passes to its neighbour. */
export function closeTabs(tabs: Tabs, gone: (path: string) => boolean): Tabs {
  const order = tabs.order.filter((p) => !gone(p));
  const files: Record<string, OpenFile> = {};
  for (const p of order) files[p] = tabs.files[p];
  let active = tabs.active;
  if (active !== null && gone(active)) {
    const at = tabs.order.indexOf(active);
    const kept = tabs.order.slice(0, at).filter((p) => !gone(p)).length;
    active = order[Math.min(kept, order.length - 1)] ?? null;
  }
  return { order, active, files };
}

/** Moves every tab at or under `from` to the same place under `to`, edits and all. */
export function renameTabs(tabs: Tabs, from: string, to: string): Tabs {
  const files: Record<string, OpenFile> = {};
  for (const [p, f] of Object.entries(tabs.files)) files[renamedPath(p, from, to)] = f;
  return {
    order: tabs.order.map((p) => renamedPath(p, from, to)),
    active: tabs.active === null ? null : renamedPath(tabs.active, from, to),
    files,
  };
}

export function isDirty(file: OpenFile | undefined): boolean {
  return Boolean(file && file.image === null && file.content !== file.saved);
}

/** A picture's integer zoom: 512 pixels on its longer side, from 1 to 8 times. */
export function pictureZoom(width: number, height: number): number {
  return Math.max(1, Math.min(8, Math.floor(512 / Math.max(width, height, 1))));
}

export interface Frame {
  index: number;
  ticks: number;
}

/** The frames a texture animation plays; fewer than two means a still picture. */
export function animationFrames(
  record: { frametime: number; width: number; height: number; frames: { index: number; time: number }[] },
  pictureWidth: number,
  pictureHeight: number,
): { width: number; height: number; count: number; frames: Frame[] } {
  const width = record.width || pictureWidth;
  const height = record.height || width;
  const count = Math.max(1, Math.floor(pictureHeight / Math.max(1, height)));
  const listed = record.frames.length
    ? record.frames.map((f) => ({ index: f.index, ticks: f.time || record.frametime }))
    : Array.from({ length: count }, (_, index) => ({ index, ticks: record.frametime }));
  return { width, height, count, frames: listed.filter((f) => f.index < count && f.ticks > 0) };
}
