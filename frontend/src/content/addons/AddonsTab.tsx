// The add-ons tab: the installed mods or plugins with search, filters and
// picking, switching on and off, moving to the trash, adding files, and the
// files that wait for the next start.
import { FolderOpen, Import, Package, Power, PowerOff, RefreshCw, RotateCcw, Tag, Trash2 } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { AddonCard, AddonEntry, AddonReport, AddonRollbackEntry, AddonUpdate, AddonVersion, CatalogHit, InstallPlan, Waiting } from "../../bindings";
import { chooseFiles, errorText, listen, windowMode, windowShell } from "../../bridge";
import { msg, translate, translateBackendText } from "../../i18n/runtime";
import type { ServerRow } from "../../servers/state";
import { confirm } from "../../shell/dialogs";
import { busy, clearError, showError, showNotice } from "../../shell/notices";
import { uploadOrShowError } from "../../shell/uploads";
import { contentApi } from "../api";
import { ModpackButton, ModpackSheet } from "../../modpack/ModpackSheet";
import { downloadModpackIntoSheet } from "../../modpack/model";
import { useDesktopDrop } from "../../shell/desktopDrop";
import { LoadingLine } from "../../shell/Loading";
import { useDragPick } from "../dragPick";
import { CatalogPage, type CatalogContext } from "../catalog/Catalog";
import { useTabHistory } from "../../app/tabHistory";
import { DependencyDialog } from "../catalog/DependencyDialog";
import type { Progress } from "../catalog/model";
import { shortDateTime } from "../format";
import { acceptedAddonName, addedNotice, addonFilePicker, ADDON_KIND_WORDS, changeAddonVersion, coreAddonKind, refusalOfAddons, type AddonKind } from "./model";
import { UpdatesDialog, VersionPicker, type PickerTarget, type UpdateChoice, type UpdateRow } from "./VersionDialogs";

type Filter = "all" | "update" | "off" | "client" | AddonKind;
type SortBy = "name" | "name-desc" | "kind";
const collator = new Intl.Collator("ko");

function isClientOnly(row: AddonEntry, card?: AddonCard): boolean {
  return (card?.compatibility || row.compatibility) === "클라이언트 전용";
}

/** A catalog hit standing for an installed add-on's project, to open its page. */
function hitOfCard(card: AddonCard, row: AddonEntry): CatalogHit {
  return {
    source: "modrinth", projectId: card.projectId, title: card.title || row.name, description: "", projectType: row.kind,
    installable: true, pageUrl: `https://modrinth.com/project/${card.projectId}`, iconUrl: card.iconUrl, author: null,
    downloads: null, follows: null, updatedAt: null, loaders: [], versions: [],
  };
}

