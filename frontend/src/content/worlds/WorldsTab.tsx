// The worlds tab: the world folders with their dimensions, a world's
// level.dat settings, the world map, and coordinate bookmarks.
import { Folder, Map as MapIcon, RefreshCw, Trash2 } from "lucide-react";
import { lazy, Suspense, useCallback, useEffect, useState } from "react";
import type { AddonStatus, Bookmark, WorldEntry, WorldSettings } from "../../bindings";
import { errorText } from "../../bridge";
import { translate } from "../../i18n/runtime";
import type { ServerRow } from "../../servers/state";
import { confirm } from "../../shell/dialogs";
import { useFormError } from "../../shell/formErrors";
import { BOOKMARK_REFUSALS } from "../../shell/refusals";
import { busy, clearError, showError, showNotice } from "../../shell/notices";
import { SheetFrame } from "../../shell/SheetFrame";
import { LoadingLine } from "../../shell/Loading";
import { contentApi } from "../api";
import { shortDateTime, When } from "../format";
import { changedRules, conversionLine, groupWorlds, realmLabel, ruleMatches, ruleText, typedInteger } from "./model";

// the map and its tile machinery load only when a map is opened
const MapPage = lazy(() => import("./MapPage"));

const EMPTY_FORM = { name: "", dimension: "overworld", x: "0", y: "64", z: "0", note: "" };

function SettingsDialog({ server, loaded, onClose, onSaved }: { server: ServerRow; loaded: WorldSettings & { folder: string }; onClose(): void; onSaved(): void }) {
  const [edited, setEdited] = useState(loaded);
  const [search, setSearch] = useState("");
  const stopped = server.status === "stopped";
  const matching = edited.gameRules.filter((r) => ruleMatches(r, search));
  const setRule = (name: string, value: string) => setEdited((s) => ({ ...s, gameRules: s.gameRules.map((r) => (r.name === name ? { ...r, value } : r)) }));
  // kept as typed: a field cleared or holding a lone minus sign mid-typing
  // must not snap back to 0
  const [spawnText, setSpawnText] = useState(() => [0, 1, 2].map((i) => String(loaded.spawn[i] ?? 0)));
  const setSpawn = (i: number, text: string) => setSpawnText((old) => old.map((t, at) => (at === i ? text : t)));

  const save = async () => {
    const rules = changedRules(loaded.gameRules, edited.gameRules);
    const go = await confirm(
      translate("{0} 월드 설정을 저장할까요?", [edited.levelName]),
      translate("level.dat을 직접 고쳐요. 원본 해시를 감사 기록에 적어요. 바뀌는 게임룰은 {0}개예요.", [rules.length]),
      translate("저장하기"),
      true,
    );
    if (!go) return;
    const spawn = spawnText.map(typedInteger);
    // the folder the settings were read from, not the level's own name
    const ok = await busy(() => contentApi.saveWorldSettings!({
      id: server.id, world: loaded.folder, difficulty: edited.difficulty, hardcore: edited.hardcore, spawn, gameRules: rules,
    }), translate("월드 설정을 저장했어요!"));
    if (ok) onSaved();
  };

  return (
    <SheetFrame size="middle" title={translate("월드 설정")} onClose={onClose} className="world-settings">
      <div className="settings-top">
        <strong>{edited.levelName}</strong>
        <span className="muted">· {translate("시드")} <code>{edited.seed}</code></span>
        {edited.lastPlayed > 0 && <span className="muted">{translate(" · 마지막 플레이 {0}", [shortDateTime(Math.round(edited.lastPlayed / 1000))])}</span>}
        <span className="spacer" />
        {contentApi.saveWorldSettings && <button type="button" className="btn primary" disabled={!stopped} onClick={() => void save()}>{translate("저장")}</button>}
      </div>
      {!stopped && <p className="banner warn">{translate("월드 설정은 서버가 완전히 정지한 상태에서만 변경할 수 있어요.")}</p>}
      <div className="settings-fields">
        <label className="field">
          <small>{translate("난이도")}</small>
          <select value={edited.difficulty} onChange={(e) => setEdited((s) => ({ ...s, difficulty: Number(e.target.value) }))}>
            <option value={0}>{translate("평화")}</option>
            <option value={1}>{translate("쉬움")}</option>
            <option value={2}>{translate("보통")}</option>
            <option value={3}>{translate("어려움")}</option>
          </select>
        </label>
        <div className="field">
          <small>{translate("스폰 지점")}</small>
          <div className="spawn">
            {["X", "Y", "Z"].map((axis, i) => (
              <input key={axis} type="number" aria-label={axis} value={spawnText[i]} onChange={(e) => setSpawn(i, e.target.value)} />
            ))}
          </div>
        </div>
        <label className="check">
          <input type="checkbox" checked={edited.hardcore} onChange={(e) => setEdited((s) => ({ ...s, hardcore: e.target.checked }))} /> {translate("하드코어")}
        </label>
      </div>
      <div className="rule-search">
        <input value={search} placeholder={translate("게임룰 찾기 (예: 죽어도, 몹, keepInventory)")} aria-label={translate("게임룰 찾기 (예: 죽어도, 몹, keepInventory)")} onChange={(e) => setSearch(e.target.value)} />
        <span className="muted">{translate("{0}개 중 {1}개", [edited.gameRules.length, matching.length])}</span>
      </div>
      <div className="rule-grid">
        {matching.map((rule) => {
          const { label, hint } = ruleText(rule.name);
          const flag = rule.value === "true" || rule.value === "false";
          return (
            <div key={rule.name} className="rule" data-rule={rule.name}>
              <div className="row-main">
                <strong>{label}</strong>
                {label !== rule.name && <code className="muted">{rule.name}</code>}
                {hint && <small>{hint}</small>}
              </div>
              {flag ? (
                <button type="button" role="switch" aria-checked={rule.value === "true"} aria-label={label} className={`switch${rule.value === "true" ? " on" : ""}`}
                  onClick={() => setRule(rule.name, rule.value === "true" ? "false" : "true")}><span /></button>
              ) : (
                <input type="number" aria-label={label} value={rule.value} onChange={(e) => setRule(rule.name, e.target.value)} />
              )}
            </div>
          );
        })}
      </div>
    </SheetFrame>
  );
}

