// Launch settings of one server as the overview edits them, and the rules that
// decide what the memory card and the start command card show and when the
// edits are written back.
import { msg } from "../i18n/runtime";

export const AIKAR_PRESET =
  "-XX:+UseG1GC -XX:+ParallelRefProcEnabled -XX:MaxGCPauseMillis=200 -XX:+UnlockExperimentalVMOptions -XX:+DisableExplicitGC -XX:+AlwaysPreTouch -XX:G1NewSizePercent=30 -XX:G1MaxNewSizePercent=40 -XX:G1HeapRegionSize=8M -XX:G1ReservePercent=20 -XX:G1HeapWastePercent=5 -XX:G1MixedGCCountTarget=4 -XX:InitiatingHeapOccupancyPercent=15 -XX:G1MixedGCLiveThresholdPercent=90 -XX:G1RSetUpdatingPauseTimePercent=5 -XX:SurvivorRatio=32 -XX:+PerfDisableSharedMem -XX:MaxTenuringThreshold=1";

export const MEMORY_MIN = 512;
export const MEMORY_MAX = 16_384;
export const MEMORY_STEP = 512;

export interface LaunchValues {
  maxMemoryMib: number;
  minMemoryMib: number;
  jvmArgs: string;
  javaPath: string;
}

/** The editing state of a stored server; a start of 0 or none means the maximum. */
export function launchValuesOf(server: { maxMemoryMib: number; minMemoryMib?: number | null; jvmArgs?: string | null; javaPath?: string | null }): LaunchValues {
  return {
    maxMemoryMib: server.maxMemoryMib,
    minMemoryMib: server.minMemoryMib ? server.minMemoryMib : server.maxMemoryMib,
    jvmArgs: server.jvmArgs ?? "",
    javaPath: server.javaPath || "java",
  };
}

/** What the automatic save sends: arguments and path trimmed, an empty path is "java". */
export function normalised(v: LaunchValues): LaunchValues {
  return { maxMemoryMib: v.maxMemoryMib, minMemoryMib: v.minMemoryMib, jvmArgs: v.jvmArgs.trim(), javaPath: v.javaPath.trim() || "java" };
}

export function sameLaunch(a: LaunchValues, b: LaunchValues): boolean {
  const x = normalised(a);
  const y = normalised(b);
  return x.maxMemoryMib === y.maxMemoryMib && x.minMemoryMib === y.minMemoryMib && x.jvmArgs === y.jvmArgs && x.javaPath === y.javaPath;
}

/** Whether a pending edit may be written now: the user changed it, the server is stopped and it differs from the stored values. */
export function shouldSave(edited: boolean, status: string, values: LaunchValues, stored: LaunchValues): boolean {
  return edited && status === "stopped" && !sameLaunch(values, stored);
}

function oneDecimal(mib: number): string {
  return (mib / 1024).toFixed(1);
}

/** The memory card's heading. */
export function memoryHeading(minMib: number, maxMib: number): string {
  return minMib === maxMib ? `${oneDecimal(maxMib)} GB` : `${oneDecimal(minMib)} ~ ${oneDecimal(maxMib)} GB`;
}

/** Gigabytes with one decimal unless whole, then " GB". */
export function wholeOrTenths(mib: number): string {
  const gb = mib / 1024;
  return `${Number.isInteger(gb) ? gb : gb.toFixed(1)} GB`;
}

/** Share of this computer's memory that the maximum takes, and whether it is too much. */
export function memoryShare(maxMib: number, systemMib: number | null): { percent: number; tooMuch: boolean } | null {
  if (!systemMib) return null;
  return { percent: Math.round((maxMib / systemMib) * 100), tooMuch: maxMib > systemMib * 0.6 };
}

/** The automatic command line, every run of white space one blank. */
export function commandLine(v: LaunchValues): string {
  const line = `${v.javaPath.trim() || "java"} -Xms${v.minMemoryMib}M -Xmx${v.maxMemoryMib}M ${v.jvmArgs.trim()} -jar server.jar nogui`;
  return line.replace(/\s+/g, " ").trim();
}

/** A value on the scale, snapped to its steps and kept within it. */
export function snapMemory(mib: number): number {
  const snapped = Math.round(mib / MEMORY_STEP) * MEMORY_STEP;
  return Math.min(MEMORY_MAX, Math.max(MEMORY_MIN, snapped));
}

/**
 * Moving one knob: a maximum dragged below the start, or a start above the
 * maximum, swaps the two roles, so the start never exceeds the maximum.
 */
export function moveKnob(knob: "min" | "max", to: number, v: { minMemoryMib: number; maxMemoryMib: number }): { minMemoryMib: number; maxMemoryMib: number; knob: "min" | "max" } {
  const value = snapMemory(to);
  if (knob === "max") {
    if (value >= v.minMemoryMib) return { minMemoryMib: v.minMemoryMib, maxMemoryMib: value, knob };
    return { minMemoryMib: value, maxMemoryMib: v.minMemoryMib, knob: "min" };
  }
  if (value <= v.maxMemoryMib) return { minMemoryMib: value, maxMemoryMib: v.maxMemoryMib, knob };
  return { minMemoryMib: v.maxMemoryMib, maxMemoryMib: value, knob: "max" };
}

