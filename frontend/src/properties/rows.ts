// The properties editor's rows: labelled, grouped, searched, ordered and
// compared with what was last read or saved.
import type { PropertyInfo } from "../bindings";
import { translate } from "../i18n/runtime";
import { ADVANCED, GROUPS, LABEL_OF, LABEL_POSITION } from "./labels";

export interface ShownRow {
  row: PropertyInfo;
  label: string;
  hint: string;
  group: string;
  known: boolean;
}

export interface ShownGroup {
  name: string;
  rows: ShownRow[];
}

/** Keys whose values are secrets: drawn masked and never repeated elsewhere. */
export function isSecretKey(key: string): boolean {
  return /(password|secret)$/i.test(key);
}

export function describeRow(row: PropertyInfo): ShownRow {
  const known = LABEL_OF.get(row.key);
  if (!known) return { row, label: row.key, hint: "", group: ADVANCED, known: false };
  return { row, label: translate(known.label), hint: known.hint ? translate(known.hint) : "", group: known.group, known: true };
}

export function groupRows(rows: readonly PropertyInfo[], search: string): ShownGroup[] {
  const needle = search.trim().toLowerCase();
  const shown = rows.map(describeRow).filter((r) => !needle || [r.row.key, r.label, r.hint].some((t) => t.toLowerCase().includes(needle)));
  const order = (a: ShownRow, b: ShownRow) => {
    const pa = LABEL_POSITION.get(a.row.key);
    const pb = LABEL_POSITION.get(b.row.key);
    if (pa !== undefined && pb !== undefined && pa !== pb) return pa - pb;
    if (pa !== undefined && pb === undefined) return -1;
    if (pa === undefined && pb !== undefined) return 1;
    return a.row.key.localeCompare(b.row.key);
  };
  return GROUPS.map((name) => ({ name, rows: shown.filter((r) => r.group === name).sort(order) }));
}

/** Keys that differ from the baseline, or that it does not hold. */
export function changedKeys(current: readonly PropertyInfo[], baseline: readonly PropertyInfo[]): Set<string> {
  const before = new Map(baseline.map((r) => [r.key, r.value]));
  return new Set(current.filter((r) => !before.has(r.key) || before.get(r.key) !== r.value).map((r) => r.key));
}

/** Whether two readings of the file hold the same keys with the same values, in the same order. */
export function sameRows(a: readonly PropertyInfo[], b: readonly PropertyInfo[]): boolean {
  return a.length === b.length && a.every((r, i) => r.key === b[i].key && r.value === b[i].value);
}

/**
 * The file as read again (`fresh`) with the user's own changes on it: every
 * row the user changed since `baseline` keeps the user's value, a row the user
 * added is kept at the end, and every other row is the file's now, so that a
 * change made elsewhere meanwhile is neither undone nor lost.
 */
export function mergeRows(fresh: readonly PropertyInfo[], baseline: readonly PropertyInfo[], current: readonly PropertyInfo[]): PropertyInfo[] {
  const changed = changedKeys(current, baseline);
  const mine = new Map(current.filter((r) => changed.has(r.key)).map((r) => [r.key, r]));
  const merged = fresh.map((r) => (mine.has(r.key) ? { ...r, value: mine.get(r.key)!.value } : r));
  const there = new Set(fresh.map((r) => r.key));
  for (const r of current) if (changed.has(r.key) && !there.has(r.key)) merged.push(r);
  return merged;
}

/** The back end's refusals of a value, word for word, so that they translate as its own texts do. */
export const REFUSALS = {
  toggle: "{0}는 true 또는 false만 입력할 수 있어요.",
  number: "{0}에는 숫자만 입력할 수 있어요. 지금 값: {1}",
  below: "{0}는 {1} 이상이어야 해요.",
  above: "{0}는 {1} 이하여야 해요.",
  choice: "{0}에는 {1} 중 하나만 입력할 수 있어요.",
  text: "{0}에는 줄 바꿈을 입력할 수 없어요.",
} as const;

const refusal = (kind: keyof typeof REFUSALS, ...values: unknown[]) =>
  REFUSALS[kind].replace(/\{(\d)\}/g, (_, i: string) => String(values[Number(i)]));

/**
 * Why the back end would refuse the row's value, in its own words, or null.
 * The save checks every changed row first, so one save names every bad value.
 */
export function rowRefusal(row: PropertyInfo): string | null {
  const value = row.value.trim();
  switch (row.kind) {
    case "toggle":
      return value === "true" || value === "false" ? null : refusal("toggle", row.key);
    case "number": {
      const number = /^[+-]?\d+$/.test(value) ? BigInt(value) : null;
      if (number === null || number > 9223372036854775807n || number < -9223372036854775808n) return refusal("number", row.key, value);
      if (row.min !== null && number < BigInt(row.min)) return refusal("below", row.key, row.min);
      if (row.max !== null && number > BigInt(row.max)) return refusal("above", row.key, row.max);
      return null;
    }
    case "choice":
      return row.options.includes(value) ? null : refusal("choice", row.key, row.options.join(", "));
    case "text":
      return /[\r\n]/.test(value) ? refusal("text", row.key) : null;
  }
}

/** The refusal of every changed row, by key. */
export function refusedRows(current: readonly PropertyInfo[], baseline: readonly PropertyInfo[]): Map<string, string> {
  const changed = changedKeys(current, baseline);
  const refused = new Map<string, string>();
  for (const row of current) {
    if (!changed.has(row.key)) continue;
    const text = rowRefusal(row);
    if (text) refused.set(row.key, text);
  }
  return refused;
}
