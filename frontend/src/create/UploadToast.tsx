// The upload toast: follows every "remote-upload" event, whoever started the
// transfer, until a payload says "done".
import { Plug } from "lucide-react";
import { msg, translate } from "../i18n/runtime";
import { byteSize } from "../servers/status";
import { TaskCard } from "../shell/TaskCard";
import { createStore, useStore } from "../store";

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
  const number = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
  uploadProgress.set({ kind: String(p.kind ?? ""), name: String(p.name ?? ""), stage: String(p.stage ?? ""), sent: number(p.sent), total: number(p.total) });
}

const TITLES: Record<string, string> = {
  download: msg("{0}을(를) 내려받는 중"),
  backup: msg("{0}을(를) 백업하는 중"),
  upgrade: msg("{0}의 코어를 바꾸는 중"),
};

const DETAILS: Record<string, string> = {
  packing: msg("로컬에서 묶는 중"),
  reading: msg("압축 파일을 읽는 중"),
  unpacking: msg("SSH 서버에서 푸는 중"),
  taring: msg("SSH 서버에서 묶는 중"),
  fetching: msg("배포처에서 받는 중"),
  swapping: msg("코어 파일을 갈아 끼우는 중"),
};

const DETERMINATE = ["uploading", "downloading", "files"];
const WITH_PERCENT = ["uploading", "files"];

/** What the toast shows for one payload. */
export function uploadCard(p: UploadProgress): { title: string; detail: string; percent: number | null; showPercent: boolean; full: boolean } {
  const title =
    p.kind in TITLES
      ? translate(TITLES[p.kind], [p.name])
      : p.stage === "files"
        ? translate("{0} 폴더를 넣는 중", [p.name])
        : translate("{0}을(를) SSH 서버로 올리는 중", [p.name]);
  const detail =
    p.stage in DETAILS
      ? translate(DETAILS[p.stage])
      : p.stage === "files"
        ? translate("{0} / {1}개", [p.sent, p.total])
        : `${byteSize(p.sent)} / ${byteSize(p.total)}`;
  const determinate = DETERMINATE.includes(p.stage);
  const percent = determinate ? (p.total > 0 ? Math.min(100, Math.round((p.sent / p.total) * 100)) : 0) : null;
  return { title, detail, percent, showPercent: WITH_PERCENT.includes(p.stage) && p.total > 0, full: p.stage === "unpacking" };
}

export function UploadToast() {
  const progress = useStore(uploadProgress);
  if (!progress) return null;
  const card = uploadCard(progress);
  return <TaskCard icon={Plug} title={card.title} detail={card.detail} percent={card.percent} showPercent={card.showPercent} barClass={card.full ? "full" : ""} className="task-toast" />;
}
