// The create screen. This front end offers the path from a server jar the
// user already has; the core grid and modpacks join when their commands land.
import { useEffect } from "react";
import { FileUp, MonitorSmartphone } from "lucide-react";
import { api } from "../api";
import { errorText, hasNativeOpen, openNativeFile, windowMode } from "../bridge";
import { msg, translate } from "../i18n/runtime";
import { busy, showError } from "../shell/notices";
import { SheetFrame } from "../shell/SheetFrame";

// Creating from a jar is a window-only command: it reads a file of this
// computer that the native dialog picked.
export const canCreateFromJar = windowMode && Boolean(api.createInstanceFromJar) && hasNativeOpen();

let suggested = msg("서버 1");

export function CreateSheet({ onClose }: { onClose(): void }) {
  useEffect(() => {
    if (!api.suggestServerName) return;
    api.suggestServerName().then(
      (name: string) => {
        suggested = name;
      },
      () => {
        suggested = translate("새 서버");
      },
    );
  }, []);

  const fromJar = async () => {
    let path: string | null;
    try {
      path = await openNativeFile({ title: translate("서버 코어 파일 선택"), filters: [{ name: translate("서버 코어"), extensions: ["jar"] }] });
    } catch (error) {
      showError(errorText(error));
      return;
    }
    if (!path) return;
    onClose();
    const name = suggested;
    await busy(() => api.createInstanceFromJar!(path), translate("{0}을(를) 생성했어요.", [name]));
  };

  return (
    <SheetFrame size="middle" title={translate("서버 생성")} onClose={onClose} className="modal-create">
      <div className="sheet-step">1 / 2</div>
      {canCreateFromJar ? (
        <div className="core-grid">
          <button type="button" className="core-cell own-jar" data-tip={translate("이미 다운로드한 server.jar을 그대로 써요.")} onClick={() => void fromJar()}>
            <FileUp size={24} strokeWidth={1.6} aria-hidden="true" />
            <strong>{translate("직접 선택")}</strong>
            <small>{translate("내 파일")}</small>
          </button>
        </div>
      ) : (
        <p className="sheet-note">
          <MonitorSmartphone size={18} aria-hidden="true" />
          <span>{translate("내 파일로 서버를 만드는 일은 Drovank 창에서만 할 수 있어요.")}</span>
        </p>
      )}
    </SheetFrame>
  );
}
