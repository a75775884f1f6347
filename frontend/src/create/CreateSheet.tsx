// The create screen: the core grid, the version and build step, the modpack
// step and creation from the user's own jar. A creation runs with the sheet
// closed; the creation toast follows it.
import { useContext, useEffect, useRef, useState, type ReactNode } from "react";
import { ArrowLeft, Check, FileUp, MonitorSmartphone, Package, TriangleAlert, Upload } from "lucide-react";
import type { CatalogHit, CoreBuild } from "../bindings";
import { api } from "../api";
import { chooseFiles, errorText, hasNativeOpen, openNativeFile, windowMode } from "../bridge";
import { msg, translate } from "../i18n/runtime";
import { CoreMark } from "../servers/CoreMark";
import { serverList } from "../servers/state";
import { busy, clearError, showError } from "../shell/notices";
import { uploadOne } from "../shell/uploads";
import { SheetFrame } from "../shell/SheetFrame";
import { useStore } from "../store";
import { NavigationContext } from "../app/navigation";
import { BUILD_PAGE, CORES, coreRow, defaultBuild, FALLBACK_VERSIONS, hiddenBuilds, isProxy, shortCount, versionFailureText, versionMatches, versionsOrFallback } from "./cores";
import { creation, finishCreation, startCreation } from "./creation";
import { setToastName } from "./CreateToast";
import { keepModpackHits, modpackSearch, sentModpackQuery } from "./modpackSearch";
import { appSettings } from "../settings/appSettings";
import "./create.css";

// Creating from a jar is a window-only command: it reads a file of this
// computer that the native dialog picked.
export const canCreateFromJar = windowMode && Boolean(api.createInstanceFromJar) && hasNativeOpen();

/** Whether this viewer may make a server at all (a manager's browser may not). */
export function canCreate(): boolean {
  return canCreateFromJar || Boolean(api.createInstance || api.createFromModpack);
}

let suggested = msg("서버 1");
let lastVersions: string[] = [...FALLBACK_VERSIONS];
// each core's list as it was last fetched in this run: what a failed fetch can still show
const fetchedVersions = new Map<string, string[]>();

type Step = "core" | "version" | "modpack";

interface Form {
  core: string;
  version: string;
  coreBuild: string;
  maxMemoryMib: number;
}

function freshForm(): Form {
  // the settings' default memory, from the main window's record
  return { core: "", version: lastVersions[0] ?? "1.21.4", coreBuild: "", maxMemoryMib: appSettings.get().defaultMemoryMib };
}

/** Moves the first server that was not listed before to the end and stores the order. */
async function placeNewServer(before: Set<string>, scrollToCard: (id: string) => void): Promise<void> {
  const servers = serverList.get().servers;
  const added = servers.find((s) => !before.has(s.id));
  if (!added) return;
  const order = [...servers.filter((s) => s.id !== added.id), added];
  serverList.set((s) => ({ ...s, servers: order }));
  if (api.reorderInstances) await api.reorderInstances(order.map((s) => s.id)).catch((e: unknown) => showError(errorText(e)));
  scrollToCard(added.id);
}

