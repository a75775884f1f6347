// The version dialog: another Minecraft version or core build, with or
// without a full backup first, and the rollback of the last change.
import { useEffect, useRef, useState } from "react";
import { TriangleAlert, Undo2 } from "lucide-react";
import type { CoreBuild, CoreBuildNews, UpgradeHistoryEntry } from "../bindings";
import { api } from "../api";
import { formatDateTime, translate } from "../i18n/runtime";
import { defaultBuild, isProxy } from "../create/cores";
import type { ServerRow } from "../servers/state";
import { confirm } from "../shell/dialogs";
import { busy } from "../shell/notices";
import { SearchableSelect } from "../shell/SearchableSelect";
import { SheetFrame } from "../shell/SheetFrame";

export function VersionDialog({ server, news, onClose, onChanged }: { server: ServerRow; news: CoreBuildNews | null; onClose(): void; onChanged(): void }) {
  const [version, setVersion] = useState(server.version);
  const [versions, setVersions] = useState<string[]>([]);
  const [builds, setBuilds] = useState<CoreBuild[]>([]);
  const [build, setBuild] = useState("");
  const [loading, setLoading] = useState(false);
  const [running, setRunning] = useState(false);
  const [history, setHistory] = useState<UpgradeHistoryEntry[]>([]);
  const ticket = useRef(0);
  const stopped = server.status === "stopped";
  const proxy = isProxy(server.core);

  const loadBuilds = async (v: string) => {
    const mine = ++ticket.current;
    if (proxy || !api.listCoreBuilds) {
      setBuilds([]);
      setBuild("");
      return;
    }
    setLoading(true);
    try {
      const found: CoreBuild[] | null = await api.listCoreBuilds(server.core, v);
      const list = Array.isArray(found) ? found : [];
      if (mine !== ticket.current) return;
      setBuilds(list);
      setBuild(defaultBuild(list));
    } catch {
      if (mine !== ticket.current) return;
      setBuilds([]);
      setBuild("");
    } finally {
      if (mine === ticket.current) setLoading(false);
    }
  };

  useEffect(() => {
    api.listUpgradeHistory?.(server.id).then((l: UpgradeHistoryEntry[]) => setHistory(Array.isArray(l) ? l : []), () => setHistory([]));
    api.listCoreVersions?.(server.core).then((l: string[]) => setVersions(Array.isArray(l) ? l : []), () => setVersions([]));
    void loadBuilds(server.version);
  }, []);

  const unchanged = version === server.version && (!build || build === (server.coreBuild ?? ""));
  const disabled = running || unchanged || !stopped || loading;

  const change = async (backup: boolean) => {
    const target = build ? `${version} · ${translate("빌드")} ${build}` : version;
    const title = version === server.version ? translate("빌드 {0}(으)로 바꿀까요?", [build]) : translate("{0}을(를) {1}(으)로 올릴까요?", [server.name, target]);
    const body = backup
      ? translate("먼저 서버 폴더 전체를 백업하고, 기존 코어 파일은 복원할 수 있게 보관해요. 모드와 플러그인은 새 버전과 맞지 않을 수 있으니 시작 전에 확인해주세요.")
      : translate("서버 폴더 백업 없이 코어 파일만 바꿔요. 기존 코어 파일은 복원할 수 있게 보관하지만 월드·설정은 따로 백업하지 않아요. 모드와 플러그인은 새 버전과 맞지 않을 수 있으니 시작 전에 확인해주세요.");
    if (!(await confirm(title, body, backup ? translate("백업 후 변경") : translate("변경")))) return;
    setRunning(true);
    const ok = await busy(
      () => api.upgradeInstance!({ id: server.id, targetVersion: version, targetBuild: build || null, skipBackup: !backup }),
      backup ? translate("백업 후 새 코어 파일로 교체했어요. 시작 전에 모드·플러그인 호환성을 확인해주세요.") : translate("새 코어 파일로 교체했어요. 시작 전에 모드·플러그인 호환성을 확인해주세요."),
      backup ? translate("백업하고 코어를 바꾸는 중이에요…") : translate("코어를 바꾸는 중이에요…"),
    );
    setRunning(false);
    if (ok) {
      onClose();
      onChanged();
    }
  };

  const rollback = async () => {
    if (!(await confirm(translate("최근 업그레이드를 복원할까요?"), translate("복원 전에 지금 상태도 전체 백업으로 남겨요. 코어 파일만 이전 것으로 바뀌며 월드와 설정은 그대로예요."), translate("이전 버전으로 복원")))) return;
    if (await busy(() => api.rollbackLastUpgrade!(server.id), translate("현재 상태를 백업하고 이전 jar 파일로 복원했어요."))) onClose();
  };

  const newest = history[0];
  const versionChoices = versions.includes(server.version) ? versions : [server.version, ...versions];
  return (
    <SheetFrame size="narrow" title={`${translate("코어 버전 변경")} · ${server.core}`} onClose={onClose} className="version-dialog">
      <p className="muted">{server.version}{server.coreBuild ? ` · ${translate("빌드")} ${server.coreBuild}` : ""}</p>
      {!stopped && <p className="callout warn"><TriangleAlert size={14} aria-hidden="true" /> {translate("서버가 켜져 있어요. 정지한 뒤에 바꿀 수 있어요.")}</p>}
      {news?.behind && (
        <p className="callout note">
          {translate("새 빌드가 나왔어요")} · {translate("지금")} {news.current || "?"} → {news.newest}{news.channel ? ` (${news.channel})` : ""}
        </p>
      )}
      <SearchableSelect className="field" label={translate("마인크래프트 버전")} items={versions.length > 0 ? versionChoices : []} value={version}
        keyOf={(v) => v} labelOf={(v) => (v === server.version ? translate("{0} (지금)", [v]) : v)}
        onChange={(v) => { setVersion(v); void loadBuilds(v); }} search={translate("버전 찾기")} placeholder={translate("버전을 불러오는 중…")} />
      {!proxy && (loading || builds.length > 0) && (
        <SearchableSelect className="field" selectClassName="mono" label={server.core === "Fabric" ? translate("로더 버전") : translate("코어 빌드")}
          items={loading ? [] : builds} value={build} disabled={loading} keyOf={(b) => b.id}
          labelOf={(b) => `${version === server.version && b.id === server.coreBuild ? translate("{0} (지금)", [b.label]) : b.label}${b.channel ? ` · ${b.channel}` : ""}`}
          onChange={setBuild} search={translate("빌드 찾기")} placeholder={translate("빌드 불러오는 중…")} />
      )}
      <p className="muted small">{translate("기존 코어 파일은 복원할 수 있게 보관해요. 모드와 플러그인은 새 버전과 맞지 않을 수 있어요. 백업 후 변경은 서버 폴더 전체를 먼저 묶어요.")}</p>
      <div className="dialog-buttons">
        {newest && api.rollbackLastUpgrade && (
          <button type="button" className="ghost-button" disabled={running || !stopped} onClick={() => void rollback()}
            data-tip={`${newest.toVersion} → ${newest.fromVersion} · ${formatDateTime(newest.createdAt)}`}>
            <Undo2 size={14} aria-hidden="true" /> {translate("이전 코어로 복원")}
          </button>
        )}
        <button type="button" className="ghost-button" disabled={disabled} onClick={() => void change(true)}>{translate("백업 후 변경")}</button>
        <button type="button" className="primary-button" disabled={disabled} onClick={() => void change(false)}>
          {running ? translate("바꾸는 중…") : translate("변경")}
        </button>
      </div>
    </SheetFrame>
  );
}
