// The upload toast's record: the last "remote-upload" payload until one says "done".
import { msg, translate } from "../i18n/runtime";
import { createStore } from "../store";

export interface UploadProgress {
  kind: string;
  name: string;
  stage: string;
  sent: number;
  total: number;
}

export const uploadProgress = createStore<UploadProgress | null>(null);

export function onRemoteUpload(payload: unknown): void {
  if (!payload || typeof payload !== "object") return;
  const p = payload as Record<string, unknown>;
  if (p.stage === "done") return uploadProgress.set(null);
  uploadProgress.set({
    kind: String(p.kind ?? ""),
    name: String(p.name ?? ""),
    stage: String(p.stage ?? ""),
    sent: typeof p.sent === "number" ? p.sent : 0,
    total: typeof p.total === "number" ? p.total : 0,
  });
}

function bytes(n: number): string {
  if (n < 1024) return `${n} B`;
  if (n < 1024 ** 2) return `${(n / 1024).toFixed(1)} KB`;
  if (n < 1024 ** 3) return `${(n / 1024 ** 2).toFixed(1)} MB`;
  return `${(n / 1024 ** 3).toFixed(2)} GB`;
}

const STAGES: Record<string, string> = {
  packing: msg("로컬에서 묶는 중"),
  reading: msg("압축 파일을 읽는 중"),
  unpacking: msg("SSH 서버에서 푸는 중"),
  taring: msg("SSH 서버에서 묶는 중"),
  fetching: msg("배포처에서 받는 중"),
  swapping: msg("코어 파일을 갈아 끼우는 중"),
};

export interface UploadLook {
  title: string;
  detail: string;
  /** null: the bar waits */
  percent: number | null;
  showPercent: boolean;
  full: boolean;
}

export function uploadLook(p: UploadProgress): UploadLook {
  const title =
    p.kind === "download" ? translate("{0}을(를) 내려받는 중", [p.name])
    : p.kind === "backup" ? translate("{0}을(를) 백업하는 중", [p.name])
    : p.kind === "upgrade" ? translate("{0}의 코어를 바꾸는 중", [p.name])
    : p.stage === "files" ? translate("{0} 폴더를 넣는 중", [p.name])
    : translate("{0}을(를) SSH 서버로 올리는 중", [p.name]);
  const detail = p.stage in STAGES ? translate(STAGES[p.stage])
    : p.stage === "files" ? translate("{0} / {1}개", [p.sent, p.total])
    : `${bytes(p.sent)} / ${bytes(p.total)}`;
  const determinate = p.stage === "uploading" || p.stage === "downloading" || p.stage === "files";
  const percent = determinate ? (p.total > 0 ? Math.min(100, Math.round((p.sent / p.total) * 100)) : 0) : null;
  return { title, detail, percent, showPercent: (p.stage === "uploading" || p.stage === "files") && p.total > 0, full: p.stage === "unpacking" };
}
