// The floating offer of a new version, beside the job tray.
import { translate } from "../i18n/runtime";
import { useStore } from "../store";
import { installUpdate, putOffUpdate, stageText, updateState } from "./update";

export function UpdateBanner() {
  const state = useStore(updateState);
  if (!["found", "downloading", "stopping", "ready"].includes(state.stage)) return null;
  const line = state.stage === "found" ? state.notes || translate("눌러서 바로 업데이트해주세요.") : stageText(state);
  return (
    <aside className="update-banner" aria-label={translate("업데이트")}>
      <strong>{translate("새 버전")} {state.version} {translate("나왔어요")}</strong>
      <small>{line}</small>
      {state.stage === "found" ? (
        <div className="card-buttons">
          <button type="button" className="ghost-button small" data-tip={translate("나중에")} onClick={putOffUpdate}>{translate("나중에")}</button>
          <button type="button" className="primary-button" onClick={() => void installUpdate()}>{translate("지금 업데이트")}</button>
        </div>
      ) : (
        <span className={`update-progress${state.percent === undefined ? " unknown" : ""}`} role="progressbar" aria-valuenow={state.percent ?? 0} aria-valuemin={0} aria-valuemax={100}>
          <span style={{ width: `${state.percent ?? 0}%` }} />
        </span>
      )}
    </aside>
  );
}