export function CreateSheet({ onClose }: { onClose(): void }) {
  const nav = useContext(NavigationContext);
  const [step, setStep] = useState<Step>("core");
  const [form, setForm] = useState<Form>(freshForm);
  const [versions, setVersions] = useState<string[]>(lastVersions);
  const [filter, setFilter] = useState("");
  const [builds, setBuilds] = useState<CoreBuild[]>([]);
  const [shown, setShown] = useState(BUILD_PAGE);
  const [loadingVersions, setLoadingVersions] = useState(false);
  const [versionFailure, setVersionFailure] = useState<string | null>(null);
  const [loadingBuilds, setLoadingBuilds] = useState(false);
  const creating = useStore(creation) !== null;
  const buildRequest = useRef(0);

  useEffect(() => {
    setToastName(suggested);
    if (!api.suggestServerName) return;
    api.suggestServerName().then(
      (name: string) => setToastName((suggested = name)),
      () => setToastName((suggested = translate("새 서버"))),
    );
  }, []);

  const loadBuilds = async (core: string, version: string) => {
    const ticket = ++buildRequest.current;
    if (!core || !version || isProxy(core) || !api.listCoreBuilds) {
      setBuilds([]);
      return;
    }
    setLoadingBuilds(true);
    try {
      const found: CoreBuild[] | null = await api.listCoreBuilds(core, version);
      const list = Array.isArray(found) ? found : [];
      if (ticket !== buildRequest.current) return;
      setBuilds(list);
      setForm((f) => ({ ...f, coreBuild: defaultBuild(list) }));
    } catch {
      if (ticket === buildRequest.current) setBuilds([]);
    } finally {
      if (ticket === buildRequest.current) setLoadingBuilds(false);
    }
  };

  const chooseCore = async (core: string) => {
    setForm((f) => ({ ...f, core, version: isProxy(core) ? "latest" : "", coreBuild: "" }));
    setBuilds([]);
    setStep("version");
    setFilter("");
    setShown(BUILD_PAGE);
    setVersionFailure(null);
    if (isProxy(core)) return;
    setLoadingVersions(true);
    let list: string[];
    let failure: string | null = null;
    try {
      list = versionsOrFallback(api.listCoreVersions ? await api.listCoreVersions(core) : []);
      fetchedVersions.set(core, list);
    } catch (error) {
      // said here, beside the list: a notice would cover the sheet's buttons
      failure = versionFailureText(core, errorText(error));
      list = fetchedVersions.get(core) ?? [];
    }
    if (list.length > 0) lastVersions = list;
    setVersions(list);
    setVersionFailure(failure);
    setForm((f) => ({ ...f, version: list[0] ?? "", coreBuild: "" }));
    setLoadingVersions(false);
    if (!failure) void loadBuilds(core, list[0]);
  };

  const chooseVersion = (version: string) => {
    setForm((f) => ({ ...f, version, coreBuild: "" }));
    void loadBuilds(form.core, version);
  };

  const create = async () => {
    if (!api.createInstance) return;
    const before = new Set(serverList.get().servers.map((s) => s.id));
    const operationId = crypto.randomUUID();
    startCreation({ operationId, title: null, core: form.core, version: form.version, progress: { stage: "resolving", core: form.core, version: form.version } });
    onClose();
    const ok = await busy(
      () =>
        api.createInstance!({
          name: "",
          core: form.core,
          version: form.version,
          coreBuild: form.coreBuild || undefined,
          maxMemoryMib: form.maxMemoryMib,
          minMemoryMib: form.maxMemoryMib,
          eulaAccepted: true,
          operationId,
        }),
      translate("{0}을(를) 생성했어요.", [suggested]),
    );
    finishCreation();
    if (ok) await placeNewServer(before, (id) => nav?.scrollToCard(id));
  };

  const createFromPack = async (title: string, projectId: string, path: string | null, success: string) => {
    if (!api.createFromModpack) return;
    const before = new Set(serverList.get().servers.map((s) => s.id));
    const operationId = crypto.randomUUID();
    startCreation({ operationId, title, core: "", version: "", progress: { stage: "pack" } });
    onClose();
    const ok = await busy(() => api.createFromModpack!({ projectId, path, operationId, maxMemoryMib: form.maxMemoryMib }), success);
    finishCreation();
    if (ok) await placeNewServer(before, (id) => nav?.scrollToCard(id));
  };

  const uploadPack = async () => {
    let path: string | null = null;
    try {
      if (windowMode) {
        path = await openNativeFile({ title: translate("모드팩 파일 선택"), filters: [{ name: translate("Modrinth 모드팩"), extensions: ["mrpack"] }] });
      } else {
        const [file] = await chooseFiles(".mrpack", false);
        // streamed to the program first: a pack of 100 MB does not fit in a command
        if (file) path = await uploadOne(file);
      }
    } catch (error) {
      finishCreation();
      showError(errorText(error));
      return;
    }
    if (!path) return;
    await createFromPack(translate("직접 선택한 모드팩"), "", path, translate("모드팩 서버를 만들었어요!"));
  };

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
    await busy(() => api.createInstanceFromJar!(path), translate("{0}을(를) 생성했어요.", [suggested]));
  };

  const title = step === "core" ? translate("서버 생성") : step === "modpack" ? translate("모드팩으로 만들기") : form.core;
  const back = (
    <button type="button" className="ghost-button back" onClick={() => setStep("core")}>
      <ArrowLeft size={14} aria-hidden="true" /> {translate("코어 다시 선택")}
    </button>
  );

  return (
    <SheetFrame size="middle" title={title} onClose={onClose} className="modal-create">
      <div className="sheet-step">{step === "core" ? "1 / 2" : "2 / 2"}</div>
      {step === "core" && (
        <div className="core-grid">
          {CORES.map((c) => (
            <button key={c.id} type="button" className={`core-cell${form.core === c.id ? " chosen" : ""}`} data-tip={translate(c.description)}
              onClick={() => void chooseCore(c.id)}>
              <CoreMark core={c.id} size={24} />
              <strong>{c.id}</strong>
              <small>{translate(c.kind)}</small>
            </button>
          ))}
          {canCreateFromJar && (
            <button type="button" className="core-cell own-jar" data-tip={translate("이미 다운로드한 server.jar을 그대로 써요.")} onClick={() => void fromJar()}>
              <FileUp size={24} strokeWidth={1.6} aria-hidden="true" />
              <strong>{translate("직접 선택")}</strong>
              <small>{translate("내 파일")}</small>
            </button>
          )}
          <button type="button" className="core-cell own-pack" data-tip={translate("Modrinth 모드팩을 고르면 코어·버전·모드까지 한 번에 만들어요.")}
            onClick={() => setStep("modpack")}>
            <Package size={24} strokeWidth={1.6} aria-hidden="true" />
            <strong>{translate("모드팩")}</strong>
            <small>Modrinth</small>
          </button>
        </div>
      )}
      {step === "core" && !canCreateFromJar && (
        <p className="sheet-note">
          <MonitorSmartphone size={18} aria-hidden="true" />
          <span>{translate("내 파일로 서버를 만드는 일은 Drovank 창에서만 할 수 있어요.")}</span>
        </p>
      )}
      {step === "version" && (
        <div className={`version-step${isProxy(form.core) ? " proxy" : ""}`}>
          {back}
          <div className="version-layout">
            {!isProxy(form.core) && (
              <aside className="version-rail">
                <input type="search" placeholder={translate("버전 찾기")} value={filter} onChange={(e) => setFilter(e.target.value)} spellCheck={false} />
                <div className="rail-head">
                  {form.core === "Pumpkin" ? translate("배포 버전") : translate("Minecraft 버전")} <span className="count">{versions.length}</span>
                </div>
                {versionFailure && !loadingVersions && (
                  <p className="version-failure" role="alert">
                    <TriangleAlert size={14} aria-hidden="true" />
                    <span>
                      {versionFailure}{" "}
                      {versions.length > 0 ? translate("아래는 지난번에 받아 온 목록이에요.") : translate("고를 수 있는 버전이 없어요.")}
                    </span>
                  </p>
                )}
                {loadingVersions ? (
                  <p className="muted">{translate("버전 불러오는 중…")}</p>
                ) : (
                  <div className="version-pills" role="radiogroup">
                    {versions.filter((v) => versionMatches(v, filter)).map((v) => (
                      <button key={v} type="button" role="radio" aria-checked={form.version === v} className={`pill${form.version === v ? " on" : ""}`}
                        onClick={() => chooseVersion(v)}>
                        {v}
                        {v === versions[0] && <small className="latest">{translate("최신")}</small>}
                      </button>
                    ))}
                  </div>
                )}
              </aside>
            )}
            <section className="version-main">
              <div className="core-head">
                <CoreMark core={form.core} size={28} />
                <div>
                  <strong>{form.core}</strong> <small>{translate(coreRow(form.core)?.kind ?? "")}</small>
                  <p>{translate(coreRow(form.core)?.description ?? "")}</p>
                  <p className="facts">
                    {isProxy(form.core)
                      ? `${translate("최신 안정 버전")} · ${translate("프록시는 버전을 고르지 않아요.")}`
                      : `${form.version || translate("버전 선택")}${form.coreBuild ? ` · ${translate("빌드")} ${form.coreBuild}` : ""}`}
                  </p>
                </div>
              </div>
              {form.core === "Pumpkin" && (
                <p className="warn-line">
                  <TriangleAlert size={14} aria-hidden="true" /> <strong>{translate("아직 개발 중이에요.")}</strong>{" "}
                  {translate("쓰던 월드를 연결하지 마세요 (저장 시 데이터 유실 보고).")}
                </p>
              )}
              {!isProxy(form.core) && (loadingBuilds || builds.length > 0) && (
                <div className="build-list">
                  <div className="rail-head">
                    {form.core === "Fabric" ? translate("로더 버전") : translate("코어 빌드")} {!loadingBuilds && <span className="count">{builds.length}</span>}
                  </div>
                  {loadingBuilds ? (
                    <div className="build-card placeholder" />
                  ) : (
                    <div className="build-cards" role="radiogroup">
                      {builds.slice(0, shown).map((b, i) => (
                        <button key={b.id} type="button" role="radio" aria-checked={form.coreBuild === b.id} className={`build-card${form.coreBuild === b.id ? " on" : ""}`}
                          onClick={() => setForm((f) => ({ ...f, coreBuild: b.id }))}>
                          <span className="mono">{b.label}</span>
                          {b.channel && <span className={`chip pv-${b.channel.toLowerCase()}`}>{b.channel}</span>}
                          {i === 0 && <small>{translate("가장 새것")}</small>}
                          {form.coreBuild === b.id && <Check size={14} aria-hidden="true" />}
                        </button>
                      ))}
                    </div>
                  )}
                  {!loadingBuilds && hiddenBuilds(builds.length, shown) > 0 && (
                    <button type="button" className="ghost-button more" onClick={() => setShown((n) => n + BUILD_PAGE)}>
                      {translate("더 보기 ({0})", [hiddenBuilds(builds.length, shown)])}
                    </button>
                  )}
                </div>
              )}
              <div className="create-actions">
                <p className="consent">
                  {translate("만들면")} <strong>{isProxy(form.core) ? translate("사용 조건") : translate("Minecraft EULA")}</strong>
                  {translate("에 동의하는 것으로 봅니다.")}
                </p>
                <button type="button" className="primary-button" onClick={() => void create()}
                  disabled={creating || !form.core || loadingVersions || (!isProxy(form.core) && !form.version) || !api.createInstance}>
                  {translate("생성")}
                </button>
              </div>
            </section>
          </div>
        </div>
      )}
      {step === "modpack" && <ModpackStep back={back} creating={creating} onPick={(hit) =>
        void createFromPack(hit.title, hit.projectId, null, translate("{0} 서버를 만들었어요!", [hit.title]))} onUpload={() => void uploadPack()} />}
    </SheetFrame>
  );
}

