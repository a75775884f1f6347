// What the checks before a start found; "그래도 켜기" starts without asking again.
import { translate, translateBackendText } from "../i18n/runtime";
import { SheetFrame } from "../shell/SheetFrame";
import type { Finding } from "./actions";

export function PrecheckSheet({ findings, onClose, onStartAnyway }: { findings: Finding[]; onClose(): void; onStartAnyway(): void }) {
  return (
    <SheetFrame size="narrow" title={translate("켜기 전에 볼 것")} onClose={onClose}>
      <p className="sheet-intro">
        {translate("자주 걸리는 것을 미리 봤어요.")} <strong>{translate("막힘")}</strong>
        {translate("은 이대로면 서버가 안 켜져요.")}
      </p>
      <div className="findings">
        {findings.map((f, i) => (
          <div key={i} className="finding">
            <strong className={f.level === "막힘" ? "stop" : "warn"}>{translateBackendText(f.level)}</strong> {translateBackendText(f.title)}
            <p>{translateBackendText(f.fix)}</p>
          </div>
        ))}
      </div>
      <div className="dialog-actions">
        <button type="button" className="btn primary" onClick={onStartAnyway}>
          {translate("그래도 켜기")}
        </button>
      </div>
    </SheetFrame>
  );
}
