// The create screen. This front end offers the path from a server jar the
// user already has; the core grid and modpacks join when their commands land.
import { useEffect } from "react";
import { FileUp } from "lucide-react";
import { api } from "../api";
import { errorText, hasNativeOpen, openNativeFile, pickFilesAsBase64, windowMode } from "../bridge";
import { msg, translate } from "../i18n/runtime";
import { busy, showError } from "../shell/notices";
import { SheetFrame } from "../shell/SheetFrame";

// The window picks the jar with its native dialog; a browser hands the chosen
// file to the back end first and creates from where it was put.
export const canCreateFromJar = Boolean(api.createInstanceFromJar) && (windowMode ? hasNativeOpen() : Boolean(api.stashUpload));

let suggested = msg("서버 1");

/** The jar's path on the back end's machine, or null when nothing was chosen. */
async function chooseJar(): Promise<string | null> {
  if (windowMode) {
    return openNativeFile({ title: translate("서버 코어 파일 선택"), filters: [{ name: translate("서버 코어"), extensions: ["jar"] }] });
  }
  const [file] = await pickFilesAsBase64(".jar");
  if (!file || !api.stashUpload) return null;
  return api.stashUpload(file.name, file.data);
}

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
      path = await chooseJar();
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
      <div className="core-grid">
        <button type="button" className="core-cell own-jar" data-tip={translate("이미 다운로드한 server.jar을 그대로 써요.")} onClick={() => void fromJar()}>
          <FileUp size={24} strokeWidth={1.6} aria-hidden="true" />
          <strong>{translate("직접 선택")}</strong>
          <small>{translate("내 파일")}</small>
        </button>
      </div>
    </SheetFrame>
  );
}