function ModpackStep({ back, creating, onPick, onUpload }: { back: ReactNode; creating: boolean; onPick(hit: CatalogHit): void; onUpload(): void }) {
  const [query, setQuery] = useState("");
  const shared = useStore(modpackSearch);
  const hits = shared.hits ?? [];
  const [searching, setSearching] = useState(false);
  const searched = shared.query !== null;

  const search = async (text: string) => {
    if (!api.searchModpacks) return;
    clearError();
    setSearching(true);
    sentModpackQuery(text);
    try {
      const page = await api.searchModpacks(text, 0);
      keepModpackHits(page.hits);
    } catch (error) {
      showError(errorText(error));
    } finally {
      setSearching(false);
    }
  };

  useEffect(() => {
    const last = modpackSearch.get().query;
    if (query === last && hits.length > 0) return;
    const wait = setTimeout(() => void search(query), hits.length === 0 && last === null ? 0 : 300);
    return () => clearTimeout(wait);
  }, [query]);

  return (
    <div className="modpack-step">
      {back}
      <p className="sheet-copy">{translate("Modrinth 모드팩을 고르면 팩이 정해 둔 코어·버전으로 서버를 만들고 모드와 설정까지 넣어요.")}</p>
      <form className="modpack-search" onSubmit={(e) => { e.preventDefault(); void search(query); }}>
        <input type="search" autoFocus value={query} onChange={(e) => setQuery(e.target.value)} placeholder={translate("검색어 입력 · 비워 두면 인기순으로 표시")} />
        <button type="button" className="ghost-button" onClick={onUpload} disabled={creating || !api.createFromModpack}>
          <Upload size={14} aria-hidden="true" /> {translate("모드팩 직접 업로드")}
        </button>
      </form>
      <div className="modpack-hits">
        {searching ? (
          [0, 1, 2, 3].map((i) => <div key={i} className="hit-card placeholder" />)
        ) : hits.length === 0 ? (
          <p className="muted">{searched ? translate("맞는 모드팩을 찾지 못했어요.") : translate("팩 이름을 치고 Enter를 눌러주세요. 비워 두면 인기순이에요.")}</p>
        ) : (
          hits.map((hit) => (
            <div key={hit.projectId} className="hit-card">
              {hit.iconUrl ? <img src={hit.iconUrl} alt="" width={40} height={40} /> : <Package size={28} aria-hidden="true" />}
              <div>
                <strong>{hit.title}</strong> {hit.author && <small>by {hit.author}</small>}
                <p>{hit.description}</p>
                <small className="muted">↓ {shortCount(hit.downloads ?? 0)} · ♥ {shortCount(hit.follows ?? 0)}</small>
              </div>
              <button type="button" className="primary-button" disabled={creating || !api.createFromModpack} onClick={() => onPick(hit)}>
                {translate("이 팩으로 생성")}
              </button>
            </div>
          ))
        )}
      </div>
      <p className="consent">
        {translate("만들면")}<strong>{translate(" Minecraft EULA")}</strong>{translate("에 동의하는 것으로 봅니다.")}
      </p>
    </div>
  );
}
