// Removed servers: restore one, delete one for ever, or empty the trash.
import { coreText, versionText } from "../servers/status";
import { Server, Trash2, Undo2 } from "lucide-react";
import type { TrashEntry } from "../bindings";
import { api } from "../api";
import { errorText } from "../bridge";
import { formatRelativeTime, translate, translateNamed } from "../i18n/runtime";
import { CoreMark } from "../servers/CoreMark";
import { fullReload } from "../servers/state";
import { confirm } from "../shell/dialogs";
import { busy, showError, showNotice } from "../shell/notices";
import { EmptyState } from "../shell/EmptyState";
import { PanelSheet } from "../shell/PanelSheet";
import { useStore } from "../store";
import { trashList } from "./lists";

export function TrashScreen({ onRestored }: { onRestored(id: string): void }) {
  const rows = useStore(trashList);

  const restore = async (entry: TrashEntry) => {
    if (!(await confirm(translate("{0}을(를) 복원할까요?", [entry.name]), translate("원래 폴더로 되돌리고 삭제 당시의 메모리·JVM 인자·백업 일정 설정까지 그대로 다시 등록해요."), translate("복원하기")))) return;
    let restored: { id: string } | null = null;
    const ok = await busy(async () => (restored = await api.restoreTrashInstance!(entry.id)), translate("{0}을(를) 복원했어요.", [entry.name]));
    if (ok && restored) onRestored((restored as { id: string }).id);
  };
  const purge = async (entry: TrashEntry) => {
    if (!(await confirm(translate("{0}을(를) 영영 삭제할까요?", [entry.name]), translate("서버 폴더와 그 안의 월드가 완전히 사라져요. 복원할 수 없어요."), translate("영원히 삭제하기"), true))) return;
    try {
      trashList.set(await api.purgeTrashInstance!(entry.id));
      showNotice(translate("{0}을(를) 삭제했어요.", [entry.name]));
    } catch (error) {
      showError(errorText(error));
    }
  };
  const empty = async () => {
    if (!(await confirm(translate("휴지통에 있는 {0}개를 모두 삭제할까요?", [rows.length]), translate("서버 폴더와 월드가 완전히 사라져요. 복원할 수 없어요."), translate("모두 삭제"), true))) return;
    try {
      const n: number = await api.emptyTrash!();
      trashList.set([]);
      showNotice(translate("{0}개를 삭제했어요.", [n]));
    } catch (error) {
      showError(errorText(error));
      await fullReload();
    }
  };

  return (
    <PanelSheet title={translate("휴지통")} className="modal-panel trash-screen">
      <div className="screen-head">
        <p className="sheet-copy">{translate("목록에서 뺀 서버예요. 복원하면 그 설정 그대로 돌아와요.")}</p>
        {rows.length > 0 && api.emptyTrash && (
          <button type="button" className="danger-button" onClick={() => void empty()}>
            <Trash2 size={14} aria-hidden="true" /> {translate("휴지통 비우기")}
          </button>
        )}
      </div>
      {rows.length === 0 ? (
        <EmptyState icon={Trash2} title={translate("휴지통이 비었어요")} />
      ) : (
        <ul className="screen-list">
          {rows.map((entry) => (
            <li key={entry.id} className="screen-row">
              <span className="tile">{entry.instance ? <CoreMark core={entry.instance.core} size={20} /> : <Server size={20} aria-hidden="true" />}</span>
              <div className="row-text">
                <strong>{entry.name}</strong>
                <small>
                  {entry.instance ? `${coreText(entry.instance)} ${versionText(entry.instance)} · ` : ""}
                  {translate("trash.deletedAgo", [formatRelativeTime(entry.deletedAt)])}
                </small>
              </div>
              {api.restoreTrashInstance && (
                <button type="button" className="ghost-button" onClick={() => void restore(entry)}>
                  <Undo2 size={14} aria-hidden="true" /> {translateNamed("nav.restore")}
                </button>
              )}
              {api.purgeTrashInstance && (
                <button type="button" className="icon-button danger" aria-label={translate("영원히 삭제하기")} data-tip={translate("영원히 삭제하기")}
                  onClick={() => void purge(entry)}>
                  <Trash2 size={14} />
                </button>
              )}
            </li>
          ))}
        </ul>
      )}
    </PanelSheet>
  );
}
