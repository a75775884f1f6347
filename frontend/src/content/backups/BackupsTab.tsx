// The backups tab: the server's backups, a new one on request, restoring the
// folder from one and deleting one.
import { Archive, Info, Trash2 } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import type { BackupFile } from "../../bindings";
import { translate, translateBackendText } from "../../i18n/runtime";
import type { ServerRow } from "../../servers/state";
import { confirm } from "../../shell/dialogs";
import { busy } from "../../shell/notices";
import { LoadingLine } from "../../shell/Loading";
import { createStore, useStore } from "../../store";
import { contentApi } from "../api";
import { useChangesElsewhere } from "../changes";
import { shortDateTime, When } from "../format";

// belongs to the window: a backup still running keeps its buttons off after a tab switch
const backupBusy = createStore<Record<string, boolean>>({});
const setBusy = (id: string, on: boolean) => backupBusy.set((s) => ({ ...s, [id]: on }));

export function backupTotals(rows: readonly BackupFile[]): { count: number; megabytes: string } {
  const sum = rows.reduce((total, row) => total + (Number.isFinite(row.sizeMib) ? row.sizeMib : 0), 0);
  return { count: rows.length, megabytes: sum.toFixed(1) };
}

export function BackupsTab({ server }: { server: ServerRow }) {
  // null until the first answer: the tab says it is loading, not that there is none
  const [rows, setRows] = useState<BackupFile[] | null>(null);
  const working = Boolean(useStore(backupBusy)[server.id]);
  const stopped = server.status === "stopped";

  const load = useCallback(async () => {
    try {
      setRows((await contentApi.listBackups?.(server.id)) ?? []);
    } catch {
      setRows([]);
    }
  }, [server.id]);
  useEffect(() => void load(), [load]);
  // a backup made or removed elsewhere (an agent, a browser) shows while the tab is open
  useChangesElsewhere(server.id, "backups", "", Boolean(contentApi.listBackups), () => void load());

  /** A backup or restore: the busy flag held while it runs, the list read again after it. */
  const holding = async (action: () => Promise<unknown>, success: string, pending: string) => {
    setBusy(server.id, true);
    try {
      await busy(async () => {
        await action();
        setRows((await contentApi.listBackups?.(server.id)) ?? []);
      }, success, pending);
    } finally {
      setBusy(server.id, false);
    }
  };

  const backupNow = async () => {
    if (!contentApi.createBackup) return;
    if (server.status === "running") {
      const go = await confirm(
        translate("서버가 켜져 있어요. 그대로 백업할까요?"),
        translate("월드 파일이 쓰이는 도중일 수 있어, 되돌렸을 때 마지막 몇 분이 어긋날 수 있어요. 서버를 정지하고 백업하면 확실해요."),
        translate("그대로 백업"),
      );
      if (!go) return;
    }
    await holding(() => contentApi.createBackup!(server.id, "손으로"), translate("백업했어요!"), translate("백업하는 중이에요…"));
  };

  const restore = async (row: BackupFile) => {
    if (!contentApi.restoreBackup) return;
    const go = await confirm(
      translate("{0} 백업으로 복원할까요?", [shortDateTime(row.createdAt)]),
      translate("그때의 서버 폴더로 덮어써요. 복원하기 전에 지금 상태도 한 벌 묶어 두므로 잘못 골랐어도 다시 돌아올 수 있어요."),
      translate("복원"),
    );
    if (!go) return;
    await holding(() => contentApi.restoreBackup!(server.id, row.fileName), translate("백업으로 복원했어요!"), translate("백업으로 되돌리는 중이에요…"));
  };

  const remove = async (row: BackupFile) => {
    if (!contentApi.deleteBackup) return;
    if (!(await confirm(translate("이 백업을 삭제할까요?"), translate("지운 백업은 되찾을 수 없어요."), translate("삭제"), true))) return;
    await busy(async () => {
      await contentApi.deleteBackup!(server.id, row.fileName);
      setRows((await contentApi.listBackups?.(server.id)) ?? []);
    }, translate("백업을 삭제했어요."));
  };

  const totals = rows && backupTotals(rows);
  const newest = rows?.[0];
  return (
    <div className="content-tab backups-tab">
      <div className="content-head">
        <p>
          {translate("서버 폴더를 통째로 압축해서 보관해요.")} <strong>{translate("되돌릴 길은 이것 하나뿐이에요.")}</strong>
        </p>
        {contentApi.createBackup && (
          <button type="button" className="btn primary" disabled={working} onClick={() => void backupNow()}>
            <Archive size={15} /> {working ? translate("백업하는 중…") : translate("지금 백업")}
          </button>
        )}
      </div>
      <div className="summary">
        <div className="tile backup-count"><small>{translate("백업")}</small><strong>{totals ? translate("{0}벌", [totals.count]) : "—"}</strong></div>
        <div className="tile"><small>{translate("모두 크기")}</small><strong>{totals ? `${totals.megabytes} MB` : "—"}</strong></div>
        <div className="tile">
          <small>{translate("마지막")}</small>
          <strong>{newest ? <When at={newest.createdAt} /> : "—"}</strong>
        </div>
        <div className="tile">
          <small>{translate("자동 백업")} <Info size={12} data-tip={translate("업그레이드 전에는 앱이 알아서 한 벌 묶어 둬요. 설정에 정해 둔 기간이 지난 것은 저절로 지워져요.")} /></small>
          <strong>{translate("업그레이드 전")}</strong>
        </div>
      </div>
      {rows === null ? (
        <LoadingLine className="content-empty" />
      ) : rows.length === 0 ? (
        <p className="content-empty">{translate("아직 백업이 없어요. 오른쪽 위의 \"지금 백업\"을 눌러주세요.")}</p>
      ) : (
        <div className="content-list">
          {rows.map((row) => (
            <div key={row.fileName} className="backup-row content-row">
              <span className="row-mark"><Archive size={16} /></span>
              <div className="row-main">
                <strong><When at={row.createdAt} /></strong>
                <small className="muted">
                  {translateBackendText(row.note)}
                  {row.worldsOnly ? "" : translate(" · 통째로")} · <span className="mono">{row.fileName}</span>
                </small>
              </div>
              <span className="mono row-size">{(Number.isFinite(row.sizeMib) ? row.sizeMib : 0).toFixed(1)} MB</span>
              {contentApi.restoreBackup && (
                <button type="button" className="btn" disabled={working || !stopped}
                  data-tip={stopped ? translate("이때의 서버 폴더로 덮어써요.") : translate("서버를 먼저 정지해주세요.")}
                  onClick={() => void restore(row)}>
                  {translate("복원")}
                </button>
              )}
              {contentApi.deleteBackup && (
                <button type="button" className="icon-button danger" data-tip={translate("삭제")}
                  aria-label={translate("{0} 삭제", [row.fileName])} onClick={() => void remove(row)}>
                  <Trash2 size={15} />
                </button>
              )}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
