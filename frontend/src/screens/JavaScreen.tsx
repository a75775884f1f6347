// Every Java process of this computer, with the guess of which server it is,
// those left outside the application tinted, and a kill button.
import { Cpu, RefreshCw, Server, TriangleAlert } from "lucide-react";
import type { JavaProcess } from "../bindings";
import { api } from "../api";
import { errorText } from "../bridge";
import { msg, translate, translateBackendText } from "../i18n/runtime";
import { listOnlyReload } from "../servers/state";
import { confirm } from "../shell/dialogs";
import { clearError, showError, showNotice } from "../shell/notices";
import { EmptyState } from "../shell/EmptyState";
import { PanelSheet } from "../shell/PanelSheet";
import { ScreenLoading } from "../shell/Loading";
import { useStore } from "../store";
import { javaAnswered, javaList, reloadJava } from "./lists";
import "./screens.css";

/** The three kinds the screen tells apart: a server this app runs, one of its servers left outside it, any other program. */
export type ProcessKind = "held" | "orphan" | "other";

export function processKind(p: JavaProcess): ProcessKind {
  return p.orphan ? "orphan" : p.serverId ? "held" : "other";
}

const KIND_NOTES: Record<ProcessKind, string> = {
  held: msg(" · 앱에서 돌리고 있어요"),
  orphan: msg(" · 앱 밖에서 돌고 있어요"),
  other: msg(" · 등록한 서버가 아니에요"),
};

const KIND_ICONS: Record<ProcessKind, typeof Cpu> = { held: Server, orphan: TriangleAlert, other: Cpu };

export function JavaScreen() {
  const rows = useStore(javaList);
  const answered = useStore(javaAnswered);
  const kill = async (p: JavaProcess) => {
    if (!(await confirm(translate("{0}을(를) 끝낼까요?", [translateBackendText(p.label)]),
      translate("월드를 저장하지 않고 곧바로 끊어요. 앱이 띄운 서버가 아니라서 정지 명령을 보낼 수 없어요."), translate("끝내기"), true))) return;
    clearError();
    try {
      // the start names the process that was listed; a number alone may have been taken since
      await api.killJavaProcess!(p.pid, p.startTime);
    } catch (error) {
      showError(errorText(error));
      return;
    }
    showNotice(translate("{0}을(를) 끝냈어요.", [translateBackendText(p.label)]));
    await reloadJava();
    await listOnlyReload();
  };
  return (
    <PanelSheet title={translate("실행 중인 자바 프로세스")} className="modal-panel java-screen">
      <div className="screen-head">
        <p className="sheet-copy">
          {translate("명령줄을 보고")} <strong>{translate("어떤 서버인지 짐작")}</strong>
          {translate("해서 보여줘요. 앱이 모르는 서버도 나와요.")} <strong>{translate("앱 밖에 남은 서버")}</strong>
          {translate("는 노랗게 표시돼요.")}
        </p>
        <button type="button" className="ghost-button" onClick={() => void reloadJava()}>
          <RefreshCw size={14} aria-hidden="true" /> {translate("새로고침")}
        </button>
      </div>
      {rows.length === 0 && !answered ? (
        <ScreenLoading />
      ) : rows.length === 0 ? (
        <EmptyState icon={Cpu} title={translate("지금 돌고 있는 Java가 없어요.")} hint={translate("서버를 켜면 여기에 나와요. 앱이 다시 떠서 놓친 서버도 여기서 끝낼 수 있어요.")} />
      ) : (
        <ul className="screen-list">
          {rows.map((p) => {
            const kind = processKind(p);
            const Icon = KIND_ICONS[kind];
            return (
              <li key={`${p.pid}-${p.startTime}`} className={`screen-row ${kind}`} data-kind={kind}>
                <span className="tile"><Icon size={18} aria-hidden="true" /></span>
                <div className="row-text">
                  <strong>{translateBackendText(p.label)}</strong>
                  <small>
                    {p.detail && <span className="detail">{`${translateBackendText(p.detail)} ·`}</span>}
                    <span className="whose">{translate("{0}번", [p.pid])}{translate(KIND_NOTES[kind])}</span>
                  </small>
                </div>
                <span className="mono">{p.memoryMib}MB</span>
                {api.killJavaProcess && <button type="button" className="danger-button" onClick={() => void kill(p)}>{translate("끝내기")}</button>}
              </li>
            );
          })}
        </ul>
      )}
    </PanelSheet>
  );
}
