// The server's file trash: put back, delete one for good, or empty it.
import { File, Folder, RotateCcw, Trash2 } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import type { TrashFile } from "../../bindings";
import { errorText } from "../../bridge";
import { translate } from "../../i18n/runtime";
import { byteSize } from "../../servers/status";
import { confirm } from "../../shell/dialogs";
import { busy, showError } from "../../shell/notices";
import { SheetFrame } from "../../shell/SheetFrame";
import { contentApi } from "../api";
import { When } from "../format";

export function TrashDialog({ id, remote, onClose, onRestored }: { id: string; remote: boolean; onClose(): void; onRestored(): void }) {
  const [rows, setRows] = useState<TrashFile[] | null>(null);

  const reread = useCallback(async () => {
    try {
      setRows(await contentApi.listServerTrash!(id));
    } catch {
      setRows([]);
    }
  }, [id]);

  useEffect(() => {
    contentApi.listServerTrash!(id).then(setRows, (error) => {
      onClose();
      showError(errorText(error));
    });
  }, [id, onClose]);

  const restore = async (row: TrashFile) => {
    if (await busy(() => contentApi.restoreServerTrash!(id, row.stored), translate("{0}(으)로 복원했어요.", [row.cameFrom]))) {
      await reread();
      onRestored();
    }
  };
  const remove = async (row: TrashFile) => {
    if (!(await confirm(translate("{0}을(를) 정말 지울까요?", [row.name]), translate("휴지통에서도 없어져요. 되돌릴 수 없어요."), translate("지우기"), true))) return;
    await busy(() => contentApi.deleteServerTrash!(id, row.stored), translate("{0}을(를) 지웠어요.", [row.name]));
    await reread();
  };
  const empty = async () => {
    if (!rows) return;
    if (!(await confirm(translate("휴지통을 비울까요?"), translate("{0}개가 영영 없어져요. 되돌릴 수 없어요.", [rows.length]), translate("비우기"), true))) return;
    await busy(() => contentApi.emptyServerTrash!(id), translate("휴지통을 비웠어요."));
    await reread();
  };

  const totalBytes = (rows ?? []).reduce((n, r) => n + r.sizeBytes, 0);
  return (
    <SheetFrame size="middle" title={translate("휴지통")} onClose={onClose} className="file-trash">
      <p className="muted">
        {remote
          ? translate("SSH·패널 서버에서 지운 파일은 서버 폴더 안(.ostrivelkane-trash)에 남아 있어요. 복원하거나 정말 지울 수 있어요.")
          : translate("파일 칸에서 지운 것은 바로 지워지지 않고 여기 남아요. 복원하거나 정말 지울 수 있어요.")}
      </p>
      {rows === null ? (
        <div className="content-empty"><span className="spin" /></div>
      ) : rows.length === 0 ? (
        <div className="content-empty">
          <strong>{translate("휴지통이 비어 있어요.")}</strong>
          <small>{translate("파일 칸에서 무언가를 지우면 여기로 옵니다.")}</small>
        </div>
      ) : (
        <div className="content-list trash-list">
          {rows.map((row) => (
            <div key={row.stored} className="content-row trash-row">
              {row.directory ? <Folder size={16} /> : <File size={16} />}
              <div className="row-main">
                <strong>{row.name}</strong>
                <small className="muted">
                  {row.cameFrom}{row.directory ? "" : ` · ${byteSize(row.sizeBytes)}`} · <When at={row.at} />
                </small>
              </div>
              {contentApi.restoreServerTrash && (
                <button type="button" className="btn small" onClick={() => void restore(row)}><RotateCcw size={13} /> {translate("복원")}</button>
              )}
              {contentApi.deleteServerTrash && (
                <button type="button" className="icon-button danger" aria-label={translate("정말 지우기")} data-tip={translate("정말 지우기")} onClick={() => void remove(row)}><Trash2 size={14} /></button>
              )}
            </div>
          ))}
        </div>
      )}
      {rows && rows.length > 0 && (
        <footer className="sheet-footer">
          <span className="muted">{translate("{0}개 · 모두 {1}", [rows.length, byteSize(totalBytes)])}</span>
          {contentApi.emptyServerTrash && <button type="button" className="btn danger" onClick={() => void empty()}>{translate("비우기")}</button>}
        </footer>
      )}
    </SheetFrame>
  );
}