export function WorldsTab({ server }: { server: ServerRow }) {
  const id = server.id;
  const panel = Boolean(server.panelHost);
  const [sub, setSub] = useState<"list" | "marks">("list");
  // null until the first answer: the tab says it is loading, not that there is nothing
  const [worlds, setWorlds] = useState<WorldEntry[] | null>(null);
  const [status, setStatus] = useState<AddonStatus | null>(null);
  const [settings, setSettings] = useState<(WorldSettings & { folder: string }) | null>(null);
  const [marks, setMarks] = useState<Bookmark[] | null>(null);
  const [form, setForm] = useState(EMPTY_FORM);
  const markError = useFormError(BOOKMARK_REFUSALS);
  const [map, setMap] = useState<string | null>(null);

  const readMarks = useCallback(async () => {
    try {
      setMarks((await contentApi.listBookmarks?.(id)) ?? []);
    } catch {
      setMarks([]);
    }
  }, [id]);

  const open = useCallback(async () => {
    setSub("list");
    setSettings(null);
    setMap(null);
    void readMarks();
    setStatus(null);
    contentApi.addonStatus?.(id).then(setStatus, () => setStatus(null));
    try {
      setWorlds((await contentApi.listWorlds!(id)) ?? []);
    } catch (error) {
      setWorlds((kept) => kept ?? []);
      showError(errorText(error));
    }
  }, [id, readMarks]);
  useEffect(() => void open(), [open]);

  const openSettings = async (entry: WorldEntry) => {
    clearError();
    try {
      const read = await contentApi.readWorldSettings!(id, entry.name);
      setSettings({ ...read, folder: entry.name });
    } catch (error) {
      setSettings(null);
      showError(errorText(error));
    }
  };

  const saveMark = async () => {
    const name = form.name.trim();
    if (!name || !contentApi.saveBookmark) return;
    const saved = await markError.attempt(() => contentApi.saveBookmark!({
      id: null, serverId: id, name, dimension: form.dimension,
      x: typedInteger(form.x), y: typedInteger(form.y), z: typedInteger(form.z), note: form.note,
    }));
    if (!saved) return;
    showNotice(translate("{0}을(를) 저장했어요.", [name]));
    setForm(EMPTY_FORM);
    await readMarks();
  };

  const deleteMark = async (mark: Bookmark) => {
    if (!(await confirm(translate("‘{0}’을(를) 삭제할까요?", [mark.name]), translate("북마크만 삭제해요. 서버 파일에는 영향이 없어요."), translate("삭제"), true))) return;
    await busy(() => contentApi.deleteBookmark!(mark.id), translate("북마크를 삭제했어요."));
    await readMarks();
  };

  if (map) {
    return (
      <Suspense fallback={<div className="content-tab"><p className="content-empty">{translate("지도를 그리는 중이에요.")}</p></div>}>
        <MapPage server={server} realm={map} bookmarks={marks ?? []} onBack={() => setMap(null)} />
      </Suspense>
    );
  }

  const mapReady = Boolean(status?.installed && contentApi.worldMapBounds && contentApi.renderMapTile);
  const row = (entry: WorldEntry, label: string, size: string, parent: boolean) => (
    <div key={entry.name} className="content-row world-row" data-world={entry.name}>
      {parent ? <Folder size={16} /> : <MapIcon size={15} />}
      <div className="row-main">
        <strong>{label}</strong>
        <small className="muted">
          {size && `${size} · `}<When at={entry.modifiedAt} />{parent ? ` · ${realmLabel(entry.realm)}` : ""}
        </small>
      </div>
      <button type="button" className="icon-button" disabled={!mapReady} aria-label={translate("{0} 지도 열기", [label])}
        data-tip={mapReady ? translate("{0} 지도 열기", [label]) : translate("지도는 Drovank 모드·플러그인을 넣은 서버에서만 볼 수 있어요. 모니터 칸에서 넣을 수 있어요.")}
        onClick={() => {
          // the map's bookmark pins come from a fresh read
          void readMarks();
          setMap(entry.realm);
        }}>
        <MapIcon size={15} />
      </button>
      <button type="button" className="btn small" disabled={!entry.hasLevelData}
        data-tip={entry.hasLevelData ? undefined : translate("월드 설정(level.dat)은 월드 폴더에만 있어요. 위 줄에서 여세요.")} onClick={() => void openSettings(entry)}>
        {translate("설정 열기")}
      </button>
    </div>
  );

  return (
    <div className="content-tab worlds-tab">
      <div className="segmented" role="tablist">
        <button type="button" role="tab" aria-selected={sub === "list"} className={sub === "list" ? "active" : ""} onClick={() => setSub("list")}>{translate("월드")}</button>
        {contentApi.listBookmarks && (
          <button type="button" role="tab" aria-selected={sub === "marks"} className={sub === "marks" ? "active" : ""} onClick={() => setSub("marks")}>{translate("좌표")}</button>
        )}
      </div>
      {sub === "list" ? (
        <>
          <div className="content-head">
            <p className="muted">{translate("감지한 월드와 차원 폴더예요.")}</p>
            <button type="button" className="btn" onClick={() => void open()}><RefreshCw size={14} /> {translate("새로고침")}</button>
          </div>
          {worlds === null ? (
            <LoadingLine className="content-empty" />
          ) : worlds.length === 0 ? (
            <div className="content-empty">
              <strong>{translate("감지한 월드 폴더가 없어요.")}</strong>
              <small>{translate("서버를 한 번 켜면 월드가 생성돼요. 가져온 서버라면 level.dat이 든 폴더가 서버 폴더 맨 위에 있어야 해요.")}</small>
            </div>
          ) : (
            <div className="content-list">
              {groupWorlds(worlds).map((g) => (
                <div key={g.parent.world} className="world-card">
                  {row(g.parent, g.parent.world, panel ? "" : g.children.length ? translate("모두 {0} MB", [g.totalMib.toFixed(1)]) : `${g.parent.sizeMib.toFixed(1)} MB`, true)}
                  {g.children.map((c) => row(c, realmLabel(c.realm), panel ? "" : `${c.sizeMib.toFixed(1)} MB`, false))}
                </div>
              ))}
            </div>
          )}
        </>
      ) : (
        <>
          <p className="muted">{translate("서버 파일과는 상관없는 메모예요. 네더 좌표는 오버월드 기준으로 8로 나눈 값을 함께 보여 줘요.")}</p>
          <form className="bookmark-form" onSubmit={(e) => (e.preventDefault(), void saveMark())}>
            <input value={form.name} placeholder={translate("이름 (예: 네더 요새)")} aria-label={translate("이름 (예: 네더 요새)")} {...markError.field("name")} onChange={(e) => {
              setForm({ ...form, name: e.target.value });
              markError.clear("name");
            }} />
            <select value={form.dimension} aria-label={translate("차원")} {...markError.field("dimension")} onChange={(e) => {
              setForm({ ...form, dimension: e.target.value });
              markError.clear("dimension");
            }}>
              <option value="overworld">{translate("오버월드")}</option>
              <option value="nether">{translate("네더")}</option>
              <option value="end">{translate("엔드")}</option>
            </select>
            {(["x", "y", "z"] as const).map((axis) => (
              <input key={axis} type="number" placeholder={axis.toUpperCase()} aria-label={axis.toUpperCase()} value={form[axis]} onChange={(e) => setForm({ ...form, [axis]: e.target.value })} />
            ))}
            <input value={form.note} placeholder={translate("메모 (선택)")} aria-label={translate("메모 (선택)")} onChange={(e) => setForm({ ...form, note: e.target.value })} />
            <button type="submit" className="btn primary" disabled={!form.name.trim()}>{translate("저장")}</button>
            {markError.at("name")}
            {markError.at("dimension")}
            {markError.general()}
          </form>
          {marks === null ? (
            <LoadingLine className="content-empty" />
          ) : marks.length === 0 ? (
            <p className="content-empty">{translate("저장한 좌표가 없어요. 위에서 이름과 좌표를 넣어 보세요.")}</p>
          ) : (
            <div className="content-list">
              {marks.map((m) => (
                <div key={m.id} className="content-row bookmark-row" data-bookmark={m.name}>
                  <div className="row-main">
                    <strong>{m.name} <span className="chip">{realmLabel(m.dimension)}</span></strong>
                    {m.note && <small className="muted">{m.note}</small>}
                  </div>
                  <code>{`${m.x}, ${m.y}, ${m.z}`}</code>
                  <span className="muted conversion">{conversionLine(m.dimension, m.x, m.z)}</span>
                  {contentApi.deleteBookmark && (
                    <button type="button" className="icon-button danger" aria-label={translate("삭제")} data-tip={translate("삭제")} onClick={() => void deleteMark(m)}><Trash2 size={14} /></button>
                  )}
                </div>
              ))}
            </div>
          )}
        </>
      )}
      {settings && <SettingsDialog server={server} loaded={settings} onClose={() => setSettings(null)} onSaved={() => void open()} />}
    </div>
  );
}
