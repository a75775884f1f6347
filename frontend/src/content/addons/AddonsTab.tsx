// The add-ons tab: the installed mods or plugins with search, filters and
// picking, switching on and off, moving to the trash, adding files, and the
// files that wait for the next start.
import { Package, Power, PowerOff, RefreshCw, Trash2 } from "lucide-react";
import { useCallback, useEffect, useMemo, useState } from "react";
import type { AddonEntry, Waiting } from "../../bindings";
import { chooseFiles, errorText, readAsBase64, windowMode, windowShell } from "../../bridge";
import { msg, translate, translateBackendText } from "../../i18n/runtime";
import type { ServerRow } from "../../servers/state";
import { confirm } from "../../shell/dialogs";
import { busy, showError, showNotice } from "../../shell/notices";
import { contentApi } from "../api";
import { ModpackButton } from "../../modpack/ModpackSheet";
import { acceptedAddonName, addedNotice, ADDON_KIND_WORDS, coreAddonKind, refusalOfAddons, type AddonKind } from "./model";

type Filter = "all" | "off" | "client" | AddonKind;
type SortBy = "name" | "name-desc" | "kind";
const collator = new Intl.Collator("ko");

function isClientOnly(row: AddonEntry): boolean {
  return row.compatibility === "클라이언트 전용";
}

