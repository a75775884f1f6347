// The job tray: some client-table calls show a card while they run, and two
// download events move their progress.
import { observeCalls, type Args } from "../bridge";
import { msg, translate } from "../i18n/runtime";
import { serverById } from "../servers/state";
import { createStore } from "../store";

export type JobIcon = "import" | "refresh" | "package" | "archive";

export interface Job {
  id: string;
  title: string;
  detail: string;
  icon: JobIcon;
  follows?: string;
  sent?: number;
  total?: number;
}

export const jobs = createStore<Job[]>([]);

interface JobRow {
  title: string;
  icon: JobIcon;
  follows: boolean;
  /** The title counts the second argument's items. */
  counts?: boolean;
}

const TABLE: Record<string, JobRow> = {
  install_modrinth: { title: msg("모드·플러그인 설치 중"), icon: "import", follows: true },
  install_addon_with_dependencies: { title: msg("의존성과 함께 설치 중"), icon: "import", follows: true },
  apply_addon_updates: { title: msg("{0}개 업데이트 중"), icon: "refresh", follows: true, counts: true },
  add_addon_files: { title: msg("{0}개 넣는 중"), icon: "import", follows: false, counts: true },
  install_addon: { title: msg("Drovank 애드온 설치 중"), icon: "package", follows: false },
  import_mrpack: { title: msg("모드팩 적용 중"), icon: "archive", follows: true },
  import_cfpack: { title: msg("모드팩 설정 푸는 중"), icon: "archive", follows: false },
  export_mrpack: { title: msg("모드팩 내보내는 중"), icon: "archive", follows: false },
  export_mrpack_download: { title: msg("모드팩 내보내는 중"), icon: "archive", follows: false },
  zip_server_paths: { title: msg("{0}개 압축 중"), icon: "archive", follows: false, counts: true },
  unzip_server_path: { title: msg("압축 푸는 중"), icon: "archive", follows: false },
};

let serial = 0;

function serverOf(args: Args | undefined): string | undefined {
  const first = args ? Object.values(args)[0] : undefined;
  if (typeof first === "string") return first;
  if (first && typeof first === "object" && typeof (first as { id?: unknown }).id === "string") return (first as { id: string }).id;
  return undefined;
}

export function trackCall<T>(command: string, args: Args | undefined, run: () => Promise<T>): Promise<T> {
  const row = TABLE[command];
  if (!row) return run();
  const server = serverOf(args);
  const second = args ? Object.values(args)[1] : undefined;
  const title = row.counts ? translate(row.title, [Array.isArray(second) ? second.length : 0]) : translate(row.title);
  const job: Job = {
    id: `job-${++serial}`,
    title,
    detail: serverById(server)?.name ?? "",
    icon: row.icon,
    follows: row.follows ? server : undefined,
  };
  jobs.set((list) => [...list, job]);
  const done = () => jobs.set((list) => list.filter((j) => j.id !== job.id));
  return run().finally(done);
}

export function installJobTray(): void {
  observeCalls(trackCall);
}

export function onAddonDownload(payload: unknown): void {
  const p = (payload ?? {}) as { serverId?: string; file?: string; received?: number; total?: number | null };
  const list = jobs.get();
  const at = list.map((j) => j.follows).lastIndexOf(p.serverId);
  if (at < 0 || !p.serverId) return;
  const name = serverById(p.serverId)?.name;
  const detail = name ? `${name} · ${p.file ?? ""}` : (p.file ?? "");
  const next = [...list];
  next[at] = { ...list[at], detail, sent: p.received, total: p.total ?? undefined };
  jobs.set(next);
}

export function onJavaDownload(payload: unknown): void {
  const p = (payload ?? {}) as { major?: number; stage?: string; received?: number; total?: number | null };
  const id = `java-${p.major}`;
  const list = jobs.get();
  if (p.stage === "complete" || p.stage === "failed") {
    if (list.some((j) => j.id === id)) jobs.set(list.filter((j) => j.id !== id));
    return;
  }
  const job: Job = {
    id,
    title: translate("Java {0} 받는 중", [p.major]),
    detail: p.stage === "extracting" ? translate("압축 푸는 중") : translate("Adoptium에서 받는 중"),
    icon: "import",
    sent: p.stage === "downloading" ? p.received : undefined,
    total: p.stage === "downloading" ? (p.total ?? undefined) : undefined,
  };
  const at = list.findIndex((j) => j.id === id);
  jobs.set(at < 0 ? [...list, job] : list.map((j, i) => (i === at ? job : j)));
}
