// The catalog's rules that need no screen: which versions a hit spans, how it
// fits the server, its side, its loaders and a download's progress.
import { msg } from "../../i18n/runtime";
import { compareVersions } from "../addons/model";

export const CATEGORIES: { id: string; label: string }[] = [
  { id: "game-mechanics", label: msg("게임 동작") },
  { id: "economy", label: msg("경제") },
  { id: "management", label: msg("관리") },
  { id: "technology", label: msg("기술") },
  { id: "utility", label: msg("도구") },
  { id: "library", label: msg("라이브러리") },
  { id: "magic", label: msg("마법") },
  { id: "adventure", label: msg("모험") },
  { id: "mobs", label: msg("몹") },
  { id: "minigame", label: msg("미니게임") },
  { id: "storage", label: msg("보관") },
  { id: "worldgen", label: msg("세계 생성") },
  { id: "social", label: msg("소셜") },
  { id: "transportation", label: msg("운송") },
  { id: "food", label: msg("음식") },
  { id: "equipment", label: msg("장비") },
  { id: "decoration", label: msg("장식") },
  { id: "optimization", label: msg("최적화") },
  { id: "cursed", label: msg("특이한") },
];

const LOADER_NAMES: Record<string, string> = {
  paper: "Paper", folia: "Folia", purpur: "Purpur", fabric: "Fabric", forge: "Forge",
  neoforge: "NeoForge", velocity: "Velocity", bungeecord: "BungeeCord", vanilla: "Vanilla",
};

/** Tags that name a loader or platform rather than what a project does. */
export const LOADER_TAGS = new Set([
  "paper", "folia", "purpur", "spigot", "bukkit", "fabric", "forge", "neoforge", "quilt", "velocity", "bungeecord",
  "waterfall", "sponge", "datapack", "rift", "liteloader", "modloader", "canvas", "iris", "optifine", "vanilla", "minecraft",
]);

export function loaderName(id: string): string | null {
  return LOADER_NAMES[id.toLowerCase()] ?? null;
}

/** The server's own core first; the rest keep their order. */
export function ownCoreFirst(loaders: readonly string[], core: string): string[] {
  const own = core.toLowerCase();
  return [...loaders.filter((l) => l.toLowerCase() === own), ...loaders.filter((l) => l.toLowerCase() !== own)];
}

export function isReleaseVersion(text: string): boolean {
  const t = text.trim();
  return /^[0-9][\x21-\x7e]*$/.test(t);
}

function numbered(versions: readonly string[]): string[] {
  const plain = versions.filter((v) => /^[0-9.]+$/.test(v));
  return [...(plain.length ? plain : versions)].sort(compareVersions);
}

/** "1.19 – 1.21", the one version, or "" for none. */
export function versionSpan(versions: readonly string[]): string {
  const sorted = numbered(versions);
  if (!sorted.length) return "";
  const [low, high] = [sorted[0], sorted[sorted.length - 1]];
  return low === high ? low : `${low} – ${high}`;
}

export function newestSupported(versions: readonly string[]): string | null {
  const sorted = numbered(versions);
  return sorted.length ? sorted[sorted.length - 1] : null;
}

/** "supports" when the server's version is listed, "up-to" with the newest one, or null. */
export function fitOf(versions: readonly string[], serverVersion: string): { kind: "supports" | "up-to"; version: string } | null {
  if (versions.includes(serverVersion)) return { kind: "supports", version: serverVersion };
  const newest = newestSupported(versions);
  return newest ? { kind: "up-to", version: newest } : null;
}

export type Side = "client" | "server" | "both";

export function sideOf(clientSide: string, serverSide: string): Side | null {
  const known = ["required", "optional", "unsupported"];
  if (!known.includes(clientSide) && !known.includes(serverSide)) return null;
  if (serverSide === "unsupported") return "client";
  if (clientSide === "unsupported") return "server";
  return "both";
}

export interface Progress {
  file: string;
  received: number;
  total: number;
}

export function progressText(progress: Progress | undefined): string {
  if (!progress) return "";
  if (progress.total > 0) return `${Math.min(100, Math.round((progress.received / progress.total) * 100))}%`;
  return `${(progress.received / 1_000_000).toFixed(1)} MB`;
}