export function AddonsTab({ server }: { server: ServerRow }) {
  const id = server.id;
  const coreKind = coreAddonKind(server.core);
  const pumpkin = server.core.toLowerCase() === "pumpkin";
  const tabKind: AddonKind = coreKind ?? "plugin";
  const stopped = server.status === "stopped";
  const [rows, setRows] = useState<AddonEntry[]>([]);
  const [pending, setPending] = useState<Waiting[]>([]);
  const [search, setSearch] = useState("");
  const [filter, setFilter] = useState<Filter>("all");
  const [sort, setSort] = useState<SortBy>("name");
  const [picked, setPicked] = useState<string[]>([]);

  const loadPending = useCallback(async () => {
    try {
      setPending((await contentApi.listPendingAddons?.(id)) ?? []);
    } catch {
      setPending([]);
    }
  }, [id]);

  const refresh = useCallback(async () => {
    try {
      setRows((await contentApi.scanAddons!(id)) ?? []);
    } catch (error) {
      showError(errorText(error));
    }
    await loadPending();
  }, [id, loadPending]);

  useEffect(() => {
    setSearch("");
    setFilter("all");
    setPicked([]);
    void refresh();
  }, [refresh]);

  const ofKind = rows.filter((r) => r.kind === tabKind);
  const counts = {
    all: ofKind.length,
    mod: rows.filter((r) => r.kind === "mod").length,
    plugin: rows.filter((r) => r.kind === "plugin").length,
    off: rows.filter((r) => !r.enabled).length,
    client: rows.filter(isClientOnly).length,
  };
  const shown = useMemo(() => {
    const needle = search.trim().toLowerCase();
    const kept = ofKind.filter((r) => {
      if (needle && !r.name.toLowerCase().includes(needle) && !r.fileName.toLowerCase().includes(needle)) return false;
      if (filter === "off") return !r.enabled;
      if (filter === "client") return isClientOnly(r);
      if (filter === "mod" || filter === "plugin") return r.kind === filter;
      return true;
    });
    return kept.sort((a, b) =>
      sort === "kind" ? collator.compare(a.kind, b.kind) || collator.compare(a.name, b.name)
        : (sort === "name-desc" ? -1 : 1) * collator.compare(a.name, b.name));
  }, [ofKind, search, filter, sort]);

  const toggle = async (row: AddonEntry) => {
    let next = row.fileName;
    const ok = await busy(async () => (next = await contentApi.toggleAddon!(id, row.fileName, row.kind)),
      row.enabled ? translate("{0}을(를) 껐어요.", [row.name]) : translate("{0}을(를) 켰어요.", [row.name]));
    if (ok) setRows((old) => old.map((r) => (r.fileName === row.fileName ? { ...r, fileName: next, enabled: !r.enabled } : r)));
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

  const addFiles = async () => {
    const shell = windowShell();
    if (windowMode && shell?.dialog && contentApi.addAddonFiles) {
      const chosen = await shell.dialog.open({
        title: translate("직접 추가"),
        multiple: true,
        filters: [pumpkin ? { name: translate("Pumpkin 플러그인"), extensions: ["wasm", "so"] } : { name: translate("모드·플러그인"), extensions: ["jar"] }],
      });
      const paths = (Array.isArray(chosen) ? chosen : chosen ? [chosen] : []).map(String);
      if (!paths.length) return;
      const accepted = paths.filter((p) => acceptedAddonName(p, pumpkin));
      if (!accepted.length) return showError(refusalOfAddons(pumpkin));
      let notice = "";
      if (await busy(async () => (notice = addedNotice(await contentApi.addAddonFiles!(id, accepted))))) showNotice(notice);
      await refresh();
      return;
    }
    if (!contentApi.addAddonUpload) return;
    const files = await chooseFiles(pumpkin ? ".wasm,.so" : ".jar", true);
    if (!files.length) return;
    // the picker's filter can be switched off by the user: the page checks again
    const accepted = files.filter((f) => acceptedAddonName(f.name, pumpkin));
    if (!accepted.length) return showError(refusalOfAddons(pumpkin));
    let notice = "";
    const ok = await busy(async () => {
      const uploads = [];
      for (const f of accepted) uploads.push({ name: f.name, data: await readAsBase64(f) });
      notice = addedNotice(await contentApi.addAddonUpload!(id, uploads));
    });
    if (ok) showNotice(notice);
    await refresh();
  };

  const cancelPending = async (entry: Waiting) => {
    if (await busy(() => contentApi.cancelPendingAddon!(id, entry.id), translate("{0}을(를) 대기에서 뺐어요.", [entry.displayName]))) await loadPending();
  };

  const kindWord = (kind: string) => translate(kind === "mod" ? ADDON_KIND_WORDS.mod : ADDON_KIND_WORDS.plugin);
  const allShownPicked = shown.length > 0 && shown.every((r) => picked.includes(r.fileName));
  const chips: { id: Filter; label: string; count: number }[] = [
    { id: "all" as Filter, label: translate("모두"), count: counts.all },
    ...(counts.mod > 0 && counts.plugin > 0 ? [{ id: "plugin" as const, label: translate("플러그인"), count: counts.plugin }, { id: "mod" as const, label: translate("모드"), count: counts.mod }] : []),
    { id: "off" as Filter, label: translate("꺼짐"), count: counts.off },
    { id: "client" as Filter, label: translate("클라이언트 전용"), count: counts.client },
  ].filter((c) => c.id === "all" || c.count > 0);

  return (
    <div className="content-tab addons-tab">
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
                {c.label} <em className="count">{c.count}</em>
              </button>
            ))}
          </div>
          <button type="button" className="icon-button" aria-label={translate("새로고침")} data-tip={translate("새로고침")} onClick={() => void refresh()}><RefreshCw size={14} /></button>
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
      {ofKind.length === 0 ? (
        <div className="content-empty">
          <Package size={28} />
          <strong>{tabKind === "mod" ? translate("설치된 모드가 없어요") : translate("설치된 플러그인이 없어요")}</strong>
          <small>{windowMode ? translate("찾아보기에서 설치하거나, 파일을 이 창에 끌어다 놓아도 돼요.") : translate("찾아보기에서 설치하거나 직접 추가로 파일을 올려주세요.")}</small>
        </div>
      ) : shown.length === 0 ? (
        <p className="content-empty">{translate("걸러 놓은 조건에 맞는 것이 없어요.")}</p>
      ) : (
        <div className="content-list addon-table">
          <div className="addon-head">
            <input type="checkbox" checked={allShownPicked} aria-label={translate("보이는 것 모두 선택")}
              onChange={(e) => setPicked(e.target.checked ? [...new Set([...picked, ...shown.map((r) => r.fileName)])] : [])} />
            <span>{translate("프로젝트")}</span><span>{translate("버전")}</span><span>{translate("작업")}</span>
          </div>
          {shown.map((row) => {
            const client = isClientOnly(row);
            const isPicked = picked.includes(row.fileName);
            return (
              <div key={row.fileName} className={`content-row addon-row${row.enabled ? "" : " off"}${client ? " client-only" : ""}${isPicked ? " picked" : ""}`} data-file={row.fileName}>
                <input type="checkbox" checked={isPicked} aria-label={translate("{0} 선택", [row.name])}
                  onChange={() => setPicked((old) => (old.includes(row.fileName) ? old.filter((f) => f !== row.fileName) : [...old, row.fileName]))} />
                <span className="row-mark">{row.icon ? <img src={row.icon} alt="" width={28} height={28} /> : <Package size={16} />}</span>
                <div className="row-main">
                  <strong>{row.name}</strong>
                  <small className={client ? "warn-text" : "muted"}>
                    {kindWord(row.kind)}{row.compatibility ? ` · ${translateBackendText(row.compatibility)}` : ""}
                  </small>
                </div>
                <div className="addon-version" data-tip={row.fileName.replace(/\.disabled$/, "")}>
                  <span className="mono">{row.version || "—"}</span>
                  <small className="muted">{row.fileName.replace(/\.disabled$/, "")}</small>
                </div>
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
    </div>
  );
}
