// The server icon card: the picture the Minecraft server list shows, chosen
// from this computer in the window or uploaded from a browser.
import { ImagePlus, Trash2 } from "lucide-react";
import { api } from "../api";
import { chooseFiles, errorText, openNativeFile, readAsBase64, windowMode } from "../bridge";
import { translate } from "../i18n/runtime";
import { serverIcons, setServerIcon } from "../servers/icons";
import { ServerLogo } from "../servers/ServerLogo";
import type { ServerRow } from "../servers/state";
import { clearError, showError, showNotice } from "../shell/notices";
import { useStore } from "../store";

async function pickedIcon(id: string): Promise<string | null> {
  if (windowMode) {
    const path = await openNativeFile({ title: translate("서버 아이콘으로 쓸 사진 선택"), filters: [{ name: translate("사진"), extensions: ["png", "jpg", "jpeg", "webp"] }] });
    return path && api.setServerIcon ? api.setServerIcon(id, path) : null;
  }
  const [file] = await chooseFiles("image/*", false);
  if (!file || !api.setServerIconUpload) return null;
  return api.setServerIconUpload(id, file.name, await readAsBase64(file));
}

export function IconCard({ server }: { server: ServerRow }) {
  const icon = useStore(serverIcons)[server.id];
  const canSet = windowMode ? Boolean(api.setServerIcon) : Boolean(api.setServerIconUpload);
  const choose = async () => {
    clearError();
    try {
      const picture = await pickedIcon(server.id);
      if (picture === null) return;
      setServerIcon(server.id, picture);
      showNotice(translate("서버 아이콘을 바꿨어요! 64x64로 맞춰 저장했어요."));
    } catch (e) {
      showError(errorText(e));
    }
  };
  const remove = async () => {
    clearError();
    try {
      await api.clearServerIcon!(server.id);
      setServerIcon(server.id, "");
      showNotice(translate("서버 아이콘을 삭제했어요."));
    } catch (e) {
      showError(errorText(e));
    }
  };
  return (
    <div className="icon-card">
      <span className="icon-card-picture">
        <ServerLogo id={server.id} core={server.core} size={64} />
      </span>
      <div className="icon-card-text">
        <strong>{translate("서버 아이콘")}</strong>
        <small>{translate("마인크래프트 서버 목록에 뜨는 사진이에요. 어떤 사진을 선택해도 64x64로 맞춰 넣어요.")}</small>
      </div>
      <div className="icon-card-actions">
        <button type="button" className="btn" disabled={!canSet} onClick={() => void choose()}>
          <ImagePlus size={14} aria-hidden="true" /> {translate("사진 선택")}
        </button>
        {icon && api.clearServerIcon && (
          <button type="button" className="btn" onClick={() => void remove()}>
            <Trash2 size={14} aria-hidden="true" /> {translate("삭제")}
          </button>
        )}
      </div>
    </div>
  );
}
