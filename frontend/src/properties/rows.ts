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
