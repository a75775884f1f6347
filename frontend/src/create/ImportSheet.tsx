// The import sheet: register a server folder or unpack a server archive,
// each chosen with the window's native dialogs; and the toast that follows a
// copy or an unpacking through the "archive-import" events.
import { useState } from "react";
import { Archive, FileArchive, FolderOpen, Plug } from "lucide-react";
import { SshImport } from "../places/SshImport";
import { api } from "../api";
import { errorText, hasNativeOpen, openNativeFile, openNativeFolder, windowMode } from "../bridge";
import { msg, translate } from "../i18n/runtime";
import { busy, showError } from "../shell/notices";
import { SheetFrame } from "../shell/SheetFrame";
import { TaskCard } from "../shell/TaskCard";
import { createStore, useStore } from "../store";

// Both roads need the native dialogs: a browser cannot name a folder of this computer.
export const canImport = windowMode && hasNativeOpen() && Boolean(api.importInstance && api.importInstanceArchive);

export type ImportPlace = "keep" | "managed";

const PLACES: { id: ImportPlace; label: string; tip: string }[] = [
  { id: "keep", label: msg("그 자리에 그대로"), tip: msg("원래 폴더에서 바로 관리해요.") },
  { id: "managed", label: msg("앱 폴더로 복사"), tip: msg("원본은 두고 앱 서버 폴더에 사본을 만들어요.") },
];

// kept while the application runs
let chosenPlace: ImportPlace = "keep";
let sshOpen = false;

export interface ImportProgress {
  stage: "copying" | "extracting";
  done?: number;
  total?: number;
}

/** The running import's progress; null while nothing is imported. */
export const importProgress = createStore<ImportProgress | null>(null);

/** "archive-import" {stage, done, total}: the newest payload replaces the record while an import runs. */
export function onArchiveImport(payload: unknown): void {
  if (!importProgress.get() || !payload || typeof payload !== "object") return;
  const { stage, done, total } = payload as Record<string, unknown>;
  if (stage !== "copying" && stage !== "extracting") return;
  importProgress.set({
    stage,
    done: typeof done === "number" ? done : undefined,
    total: typeof total === "number" ? total : undefined,
  });
}

/** The folder that holds a path, up to its last slash or backslash. */
export function folderOf(path: string): string {
  return path.slice(0, Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")));
}

async function choose(open: () => Promise<string | null>): Promise<string | null> {
  try {
    return await open();
  } catch (error) {
    showError(errorText(error));
    return null;
  }
}

export async function importFolder(place: ImportPlace, close: () => void): Promise<void> {
  const folder = await choose(() => openNativeFolder({ title: translate("서버 폴더 선택") }));
  if (!folder || !api.importInstance) return;
  const managed = place === "managed";
  // a copy may take long: it runs with the sheet closed and the toast shown
  if (managed) {
    close();
    importProgress.set({ stage: "copying" });
  }
  const ok = await busy(
    () => api.importInstance!(folder, managed),
    managed ? translate("서버를 앱 폴더로 복사해 가져왔어요.") : translate("서버를 가져왔어요."),
  );
  if (managed) importProgress.set(null);
  if (ok) close();
}

export async function importArchive(place: ImportPlace, close: () => void): Promise<void> {
  const archive = await choose(() =>
    openNativeFile({ title: translate("서버 압축 파일 선택"), filters: [{ name: translate("압축 파일"), extensions: ["zip"] }] }),
  );
  if (!archive || !api.importInstanceArchive) return;
  let into: string | null = null;
  if (place === "keep") {
    into = await choose(() => openNativeFolder({ title: translate("서버를 풀어 둘 폴더 선택"), defaultPath: folderOf(archive) }));
    if (!into) return;
  }
  close();
  importProgress.set({ stage: "extracting" });
  await busy(() => api.importInstanceArchive!(archive, into), translate("압축 파일에서 서버를 가져왔어요."));
  importProgress.set(null);
}

function ImportChoice({ icon: Icon, title, note, onPick, on }: { icon: typeof FolderOpen; title: string; note: string; onPick(): void; on?: boolean }) {
  return (
    <button type="button" className={`import-choice${on ? " on" : ""}`} onClick={onPick}>
      <Icon size={20} aria-hidden="true" />
      <span>
        <strong>{title}</strong>
        <small>{note}</small>
      </span>
    </button>
  );
}

export function ImportSheet({ onClose }: { onClose(): void }) {
  const [place, setPlace] = useState<ImportPlace>(chosenPlace);
  const [ssh, setSsh] = useState(sshOpen);
  const toggleSsh = () => setSsh((sshOpen = !ssh));
  const pick = (next: ImportPlace) => {
    chosenPlace = next;
    setPlace(next);
  };
  return (
    <SheetFrame size="narrow" title={translate("기존 서버 가져오기")} onClose={onClose} className="modal-import">
      <p className="sheet-copy">{translate("이미 가지고 있는 서버를 Drovank에 등록해요.")}</p>
      <div className="import-choices">
        <ImportChoice icon={FolderOpen} title={translate("서버 폴더 선택")} note={translate("server.jar이나 server.properties가 들어 있는 폴더")}
          onPick={() => void importFolder(place, onClose)} />
        <ImportChoice icon={FileArchive} title={translate("압축 파일(zip)에서 가져오기")} note={translate("서버 폴더를 묶은 .zip")}
          onPick={() => void importArchive(place, onClose)} />
        {windowMode && (
          <ImportChoice icon={Plug} title={translate("SSH로 가져오기")} note={translate("딴 컴퓨터에서 도는 서버를 그대로 등록해요.")} on={ssh} onPick={toggleSsh} />
        )}
      </div>
      {ssh && windowMode && <SshImport onImported={() => { sshOpen = false; onClose(); }} />}
      <div className="import-place">
        <span id="import-place-label">{translate("가져온 파일")}</span>
        <div className="segmented" role="radiogroup" aria-labelledby="import-place-label">
          {PLACES.map((p) => (
            <button key={p.id} type="button" role="radio" aria-checked={place === p.id} className={place === p.id ? "on" : ""}
              data-tip={translate(p.tip)} onClick={() => pick(p.id)}>
              {translate(p.label)}
            </button>
          ))}
        </div>
      </div>
    </SheetFrame>
  );
}

export function ImportToast() {
  const progress = useStore(importProgress);
  if (!progress) return null;
  const copying = progress.stage === "copying";
  const total = progress.total || 0;
  const done = progress.done ?? 0;
  const percent = total ? Math.min(100, Math.round((done / total) * 100)) : null;
  const detail = total
    ? translate("{0} / {1}개 파일", [done, total])
    : copying
      ? translate("파일을 세는 중")
      : translate("압축을 여는 중");
  const title = copying ? translate("서버를 앱 폴더로 복사하는 중") : translate("압축 파일에서 가져오는 중");
  return <TaskCard icon={Archive} title={title} detail={detail} percent={percent} className="task-toast" />;
}