/** Which knob a press on the scale takes. */
export function knobForPress(fraction: number, v: { minMemoryMib: number; maxMemoryMib: number }): "min" | "max" {
  const at = MEMORY_MIN + fraction * (MEMORY_MAX - MEMORY_MIN);
  if (v.minMemoryMib !== v.maxMemoryMib && Math.abs(at - v.minMemoryMib) <= Math.abs(at - v.maxMemoryMib)) return "min";
  return "max";
}

/** Whether pressing "Aikar 프리셋" asks before replacing the arguments. */
export function presetAsks(jvmArgs: string): boolean {
  const t = jvmArgs.trim();
  return t !== "" && t !== AIKAR_PRESET;
}

export const LOCKED_NOTE = msg("서버가 켜져 있어 설정을 변경할 수 없어요. 먼저 정지해주세요.");

export interface Runtime {
  path: string;
  major: number;
  source: string;
}

/** The note under the Java choice: its words, and whether the Java is high enough. */
export function javaNote(o: {
  javaPath: string;
  required: number | null;
  /** the list in use: the SSH host's for an SSH server (null while it loads), this computer's otherwise */
  runtimes: readonly Runtime[] | null;
  ssh: boolean;
  translate(text: string, values?: unknown[]): string;
  /** a runtime's source as the back end words it */
  sourceText(text: string): string;
}): { text: string; fine: boolean } {
  const { javaPath, required, ssh, translate } = o;
  const list = o.runtimes ?? [];
  const chosen = javaPath === "java" ? undefined : list.find((r) => r.path === javaPath);
  const automatic = ssh
    ? list.find((r) => r.source === "PATH 기본")
    : required === null
      ? undefined
      : [...list].filter((r) => r.major >= required).sort((a, b) => a.major - b.major)[0];
  // the Java it runs on says no version that reads: said so, never called too low
  const unread = chosen
    ? chosen.major === UNREAD_MAJOR
    : ssh && o.runtimes !== null && (javaPath !== "java" || automatic?.major === UNREAD_MAJOR);
  const fine = unread
    ? false
    : chosen
      ? required === null || required <= chosen.major
      : !(ssh && automatic && required !== null && automatic.major < required);
  const source = (r: Runtime) => `${javaLabel(r)} (${o.sourceText(r.source)})`;
  let text = required === null ? translate("필요한 Java를 보는 중…") : translate("이 서버는 Java {0} 이상", [required]);
  if (ssh && o.runtimes === null) text += ` · ${translate("SSH 서버의 Java를 찾는 중…")}`;
  else if (chosen) text += ` · ${translate("고른 것")}: ${source(chosen)}`;
  else if (javaPath !== "java") text += ` · ${translate("고른 것")}: ${javaPath}`;
  else if (automatic) text += ` · ${translate("자동으로 씀")}: ${source(automatic)}`;
  else if (ssh) text += ` · ${translate("우분투 PATH에 Java가 없어요")}`;
  else if (required !== null && list.length > 0) text += ` · ${translate("맞는 Java가 없어 켤 때 받아요")}`;
  if (unread) text += ` ${translate("이 Java의 버전을 읽을 수 없어요.")}`;
  else if (!fine) text += ` ${chosen ? translate("고른 Java가 낮아요.") : translate("이 Java는 낮아요 — 목록에서 더 높은 것을 골라주세요.")}`;
  return { text, fine };
}

/** The major an SSH host's listing gives a Java whose version cannot be read. */
export const UNREAD_MAJOR = 0;

/** "Java 21", or "Java ?" for one whose version cannot be read. */
export function javaLabel(r: { major: number }): string {
  return `Java ${r.major === UNREAD_MAJOR ? "?" : r.major}`;
}

/**
 * The core card's note on newer builds. Only a build known to be the newest
 * is called so: a core whose publisher lists no builds for it (its version
 * not known, or a core without builds) is not.
 */
export function buildNote(
  news: { current: string; newest: string; behind: boolean; unknown: boolean } | null,
  translate: (text: string, values?: unknown[]) => string,
): { text: string; warn: boolean } {
  if (news === null) return { text: translate("새 빌드가 있는지 보는 중…"), warn: false };
  if (news.behind) return { text: `${translate("새 빌드가 나왔어요")} · ${news.current || "?"} → ${news.newest}`, warn: true };
  if (news.unknown) return { text: translate("빌드 번호를 몰라 새 빌드가 있는지 못 봐요"), warn: false };
  if (!news.newest) return { text: translate("새 빌드가 있는지 알 수 없어요"), warn: false };
  return { text: translate("가장 새 빌드예요"), warn: false };
}
