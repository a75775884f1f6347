// The import sheet's SSH panel: walk a host's folders and register one as a
// server, unpack a zip on the host as a new server, or copy a local server there.
import { useEffect, useState } from "react";
import { ArrowUp, Folder } from "lucide-react";
import { commands, type RemoteEntry, type SshHostView } from "../bindings";
import { errorText, openNativeFile } from "../bridge";
import { translate } from "../i18n/runtime";
import { fullReload, serverList } from "../servers/state";
import { isLocal } from "../servers/status";
import { orShownError, showError, showNotice } from "../shell/notices";
import { useStore } from "../store";
import { uploadProgress } from "../create/UploadToast";
import "./places.css";

/** The folder above a path, "/" at the top. */
export function parentPath(path: string): string {
  const parts = path.split("/").filter(Boolean);
  return `/${parts.slice(0, -1).join("/")}`;
}

// the chosen host outlives a closing of the sheet
let chosenHost = "";

export function SshImport({ onImported }: { onImported(): void }) {
  const [hosts, setHosts] = useState<SshHostView[] | null>(null);
  const [hostId, setHostId] = useState(chosenHost);
  const [path, setPath] = useState("");
  const [entries, setEntries] = useState<RemoteEntry[]>([]);
  const [busy, setBusy] = useState(false);
  const [busyText, setBusyText] = useState("");
  const [local, setLocal] = useState("");
  const uploading = useStore(uploadProgress) !== null;
  const localServers = useStore(serverList).servers.filter(isLocal);

  useEffect(() => {
    commands.listSshHosts().then(
      (list) => {
        setHosts(list);
        if (!list.some((h) => h.id === chosenHost) && list[0]) setHostId((chosenHost = list[0].id));
      },
      (error) => {
        setHosts([]);
        showError(errorText(error));
      },
    );
  }, []);

  const browse = async (requested: string) => {
    setBusy(true);
    try {
      const found = await commands.browseRemoteDir(hostId, requested);
      setEntries(found);
      setPath(requested || (found[0] ? found[0].path.slice(0, found[0].path.lastIndexOf("/")) : ""));
    } catch (error) {
      showError(errorText(error));
    } finally {
      setBusy(false);
    }
  };
  useEffect(() => {
    if (hostId) void browse("");
  }, [hostId]);

  const run = async (call: () => Promise<{ name: string }>, text = "") => {
    setBusy(true);
    setBusyText(text);
    try {
      const view = await call();
      showNotice(translate("{0}을(를) 가져왔어요.", [view.name]));
      await fullReload();
      onImported();
    } catch (error) {
      showError(errorText(error));
    } finally {
      setBusy(false);
      setBusyText("");
    }
  };
  const pickZip = async () => {
    const archive = await orShownError(openNativeFile({ title: translate("올릴 압축 파일"), filters: [{ name: "zip", extensions: ["zip"] }] }));
    if (archive) await run(() => commands.importRemoteArchive(hostId, archive, null), translate("올리는 중이에요… 팩이 크면 몇 분 걸려요."));
  };

  if (hosts !== null && hosts.length === 0) {
    return (
      <div className="ssh-import empty">
        <strong>{translate("등록된 SSH 서버가 없어요.")}</strong>
        <p className="muted">{translate("서버 목록 위 SSH 추가로 먼저 등록해주세요.")}</p>
      </div>
    );
  }
  const locked = busy || uploading;
  return (
    <div className="ssh-import">
      <div className="ssh-import-head">
        <select aria-label="SSH" value={hostId} onChange={(e) => setHostId((chosenHost = e.target.value))}>
          {(hosts ?? []).map((h) => <option key={h.id} value={h.id}>{h.name} ({h.address})</option>)}
        </select>
        <button type="button" className="btn small" disabled={busy || path === "" || path === "/"} onClick={() => void browse(parentPath(path))}>
          <ArrowUp size={14} /> {translate("위로")}
        </button>
      </div>
      <code className="ssh-import-path" data-tip={path || undefined}>{path || translate("불러오는 중…")}</code>
      <div className="ssh-import-list">
        {entries.length === 0 ? (
          <p className="muted">{busy ? translate("불러오는 중…") : translate("하위 폴더가 없어요.")}</p>
        ) : (
          entries.map((e) => (
            <button key={e.path} type="button" className={`picker-row${e.looksLikeServer ? " is-server" : ""}`} disabled={busy} onClick={() => void browse(e.path)}>
              <Folder size={14} aria-hidden="true" /> {e.name}
              {e.looksLikeServer && <span className="chip ok">{translate("서버")}</span>}
            </button>
          ))
        )}
      </div>
      <div className="ssh-import-foot">
        <small className="muted">{translate("서버 폴더 안으로 들어간 뒤 아래 단추를 눌러주세요.")}</small>
        <button type="button" className="btn primary" disabled={locked || !path} onClick={() => void run(() => commands.importRemoteInstance(hostId, path))}>
          {busy && !busyText ? translate("확인하는 중…") : translate("이 폴더 가져오기")}
        </button>
      </div>
      <div className="ssh-import-upload">
        <h4>{translate("올려서 만들기")}</h4>
        <div className="ssh-import-row">
          <span>{translate("압축 파일(zip)")}</span>
          <button type="button" className="btn small" disabled={locked} onClick={() => void pickZip()}>{translate("zip 고르기")}</button>
        </div>
        <div className="ssh-import-row">
          <select aria-label={translate("로컬 서버")} value={local} disabled={locked || localServers.length === 0} onChange={(e) => setLocal(e.target.value)}>
            <option value="">{localServers.length ? translate("로컬 서버") : translate("로컬에 서버가 없어요")}</option>
            {localServers.map((s) => <option key={s.id} value={s.id}>{s.name}</option>)}
          </select>
          <button type="button" className="btn small" disabled={locked || !local}
            onClick={() => void run(() => commands.uploadInstanceToHost(local, hostId), translate("묶어서 올리는 중이에요… 월드가 크면 몇 분 걸려요."))}>
            {translate("통째로 올리기")}
          </button>
        </div>
        <small className="muted">{busyText || translate("원본은 그대로 두고 베낍니다. 서버는 먼저 정지해주세요.")}</small>
      </div>
    </div>
  );
}