export function AddonsTab({ server }: { server: ServerRow }) {
  const id = server.id;
  const coreKind = coreAddonKind(server.core);
  const pumpkin = server.core.toLowerCase() === "pumpkin";
  const tabKind: AddonKind = coreKind ?? "plugin";
  const stopped = server.status === "stopped";
  const [rows, setRows] = useState<AddonEntry[]>([]);
  // until the first scan answers, the list says it is loading, not that none is installed
  const [answered, setAnswered] = useState(false);
  const [pending, setPending] = useState<Waiting[]>([]);
  const [search, setSearch] = useState("");
  const [filter, setFilter] = useState<Filter>("all");
  const [sort, setSort] = useState<SortBy>("name");
  const [picked, setPicked] = useState<string[]>([]);
  const [cards, setCards] = useState<Record<string, AddonCard>>({});
  const [updates, setUpdates] = useState<AddonUpdate[] | null>(null);
  const [checking, setChecking] = useState(false);
  const [report, setReport] = useState<AddonReport | null>(null);
  const [rollbacks, setRollbacks] = useState<AddonRollbackEntry[]>([]);
  const [catalogOpen, setCatalogOpen] = useState(false);
  const [projectHit, setProjectHit] = useState<CatalogHit | null>(null);
  const [fromTable, setFromTable] = useState(false);
  const [installing, setInstalling] = useState<Set<string>>(new Set());
  const [progress, setProgress] = useState<Map<string, Progress>>(new Map());
  const [depDialog, setDepDialog] = useState<{ hit: CatalogHit; plan: InstallPlan; busy: boolean } | null>(null);
  const [pickerTarget, setPickerTarget] = useState<PickerTarget | null>(null);
  const [updateRows, setUpdateRows] = useState<UpdateRow[] | null>(null);
  const [packSheet, setPackSheet] = useState(false);

  const loadCards = useCallback(async () => {
    try {
      const list = (await contentApi.enrichAddons?.(id)) ?? [];
      setCards(Object.fromEntries(list.map((c) => [c.fileName, c])));
    } catch {
      // the table stands on what the jars say
    }
  }, [id]);

  const checkUpdates = useCallback(async () => {
    if (!contentApi.checkAddonUpdates) return;
    setChecking(true);
    try {
      setUpdates(await contentApi.checkAddonUpdates(id));
    } catch {
      setUpdates(null);
    }
    setChecking(false);
  }, [id]);

  const loadPending = useCallback(async () => {
    try {
      setPending((await contentApi.listPendingAddons?.(id)) ?? []);
    } catch {
      setPending([]);
    }
  }, [id]);

  const scan = useCallback(async () => {
    try {
      setRows((await contentApi.scanAddons!(id)) ?? []);
    } catch (error) {
      showError(errorText(error));
    }
    setAnswered(true);
  }, [id]);

  const refresh = useCallback(async () => {
    await scan();
    await loadCards();
    await loadPending();
  }, [scan, loadPending, loadCards]);

  /** Opening the tab: everything afresh, the slow lookups without waiting. */
  const reopen = useCallback(async () => {
    setUpdates(null);
    await scan();
    void checkUpdates();
    void loadPending();
    contentApi.inspectAddons?.(id).then(setReport, () => setReport(null));
    contentApi.listAddonRollbacks?.(id).then(setRollbacks, () => setRollbacks([]));
    void loadCards();
  }, [id, scan, checkUpdates, loadPending, loadCards]);

  // the history reopens or closes the catalog and its project page
  const atMove = useTabHistory("addons", id, { catalog: catalogOpen, project: catalogOpen ? projectHit?.projectId ?? null : null, hit: projectHit },
    async (detail) => {
      setCatalogOpen(Boolean(detail.catalog));
      setProjectHit(detail.catalog && detail.project ? (detail.hit as CatalogHit) : null);
      setFromTable(false);
    });

  useEffect(() => {
    setSearch("");
    setFilter("all");
    setPicked([]);
    if (!atMove) {
      setCatalogOpen(false);
      setProjectHit(null);
    }
    void reopen();
  }, [reopen]);

  useEffect(() => {
    let stop: (() => void) | null = null;
    let gone = false;
    void listen("addon-download", (payload) => {
      const p = payload as { serverId: string; projectId: string; file: string; received: number; total: number };
      if (p.serverId !== id) return;
      setProgress((old) => new Map(old).set(p.projectId, { file: p.file, received: p.received, total: p.total }));
    }).then((unsubscribe) => (gone ? unsubscribe() : (stop = unsubscribe)), () => {});
    return () => {
      gone = true;
      stop?.();
    };
  }, [id]);

  const titleOf = (row: AddonEntry) => cards[row.fileName]?.title || row.name;
  const updateOf = useMemo(() => new Map((updates ?? []).map((u) => [u.fileName, u])), [updates]);
  const installedProjects = useMemo(() => new Set(Object.values(cards).map((c) => c.projectId).filter(Boolean)), [cards]);

  const ofKind = rows.filter((r) => r.kind === tabKind);
  const counts = {
    all: ofKind.length,
    mod: rows.filter((r) => r.kind === "mod").length,
    plugin: rows.filter((r) => r.kind === "plugin").length,
    update: (updates ?? []).length,
    off: rows.filter((r) => !r.enabled).length,
    client: rows.filter((r) => isClientOnly(r, cards[r.fileName])).length,
  };
  const shown = useMemo(() => {
    const needle = search.trim().toLowerCase();
    const title = (r: AddonEntry) => cards[r.fileName]?.title || r.name;
    const kept = ofKind.filter((r) => {
      if (needle && !title(r).toLowerCase().includes(needle) && !r.fileName.toLowerCase().includes(needle)) return false;
      if (filter === "update") return updateOf.has(r.fileName);
      if (filter === "off") return !r.enabled;
      if (filter === "client") return isClientOnly(r, cards[r.fileName]);
      if (filter === "mod" || filter === "plugin") return r.kind === filter;
      return true;
    });
    return kept.sort((a, b) =>
      sort === "kind" ? collator.compare(a.kind, b.kind) || collator.compare(title(a), title(b))
        : (sort === "name-desc" ? -1 : 1) * collator.compare(title(a), title(b)));
  }, [ofKind, search, filter, sort, cards, updateOf]);

  const mark = (projectId: string, on: boolean) => {
    setInstalling((old) => {
      const next = new Set(old);
      if (on) next.add(projectId);
      else next.delete(projectId);
      return next;
    });
    if (!on) setProgress((old) => {
      const next = new Map(old);
      next.delete(projectId);
      return next;
    });
  };

  const replaceWith = async (fileName: string, kind: string, projectId: string, versionId: string) => {
    await changeAddonVersion(fileName, {
      listFiles: async () => (await contentApi.scanAddons!(id)).map((r) => r.fileName),
      install: () => contentApi.installModrinth!(id, projectId, kind, versionId),
      remove: (name) => contentApi.deleteAddon!(id, name, kind),
    });
  };

  const installedFileOf = (projectId: string) => {
    const file = Object.values(cards).find((c) => c.projectId === projectId);
    const row = file && rows.find((r) => r.fileName === file.fileName);
    return row ? { fileName: row.fileName, version: row.version } : null;
  };

  const installVersion = async (hit: CatalogHit, version: AddonVersion) => {
    const kind = hit.projectType === "mod" ? "mod" : "plugin";
    const old = installedFileOf(hit.projectId);
    const oldRow = old && rows.find((r) => r.fileName === old.fileName);
    mark(hit.projectId, true);
    await busy(async () => {
      if (old && oldRow) await replaceWith(old.fileName, oldRow.kind, hit.projectId, version.id);
      else await contentApi.installModrinth!(id, hit.projectId, kind, version.id);
    }, old ? translate("{0}을(를) {1}(으)로 변경했어요.", [hit.title, version.name]) : translate("{0} {1}을(를) 설치했어요.", [hit.title, version.name]));
    await refresh();
    mark(hit.projectId, false);
  };

  const runInstall = async (hit: CatalogHit, chosen: string[]) => {
    mark(hit.projectId, true);
    setDepDialog((d) => (d ? { ...d, busy: true } : d));
    const installedIds = [...installedProjects];
    const tail = stopped ? "" : ` ${translate("다음에 시작할 때 적용돼요.")}`;
    const text = chosen.length
      ? translate("{0}과(와) 함께 필요한 {1}개를 설치했어요.", [hit.title, chosen.length]) + tail
      : translate("{0}을(를) 설치했어요.", [hit.title]) + tail;
    const ok = await busy(() => contentApi.installAddonWithDependencies!(id, hit.projectId, chosen, installedIds), text);
    setDepDialog(null);
    if (ok) await refresh();
    mark(hit.projectId, false);
  };

  const install = async (hit: CatalogHit) => {
    clearError();
    let plan: InstallPlan;
    try {
      plan = await contentApi.planAddonInstall!(id, hit.projectId, [...installedProjects]);
    } catch (error) {
      return showError(errorText(error));
    }
    if (!plan.dependencies.some((d) => !d.alreadyInstalled)) return runInstall(hit, []);
    setDepDialog({ hit, plan, busy: false });
  };

  const catalogContext: CatalogContext = {
    server,
    installed: installedProjects,
    installing,
    progress,
    install: (hit) => void install(hit),
    installVersion: (hit, version) => void installVersion(hit, version),
    installedFile: installedFileOf,
    takeModpack: (projectId) => {
      setCatalogOpen(false);
      setPackSheet(true);
      void downloadModpackIntoSheet(projectId);
    },
  };

  const openPicker = (row: AddonEntry) => {
    const card = cards[row.fileName];
    if (!card?.projectId) return showError(translate("{0}은(는) Modrinth에서 찾지 못한 파일이라 버전을 변경할 수 없어요. 직접 받아 넣어주세요.", [row.name]));
    setPickerTarget({ serverId: id, row, projectId: card.projectId, title: card.title || row.name, iconUrl: card.iconUrl });
  };

  const changeTo = async (target: PickerTarget, version: AddonVersion) => {
    await busy(() => replaceWith(target.row.fileName, target.row.kind, target.projectId, version.id),
      translate("{0}을(를) {1}(으)로 변경했어요.", [target.title, version.name]));
    await refresh();
  };

  const sshServer = Boolean(server.remoteHost);
  const openUpdates = () => {
    setUpdateRows((updates ?? []).map((u) => {
      const row = rows.find((r) => r.fileName === u.fileName);
      const card = cards[u.fileName];
      return { update: u, title: card?.title || u.displayName || row?.name || u.fileName, iconUrl: card?.iconUrl ?? null, projectId: card?.projectId ?? "", kind: row?.kind === "plugin" ? "plugin" : "mod" };
    }));
  };
  const applyUpdates = async (choices: UpdateChoice[]): Promise<boolean> => {
    if (!stopped && choices.some((c) => c.versionId)) {
      showError(translate("가장 새 버전이 아닌 것을 고르면 서버를 정지한 뒤에 바꿀 수 있어요."));
      return false;
    }
    const latest = choices.filter((c) => !c.versionId).map((c) => c.row.update.fileName);
    if (latest.length) {
      let queued = 0;
      const ok = await busy(async () => {
        queued = (await contentApi.applyAddonUpdates!(id, latest)).queued;
      });
      if (ok) {
        showNotice(queued ? translate("{0}개를 받아 뒀어요. 서버를 다시 시작하면 적용돼요.", [queued]) : translate("업데이트를 적용하고 이전 파일을 보관했어요."));
        await refresh();
      }
    }
    for (const c of choices.filter((x) => x.versionId)) {
      const row = rows.find((r) => r.fileName === c.row.update.fileName);
      if (!c.row.projectId || !row) continue;
      await busy(() => replaceWith(row.fileName, row.kind, c.row.projectId, c.versionId), translate("{0}을(를) {1}(으)로 변경했어요.", [c.row.title, c.versionName]));
    }
    await refresh();
    return true;
  };

  const restore = async (entry: AddonRollbackEntry) => {
    if (!(await confirm(translate("{0}(으)로 복원할까요?", [entry.fileName]),
      translate("보관해 둔 이전 파일을 원래 폴더로 복원해요. 지금 들어 있는 새 버전 파일은 그대로 남으므로, 겹치면 하나를 꺼 두세요."), translate("복원")))) return;
    if (await busy(() => contentApi.rollbackAddonUpdate!(id, entry.storedName), translate("이전 버전으로 복원했어요!"))) await refresh();
  };

  // the desktop's file manager opens the add-on's folder (a Linux file manager
  // is handed a folder, not a file to point at)
  const revealAddon = async (row: AddonEntry) => {
    try {
      await contentApi.openServerFolder!(id, row.kind === "plugin" ? "plugins" : "mods");
    } catch (error) {
      showError(errorText(error));
    }
  };

  const openCatalog = () => {
    setProjectHit(null);
    setFromTable(false);
    setCatalogOpen(true);
  };
  const openFromRow = (event: React.MouseEvent, row: AddonEntry) => {
    if (dragPick.swallowed()) return;
    const card = cards[row.fileName];
    if (!card?.projectId || !contentApi.modrinthProjectDetail) return;
    if ((event.target as Element).closest("button, a, input, label, .addon-version")) return;
    setFromTable(true);
    setProjectHit(hitOfCard(card, row));
    setCatalogOpen(true);
  };

  const toggle = async (row: AddonEntry) => {
    let next = row.fileName;
    const ok = await busy(async () => (next = await contentApi.toggleAddon!(id, row.fileName, row.kind)),
      row.enabled ? translate("{0}을(를) 껐어요.", [titleOf(row)]) : translate("{0}을(를) 켰어요.", [titleOf(row)]));
    if (!ok) return;
    setRows((old) => old.map((r) => (r.fileName === row.fileName ? { ...r, fileName: next, enabled: !r.enabled } : r)));
    // the metadata follows the file to its new name
    setCards((old) => {
      const card = old[row.fileName];
      if (!card) return old;
      const rest = { ...old };
      delete rest[row.fileName];
      return { ...rest, [next]: { ...card, fileName: next } };
    });
  };

  const togglePicked = async (on: boolean) => {
    const targets = rows.filter((r) => picked.includes(r.fileName) && r.enabled !== on);
    if (!targets.length) return;
    const ok = await busy(async () => {
      for (const r of targets) await contentApi.toggleAddon!(id, r.fileName, r.kind);
    }, translate("{0}개를 {1}.", [targets.length, on ? translate("켰어요") : translate("껐어요")]));
    if (ok) {
      setPicked([]);
      await refresh();
    }
  };

  const DELETE_BODY = msg("바로 지우지 않고 앱 보관 폴더로 옮겨요. 서버 폴더에는 아무것도 남지 않고, 필요하면 되찾을 수 있어요.");
  const removeOne = async (row: AddonEntry) => {
    if (!(await confirm(translate("{0}을(를) 삭제할까요?", [row.name]), translate(DELETE_BODY), translate("삭제"), true))) return;
    if (await busy(() => contentApi.deleteAddon!(id, row.fileName, row.kind), translate("{0}을(를) 삭제했어요.", [row.name]))) await refresh();
  };
  const removePicked = async () => {
    const targets = rows.filter((r) => picked.includes(r.fileName));
    if (!targets.length) return;
    if (!(await confirm(translate("{0}개를 삭제할까요?", [targets.length]), translate(DELETE_BODY), translate("삭제"), true))) return;
    const ok = await busy(async () => {
      for (const r of targets) await contentApi.deleteAddon!(id, r.fileName, r.kind);
    }, translate("{0}개를 휴지통으로 이동했어요.", [targets.length]));
    if (ok) {
      setPicked([]);
      await refresh();
    }
  };

  /** Paths of this computer, from the open dialog or dropped on the window. */
  const addPaths = async (paths: string[]) => {
    if (!paths.length || !contentApi.addAddonFiles) return;
    const accepted = paths.filter((p) => acceptedAddonName(p, pumpkin));
    if (!accepted.length) return showError(refusalOfAddons(pumpkin));
    let notice = "";
    if (await busy(async () => (notice = addedNotice(await contentApi.addAddonFiles!(id, accepted))))) showNotice(notice);
    await refresh();
  };
  const dropOver = useDesktopDrop(!catalogOpen && Boolean(contentApi.addAddonFiles), (paths) => void addPaths(paths));

  const addFiles = async () => {
    const shell = windowShell();
    if (windowMode && shell?.dialog && contentApi.addAddonFiles) {
      const chosen = await shell.dialog.open({
        title: translate("직접 추가"),
        multiple: true,
        filters: [addonFilePicker(pumpkin).dialog],
      });
      await addPaths((Array.isArray(chosen) ? chosen : chosen ? [chosen] : []).map(String));
      return;
    }
    if (!contentApi.addAddonUpload) return;
    const files = await chooseFiles(addonFilePicker(pumpkin).accept, true);
    if (!files.length) return;
    // the picker's filter can be switched off by the user: the page checks again
    const accepted = files.filter((f) => acceptedAddonName(f.name, pumpkin));
    if (!accepted.length) return showError(refusalOfAddons(pumpkin));
    // each jar streamed on its own first: a few large ones would not fit in one command
    const uploads = await uploadOrShowError(accepted);
    if (!uploads) return;
    let notice = "";
    const ok = await busy(async () => {
      notice = addedNotice(await contentApi.addAddonUpload!(id, accepted.map((f, i) => ({ name: f.name, data: "", upload: uploads[i] }))));
    });
    if (ok) showNotice(notice);
    // an upload may replace an installed add-on: its update mark and the kept old file come from a full reload
    await reopen();
  };

  const cancelPending = async (entry: Waiting) => {
    if (await busy(() => contentApi.cancelPendingAddon!(id, entry.id), translate("{0}을(를) 대기에서 뺐어요.", [entry.displayName]))) await loadPending();
  };

  const pickedSet = useMemo(() => new Set(picked), [picked]);
  const shownFiles = useMemo(() => shown.map((r) => r.fileName), [shown]);
  const dragPick = useDragPick(shownFiles, pickedSet, (next) => setPicked([...next]), { near: 28, step: 14 });
  const tableRef = useRef<HTMLDivElement>(null);

  const kindWord = (kind: string) => translate(kind === "mod" ? ADDON_KIND_WORDS.mod : ADDON_KIND_WORDS.plugin);
  const allShownPicked = shown.length > 0 && shown.every((r) => picked.includes(r.fileName));
  const chips: { id: Filter; label: string; count: number }[] = [
    { id: "all" as Filter, label: translate("모두"), count: counts.all },
    ...(counts.mod > 0 && counts.plugin > 0 ? [{ id: "plugin" as const, label: translate("플러그인"), count: counts.plugin }, { id: "mod" as const, label: translate("모드"), count: counts.mod }] : []),
    { id: "update" as Filter, label: translate("업데이트"), count: counts.update },
    { id: "off" as Filter, label: translate("꺼짐"), count: counts.off },
    { id: "client" as Filter, label: translate("클라이언트 전용"), count: counts.client },
  ].filter((c) => c.id === "all" || c.count > 0);

  const catalogReady = Boolean(contentApi.searchAddonCatalog && contentApi.planAddonInstall && contentApi.installAddonWithDependencies);
  const addLabel = tabKind === "mod" ? translate("모드 추가") : translate("플러그인 추가");
  const dialogs = (
    <>
      {depDialog && (
        <DependencyDialog hit={depDialog.hit} plan={depDialog.plan} busy={depDialog.busy}
          onCancel={() => setDepDialog(null)} onInstall={(chosen) => void runInstall(depDialog.hit, chosen)} />
      )}
      {pickerTarget && <VersionPicker target={pickerTarget} serverVersion={server.version} onClose={() => setPickerTarget(null)} onChange={(v) => changeTo(pickerTarget, v)} />}
      {packSheet && <ModpackSheet server={server} onClose={() => setPackSheet(false)} onImported={() => void refresh()} />}
      {updateRows && <UpdatesDialog serverId={id} rows={updateRows} onClose={() => setUpdateRows(null)} onApply={applyUpdates} />}
    </>
  );

  if (catalogOpen) {
    return (
      <div className="content-tab addons-tab catalog-open">
        <CatalogPage context={catalogContext} project={projectHit} onProject={setProjectHit} onClose={() => setCatalogOpen(false)}
          onProjectClosed={() => {
            setProjectHit(null);
            if (fromTable) setCatalogOpen(false);
            setFromTable(false);
          }} />
        {dialogs}
      </div>
    );
  }

  return (
    <div className="content-tab addons-tab">
      {report && report.conflicts.length > 0 && (
        <div className="conflict-box" role="alert">
          <strong>{translate("겹치는 항목")} {report.conflicts.length}{translate("개")}</strong>
          {report.conflicts.map((c, i) => <p key={i}><strong>{translateBackendText(c.message)}</strong> {c.files.join(", ")}</p>)}
        </div>
      )}
      <div className="content-head">
        {!coreKind && ofKind.length === 0 ? (
          <p className="muted">{pumpkin ? translate("자기만의 플러그인 체계를 써요. 파일을 직접 넣어주세요.") : translate("이 서버 코어는 자동 설치를 지원하지 않아요. 파일을 직접 넣어주세요.")}</p>
        ) : ofKind.length > 0 ? (
          <input className="addon-search" value={search} placeholder={translate("{0}개에서 찾기…", [ofKind.length])} aria-label={translate("{0}개에서 찾기…", [ofKind.length])} onChange={(e) => setSearch(e.target.value)} />
        ) : <span />}
        {(contentApi.addAddonUpload || contentApi.addAddonFiles) && (
          <button type="button" className="btn" disabled={!stopped} data-tip={stopped ? (windowMode ? translate("창에 끌어다 놓아도 돼요.") : undefined) : translate("서버를 먼저 정지해주세요.")} onClick={() => void addFiles()}>
            {translate("직접 추가")}
          </button>
        )}
        <ModpackButton server={server} onImported={() => void refresh()} />
        {!pumpkin && catalogReady && <button type="button" className="btn primary" onClick={openCatalog}>{addLabel}</button>}
      </div>
      {ofKind.length > 0 && (
        <div className="addon-filters">
          <select value={sort} aria-label={translate("정렬")} onChange={(e) => setSort(e.target.value as SortBy)}>
            <option value="name">A → Z</option>
            <option value="name-desc">Z → A</option>
            <option value="kind">{translate("종류 순")}</option>
          </select>
          <div className="segmented">
            {chips.map((c) => (
              <button key={c.id} type="button" className={filter === c.id ? "active" : ""} onClick={() => setFilter(c.id)}>
                {c.label} {answered && <em className="count">{c.count}</em>}
              </button>
            ))}
          </div>
          {(updates ?? []).length > 0 && contentApi.applyAddonUpdates && (
            <button type="button" className="btn small primary update-all" disabled={sshServer && !stopped}
              data-tip={sshServer && !stopped ? translate("SSH 서버는 정지한 뒤에 업데이트할 수 있어요.") : !stopped ? translate("지금 받아 두었다가 서버를 다시 시작할 때 넣어요.") : undefined}
              onClick={openUpdates}>
              {stopped || sshServer ? translate("모두 업데이트") : translate("받아서 대기")} <em className="count">{updates!.length}</em>
            </button>
          )}
          <button type="button" className="btn small" disabled={checking} aria-busy={checking} onClick={() => void reopen()}>
            <RefreshCw size={14} /> {checking ? translate("확인 중…") : translate("새로고침")}
          </button>
        </div>
      )}
      {pending.length > 0 && (
        <div className="pending-list">
          <strong>{translate("재시작하면 적용돼요")}</strong> <span className="muted">{translate("{0}개를 받아 뒀어요", [pending.length])}</span>
          {pending.map((p) => (
            <div key={p.id} className="content-row pending-row">
              <div className="row-main">
                <strong>{p.displayName}</strong>
                <small className="muted">
                  {p.replaces ? `${p.fromVersion || translate("지금 버전")} → ${p.toVersion || translate("새 버전")}` : translate("새로 넣어요")} · {p.source}
                </small>
              </div>
              {contentApi.cancelPendingAddon && <button type="button" className="btn small" onClick={() => void cancelPending(p)}>{translate("빼기")}</button>}
            </div>
          ))}
        </div>
      )}
      {picked.length > 0 && (
        <div className="pick-bar" role="toolbar" aria-label={translate("선택한 항목")}>
          <span>{translate("{0}개 선택", [picked.length])}</span>
          <button type="button" className="icon-button" aria-label={translate("켜기")} data-tip={translate("켜기")} onClick={() => void togglePicked(true)}><Power size={15} /></button>
          <button type="button" className="icon-button" aria-label={translate("끄기")} data-tip={translate("끄기")} onClick={() => void togglePicked(false)}><PowerOff size={15} /></button>
          <button type="button" className="icon-button danger" aria-label={translate("삭제")} data-tip={translate("삭제")} onClick={() => void removePicked()}><Trash2 size={15} /></button>
          <button type="button" className="btn small" onClick={() => setPicked([])}>{translate("선택 해제")}</button>
        </div>
      )}
      {!answered ? (
        <LoadingLine className="content-empty" />
      ) : ofKind.length === 0 ? (
        <div className="content-empty">
          <Package size={28} />
          <strong>{tabKind === "mod" ? translate("설치된 모드가 없어요") : translate("설치된 플러그인이 없어요")}</strong>
          <small>{windowMode ? translate("찾아보기에서 설치하거나, 파일을 이 창에 끌어다 놓아도 돼요.") : translate("찾아보기에서 설치하거나 직접 추가로 파일을 올려주세요.")}</small>
          {coreKind === tabKind && catalogReady && (
            <button type="button" className="btn primary" onClick={openCatalog}>{tabKind === "mod" ? translate("모드 찾아보기") : translate("플러그인 찾아보기")}</button>
          )}
        </div>
      ) : shown.length === 0 ? (
        <p className="content-empty">{translate("걸러 놓은 조건에 맞는 것이 없어요.")}</p>
      ) : (
        <div className="content-list addon-table" ref={tableRef} onPointerMove={(e) => dragPick.move(tableRef.current, e)}>
          <div className="addon-head">
            <input type="checkbox" checked={allShownPicked} aria-label={translate("보이는 것 모두 선택")}
              onChange={(e) => setPicked(e.target.checked ? [...new Set([...picked, ...shown.map((r) => r.fileName)])] : [])} />
            <span>{translate("프로젝트")}</span><span>{translate("버전")}</span><span>{translate("addons.column.actions")}</span>
          </div>
          {shown.map((row, index) => {
            const card = cards[row.fileName];
            const client = isClientOnly(row, card);
            const isPicked = picked.includes(row.fileName);
            const update = updateOf.get(row.fileName);
            const compatibility = card?.compatibility || row.compatibility;
            const plainName = row.fileName.replace(/\.disabled$/, "");
            return (
              <div key={row.fileName} className={`content-row addon-row${row.enabled ? "" : " off"}${client ? " client-only" : ""}${isPicked ? " picked" : ""}${card?.projectId ? " opens" : ""}`}
                data-file={row.fileName} onClick={(e) => openFromRow(e, row)} onPointerEnter={() => dragPick.enter(index)}
                onPointerDown={(e) => !(e.target as Element).closest("button, a, [role=switch], .addon-version") && dragPick.down(index, e)}>
                <input type="checkbox" checked={isPicked} aria-label={translate("{0} 선택", [row.name])}
                  onClick={(e) => { if (dragPick.swallowed()) { e.preventDefault(); e.stopPropagation(); } }}
                  onChange={() => setPicked((old) => (old.includes(row.fileName) ? old.filter((f) => f !== row.fileName) : [...old, row.fileName]))} />
                <span className="row-mark">{row.icon || card?.iconUrl ? <img src={row.icon || card!.iconUrl!} alt="" width={28} height={28} /> : <Package size={16} />}</span>
                <div className="row-main">
                  <strong>{titleOf(row)}</strong>
                  <small className={client || card?.warn ? "warn-text" : "muted"}>
                    {kindWord(row.kind)}{compatibility ? ` · ${translateBackendText(compatibility)}` : ""}
                  </small>
                </div>
                <div className="addon-version" data-tip={card?.projectId ? translate("버전 변경") : plainName} onClick={() => card?.projectId && openPicker(row)}>
                  <span className="mono">{row.version || "—"}</span>
                  {update && <button type="button" className="new-version" onClick={(e) => { e.stopPropagation(); openPicker(row); }}>{translate("새 버전")} {update.newVersion}</button>}
                  <small className="muted">{plainName}</small>
                </div>
                {contentApi.listAddonVersions && (
                  <button type="button" className="icon-button" aria-label={translate("버전 변경")} data-tip={translate("버전 변경")} onClick={() => openPicker(row)}><Tag size={15} /></button>
                )}
                {windowMode && contentApi.openServerFolder && (
                  <button type="button" className="icon-button" aria-label={translate("폴더에서 보기")} data-tip={translate("폴더에서 보기")}
                    onClick={() => void revealAddon(row)}><FolderOpen size={15} /></button>
                )}
                {contentApi.deleteAddon && (
                  <button type="button" className="icon-button danger" aria-label={translate("삭제")} data-tip={translate("삭제")} onClick={() => void removeOne(row)}><Trash2 size={15} /></button>
                )}
                {contentApi.toggleAddon && (
                  <button type="button" role="switch" aria-checked={row.enabled} className={`switch${row.enabled ? " on" : ""}`}
                    aria-label={row.enabled ? translate("끄기") : translate("켜기")} data-tip={row.enabled ? translate("끄기") : translate("켜기")} onClick={() => void toggle(row)}>
                    <span />
                  </button>
                )}
              </div>
            );
          })}
        </div>
      )}
      {report?.offline && <p className="muted offline-note">{translate("인터넷에 연결하지 못해 jar 안의 정보만 보여요. 업데이트 확인은 연결되면 할 수 있어요.")}</p>}
      {rollbacks.length > 0 && (
        <div className="rollback-list">
          <strong>{translate("보관된 이전 파일")}</strong>
          {rollbacks.slice(0, 6).map((r) => (
            <button key={r.storedName} type="button" className="content-row rollback-row" onClick={() => void restore(r)}>
              <RotateCcw size={14} /> <span className="row-main">{r.fileName}</span> <small className="muted">{shortDateTime(r.createdAt)}</small> <span>{translate("복원")}</span>
            </button>
          ))}
        </div>
      )}
      {dropOver && (
        <div className="drop-veil addon-drop-veil">
          <Import size={28} aria-hidden="true" />
          <strong>{stopped ? translate("여기에 놓으면 설치해요") : translate("여기에 놓으면 받아 뒀다가 재시작할 때 넣어요")}</strong>
          <span className="muted">{translate(".jar 파일만 받아요 · 이미 깔린 것과 같은 플러그인이면 새 버전으로 바꿔요")}</span>
        </div>
      )}
      {dialogs}
    </div>
  );
}
