// The creation toast: what is being made, the stage, the share done and a
// cancel button.
import { api } from "../api";
import { errorText } from "../bridge";
import { translate } from "../i18n/runtime";
import { CoreMark } from "../servers/CoreMark";
import { showError, showNotice } from "../shell/notices";
import { useStore } from "../store";
import { isProxy, progressFigure, progressPercent, stageText } from "./cores";
import { creation } from "./creation";
import "./create.css";

let suggestedName = "";
export function setToastName(name: string): void {
  suggestedName = name;
}

export function CreateToast() {
  const run = useStore(creation);
  if (!run) return null;
  const p = run.progress;
  const core = p?.core || run.core;
  const [stage, stageValues] = stageText(p);
  let prefix = "";
  if (run.title !== null) {
    if (p?.core) prefix = `${p.core} ${p.version ?? ""} · `;
  } else {
    prefix = `${run.core} ${isProxy(run.core) ? translate("최신 안정 버전") : run.version} · `;
  }
  const percent = progressPercent(p);
  const [figure, figureValues] = progressFigure(p);
  const figureText = percent === null ? translate(figure) : `${figureValues[0]}%`;
  const cancel = async () => {
    if (!api.cancelCreateDownload) return;
    try {
      await api.cancelCreateDownload(run.operationId);
      showNotice(translate("다운로드 취소 요청을 보냈어요."));
    } catch (error) {
      showError(errorText(error));
    }
  };
  return (
    <div className="job-card task-toast create-toast" role="group">
      <CoreMark core={core} size={16} />
      <div className="job-text">
        <strong>{translate("{0} 만드는 중", [run.title ?? suggestedName])}</strong>
        <small>{prefix}{translate(stage, stageValues)}</small>
        <div className="job-bar">
          <div className={`bar${percent === null ? " waiting" : ""}${percent === 100 ? " full" : ""}`}>
            <span style={percent === null ? undefined : { width: `${percent}%` }} />
          </div>
          <span className="job-percent">{figureText}</span>
        </div>
      </div>
      {api.cancelCreateDownload && (
        <button type="button" className="ghost-button" onClick={() => void cancel()}>
          {translate("취소")}
        </button>
      )}
    </div>
  );
}
