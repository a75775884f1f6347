// The worlds tab's rules that need no screen: grouping world folders, realm
// labels, game-rule names, the rules a save sends, the nether line of a
// bookmark and where a map opens.
import type { GameRule, WorldEntry } from "../../bindings";
import { translate } from "../../i18n/runtime";
import { RULES } from "./rules";

const REALM_ORDER: Record<string, number> = { overworld: 0, nether: 1, end: 2 };
const collator = new Intl.Collator("ko");

export interface WorldGroup {
  parent: WorldEntry;
  children: WorldEntry[];
  totalMib: number;
}

export function groupWorlds(entries: readonly WorldEntry[]): WorldGroup[] {
  const byWorld = new Map<string, WorldEntry[]>();
  for (const e of entries) byWorld.set(e.world, [...(byWorld.get(e.world) ?? []), e]);
  const groups = [...byWorld.values()].map((list) => {
    const parent = list.find((e) => e.hasLevelData) ?? list[0];
    const children = list
      .filter((e) => e !== parent)
      .sort((a, b) => (REALM_ORDER[a.realm] ?? 3) - (REALM_ORDER[b.realm] ?? 3) || collator.compare(a.realm, b.realm));
    const totalMib = parent.sizeMib + children.filter((c) => !c.insideParent).reduce((n, c) => n + c.sizeMib, 0);
    return { parent, children, totalMib };
  });
  return groups.sort((a, b) => collator.compare(a.parent.world, b.parent.world));
}

export function realmLabel(realm: string): string {
  if (realm === "overworld") return translate("오버월드");
  if (realm === "nether") return translate("네더");
  if (realm === "end") return translate("엔드");
  return realm.replace(".", ":");
}

const ALIASES: Record<string, string> = {
  advance_time: "doDaylightCycle",
  advance_weather: "doWeatherCycle",
  block_drops: "doTileDrops",
  entity_drops: "doMobLoot",
  mob_griefing: "mobGriefing",
};

/** The table key of a rule name: namespaced snake_case names map onto the camelCase ones. */
export function ruleKey(name: string): string {
  const bare = name.includes(":") ? name.slice(name.indexOf(":") + 1) : name;
  if (!name.includes(":")) return bare;
  return ALIASES[bare] ?? bare.replace(/_([a-z0-9])/gi, (_, c: string) => c.toUpperCase());
}

export function ruleText(name: string): { label: string; hint: string } {
  const known = RULES[ruleKey(name)];
  return known ? { label: translate(known.label), hint: known.hint ? translate(known.hint) : "" } : { label: name, hint: "" };
}

export function ruleMatches(rule: GameRule, search: string): boolean {
  const needle = search.trim().toLowerCase();
  if (!needle) return true;
  const { label, hint } = ruleText(rule.name);
  return `${rule.name} ${label} ${hint}`.toLowerCase().includes(needle);
}

/** Only the rules whose value differs from the one read. */
export function changedRules(loaded: readonly GameRule[], edited: readonly GameRule[]): GameRule[] {
  const before = new Map(loaded.map((r) => [r.name, r.value]));
  return edited.filter((r) => before.get(r.name) !== r.value);
}

/** The other dimension's coordinates: nether times 8, overworld divided by 8 (halves up). */
export function conversionLine(dimension: string, x: number, z: number): string {
  if (dimension === "nether") return translate("오버월드 {0}, {1}", [x * 8, z * 8]);
  if (dimension === "overworld") return translate("네더 {0}, {1}", [Math.round(x / 8), Math.round(z / 8)]);
  return "";
}

/** Where a map opens for bounds [x0, z0, x1, z1]: a level that fits 900 × 600 screen pixels. */
export function mapStart([x0, z0, x1, z1]: readonly number[]): { x: number; z: number; level: number } {
  const level = Math.max(0, Math.ceil(Math.log2(Math.max(x1 - x0, z1 - z0) / 900)));
  const scale = 2 ** level;
  return { x: Math.round((x0 + x1) / 2 - (900 * scale) / 2), z: Math.round((z0 + z1) / 2 - (600 * scale) / 2), level };
}

/** The map's zoom (log2 of blocks per screen pixel) held within its bounds. */
export function clampZoom(z: number): number {
  return Math.max(-4, Math.min(5, z));
}

/** The zoom a wheel turn leads to: a step of at most 1.5 whatever the device's unit (pixels, lines, pages). */
export function wheelZoom(from: number, deltaY: number, deltaMode: number): number {
  const unit = deltaMode === 1 ? 33 : deltaMode === 2 ? 400 : 1;
  return clampZoom(from + Math.max(-1.5, Math.min(1.5, (deltaY * unit) / 250)));
}

/** One animation frame of a pin moving to a new place: 18 % of the way, there once within half a block on both axes. */
export function glideStep(from: { x: number; z: number }, to: { x: number; z: number }): { x: number; z: number } {
  if (Math.abs(to.x - from.x) <= 0.5 && Math.abs(to.z - from.z) <= 0.5) return { x: to.x, z: to.z };
  return { x: from.x + (to.x - from.x) * 0.18, z: from.z + (to.z - from.z) * 0.18 };
}

/** The typed text as a whole number; 0 when it is none. */
export function typedInteger(text: string): number {
  const n = Number(text);
  return Number.isFinite(n) && text.trim() !== "" ? Math.round(n) : 0;
}
