// The create screen's fixed tables and the small rules around them: which
// cores the grid offers, the versions used when no list can be read, which
// build is chosen, and how a "server-download" record reads in the toast.
import type { CoreBuild } from "../bindings";
import { msg, translate, translateBackendText } from "../i18n/runtime";

export interface CoreRow {
  id: string;
  kind: string;
  description: string;
}

export const CORES: readonly CoreRow[] = [
  { id: "Vanilla", kind: msg("기본"), description: msg("모장 공식 서버. 확장 없이 순수한 바닐라 플레이.") },
  { id: "Paper", kind: msg("플러그인"), description: msg("가장 널리 쓰는 플러그인 서버. 빠르고 안정적.") },
  { id: "Purpur", kind: msg("플러그인"), description: msg("Paper 기반에 설정 항목을 크게 늘린 포크.") },
  { id: "Folia", kind: msg("플러그인"), description: msg("지역별 멀티스레드. 대규모 인원용 실험적 코어.") },
  { id: "Fabric", kind: msg("모드"), description: msg("가볍고 업데이트가 빠른 모드 코어.") },
  { id: "Forge", kind: msg("모드"), description: msg("모드팩 생태계가 가장 넓은 전통의 모드 코어.") },
  { id: "NeoForge", kind: msg("모드"), description: msg("Forge에서 갈라져 나온 최신 모드 코어.") },
  { id: "Velocity", kind: msg("프록시"), description: msg("여러 서버를 하나로 묶는 최신 프록시.") },
  { id: "Pumpkin", kind: msg("베타"), description: msg("새로 쓴 서버예요. 빠르지만 아직 개발 중이에요.") },
];

export function coreRow(id: string): CoreRow | undefined {
  return CORES.find((c) => c.id === id);
}

export function isProxy(core: string): boolean {
  return core === "Velocity" || core === "BungeeCord";
}

export const FALLBACK_VERSIONS: readonly string[] = ["1.21.4", "1.21.3", "1.21.1", "1.20.6", "1.20.4", "1.20.2", "1.19.4", "1.18.2"];

export const BUILD_PAGE = 24;

/** The version list shown after a load: the answer, or the fallback list when it is empty. */
export function versionsOrFallback(list: readonly string[] | null | undefined): string[] {
  return list && list.length > 0 ? [...list] : [...FALLBACK_VERSIONS];
}

/**
 * Why a core's version list did not come, in the app's words: a request that
 * never reached the publisher names no address, and any other refusal is the
 * back end's own sentence.
 */
export function versionFailureText(core: string, error: string): string {
  if (error.includes("error sending request for url (")) return translate("{0} 배포처에 연결하지 못했어요. 인터넷 연결을 확인해주세요.", [core]);
  // an HTTP status, said with the address asked
  if (error.includes(" for url (")) return translate("{0} 배포처가 버전 목록을 주지 않았어요. 잠시 뒤에 다시 해주세요.", [core]);
  return translateBackendText(error);
}

/** The build chosen after a load: the first stable one, else the first, else none. */
export function defaultBuild(builds: readonly CoreBuild[]): string {
  return (builds.find((b) => b.stable) ?? builds[0])?.id ?? "";
}

/** The number of builds behind "더 보기", or 0 when every build is shown. */
export function hiddenBuilds(total: number, shown: number): number {
  return Math.max(0, total - shown);
}

export function versionMatches(version: string, filter: string): boolean {
  return filter === "" || version.toLowerCase().includes(filter.toLowerCase());
}

export interface DownloadProgress {
  stage: string;
  core?: string;
  version?: string;
  received?: number | null;
  total?: number | null;
}

/** The share done in percent, or null when the bar waits. */
export function progressPercent(p: DownloadProgress | null): number | null {
  if (!p || p.stage === "installing") return null;
  const total = p.total ?? 0;
  if (!total) return null;
  return Math.min(100, Math.round(((p.received ?? 0) / total) * 100));
}

/** The stage as the toast words it: [source text, values]. */
export function stageText(p: DownloadProgress | null): [string, unknown[]] {
  switch (p?.stage) {
    case "pack":
      return [msg("모드팩 파일 다운로드 중"), []];
    case "mods":
      return [msg("모드 {0} / {1}개 다운로드 중"), [p.received ?? 0, p.total ?? 0]];
    case "resolving":
      return [msg("공식 배포 파일 확인 중"), []];
    case "cancelled":
      return [msg("취소하는 중"), []];
    case "installing":
      return [msg("설치기 실행 중 (몇 분 걸려요)"), []];
    default:
      return [msg("서버 파일 다운로드 중"), []];
  }
}

/** The figure beside the bar: [source text, values]. */
export function progressFigure(p: DownloadProgress | null): [string, unknown[]] {
  if (p?.stage === "installing") return [msg("설치 중"), []];
  const percent = progressPercent(p);
  return percent === null ? [msg("준비 중"), []] : ["{0}%", [percent]];
}

/** Download and follower counts in short form. */
export function shortCount(n: number): string {
  if (n < 1000) return String(n);
  if (n < 1_000_000) return n < 10_000 ? `${(n / 1000).toFixed(1)}k` : `${Math.round(n / 1000)}k`;
  return n < 10_000_000 ? `${(n / 1_000_000).toFixed(1)}M` : `${Math.round(n / 1_000_000)}M`;
}
