// The properties tab: the server's own configuration file in seven groups,
// searched, edited with a control per kind, and written back whole. Secret
// values sit in password fields and are never repeated elsewhere.
import { useEffect, useMemo, useRef, useState } from "react";
import { ChevronDown, ChevronRight, Eye, EyeOff, Info, RotateCcw, Search, X } from "lucide-react";
import type { PropertyInfo } from "../bindings";
import { api } from "../api";
import { errorText } from "../bridge";
import { formatDateTime, translate, translateBackendText } from "../i18n/runtime";
import type { ServerRow } from "../servers/state";
import { busy, showError } from "../shell/notices";
import { IconCard } from "./IconCard";
import { ADVANCED } from "./labels";
import { useChangesElsewhere } from "../content/changes";
import { changedKeys, groupRows, isSecretKey, mergeRows, refusedRows, sameRows, type ShownRow } from "./rows";
import "./properties.css";

interface AutomationEntry {
  action: string;
  detail: string;
  createdAt: number;
}

// folded groups live as long as the window
const folded = new Map<string, boolean>([[ADVANCED, true]]);

function SecretField({ value, onChange, label }: { value: string; onChange(v: string): void; label: string }) {
  const [shown, setShown] = useState(false);
  return (
    <span className="secret-field">
      <input type={shown ? "text" : "password"} value={value} autoComplete="off" spellCheck={false} aria-label={label} onChange={(e) => onChange(e.target.value)} />
      <button type="button" className="icon-button" aria-label={shown ? translate("가리기") : translate("보기")} onClick={() => setShown((s) => !s)}>
        {shown ? <EyeOff size={14} /> : <Eye size={14} />}
      </button>
    </span>
  );
}

function Control({ shown, refusal, onChange }: { shown: ShownRow; refusal?: string; onChange(v: string): void }) {
  const { row, label } = shown;
  const invalid = refusal ? { "aria-invalid": true, "aria-describedby": refusal } : {};
  if (row.kind === "toggle")
    return <input type="checkbox" role="switch" aria-label={label} {...invalid} checked={row.value === "true"} onChange={(e) => onChange(e.target.checked ? "true" : "false")} />;
  if (row.kind === "choice")
    return (
      <select value={row.value} aria-label={label} {...invalid} onChange={(e) => onChange(e.target.value)}>
        {!row.options.includes(row.value) && <option value={row.value}>{row.value}</option>}
        {row.options.map((o) => <option key={o} value={o}>{o}</option>)}
      </select>
    );
  if (isSecretKey(row.key)) return <SecretField value={row.value} onChange={onChange} label={label} />;
  if (row.kind === "number")
    return <input type="number" aria-label={label} {...invalid} value={row.value} min={row.min ?? undefined} max={row.max ?? undefined} onChange={(e) => onChange(e.target.value)} />;
  return <input type="text" aria-label={label} {...invalid} value={row.value} spellCheck={false} onChange={(e) => onChange(e.target.value)} />;
}

export function PropertiesTab({ server }: { server: ServerRow }) {
  const [rows, setRows] = useState<PropertyInfo[] | null>(null);
  const [baseline, setBaseline] = useState<PropertyInfo[]>([]);
  const [search, setSearch] = useState("");
  const [automation, setAutomation] = useState<AutomationEntry[]>([]);
  // the rows the last save refused, each with its reason, until it is edited
  const [refused, setRefused] = useState<Map<string, string>>(new Map());
  // the file changed elsewhere while the user had changes of their own open
  const [changedElsewhere, setChangedElsewhere] = useState(false);
  const [, redraw] = useState(0);
  const form = useRef({ rows, baseline });
  form.current = { rows, baseline };

  /** The file read again, the user's own changes kept on it; false when nothing changed or it cannot be read. */
  const takeFresh = async (): Promise<PropertyInfo[] | false> => {
    const found: PropertyInfo[] | null = await api.readServerProperties!(server.id).catch(() => null);
    const { rows: now, baseline: filled } = form.current;
    if (!Array.isArray(found) || now === null || sameRows(found, filled)) return false;
    const mine = changedKeys(now, filled).size > 0;
    const merged = mergeRows(found, filled, now);
    setBaseline(found);
    setRows(merged);
    if (mine) setChangedElsewhere(true);
    return merged;
  };
  // a change made elsewhere (an agent, a browser, the host by hand) shows while the tab is open
  useChangesElsewhere(server.id, "properties", "", rows !== null && Boolean(api.readServerProperties), () => void takeFresh());

  useEffect(() => {
    if (!api.readServerProperties) return;
    api.readServerProperties(server.id).then(
      (found: PropertyInfo[] | null) => {
        const list = Array.isArray(found) ? found : [];
        setRows(list);
        setBaseline(list);
        setRefused(new Map());
        setSearch("");
        api.listAutomationHistory?.(server.id).then((l: AutomationEntry[]) => setAutomation(Array.isArray(l) ? l : []), (e: unknown) => showError(errorText(e)));
      },
      (e: unknown) => {
        setRows((r) => r ?? []);
        showError(errorText(e));
      },
    );
  }, [server.id]);

  const groups = useMemo(() => groupRows(rows ?? [], search), [rows, search]);
  const changed = useMemo(() => changedKeys(rows ?? [], baseline), [rows, baseline]);
  if (rows === null) return <div className="props skeleton">{[0, 1, 2, 3].map((i) => <div key={i} className="skeleton-row" />)}</div>;

  const searching = search.trim() !== "";
  const setValue = (key: string, value: string) => {
    setRows((list) => (list ?? []).map((r) => (r.key === key ? { ...r, value } : r)));
    if (refused.has(key)) setRefused((m) => new Map([...m].filter(([k]) => k !== key)));
  };
  const isOpen = (name: string) => searching || !folded.get(name);
  const toggle = (name: string) => {
    if (searching) return;
    folded.set(name, !folded.get(name));
    redraw((n) => n + 1);
  };
  const jump = (name: string) => {
    folded.set(name, false);
    redraw((n) => n + 1);
    requestAnimationFrame(() => document.getElementById(`props-${name}`)?.scrollIntoView({ behavior: "smooth", block: "start" }));
  };
  const save = async () => {
    const bad = refusedRows(rows, baseline);
    setRefused(bad);
    if (bad.size > 0) {
      // every refused row shows its reason; a folded group opens to show it
      for (const g of groups) if (g.rows.some((r) => bad.has(r.row.key))) folded.set(g.name, false);
      showError(bad.values().next().value!);
      return;
    }
    // only what the user changed is written: the file as it is now carries the rest
    let sending = rows;
    const saved = await busy(async () => {
      sending = (await takeFresh()) || form.current.rows || rows;
      await api.saveServerProperties!(server.id, sending.map((r) => ({ key: r.key, value: r.value })));
    }, translate("설정을 저장했어요!"));
    if (saved) {
      setBaseline(sending);
      setRows(sending);
      setChangedElsewhere(false);
    }
  };
  const GENERAL = "일반";
  const withIcon = !searching && rows.length > 0;
  const shownGroups = groups.filter((g) => g.rows.length > 0 || (withIcon && g.name === GENERAL));
  const countOf = (g: (typeof groups)[number]) => g.rows.length + (withIcon && g.name === GENERAL ? 1 : 0);
  const fileName = server.core === "Pumpkin" ? "pumpkin.toml" : "server.properties";

  return (
    <div className="props">
      {server.status !== "stopped" && (
        <p className="callout note"><Info size={14} aria-hidden="true" /> {translate("서버가 켜져 있어요. 저장한 설정은 다음에 시작할 때 적용돼요.")}</p>
      )}
      {changedElsewhere && (
        <p className="callout note" role="status"><Info size={14} aria-hidden="true" /> {translate("{0}이(가) 다른 곳에서 바뀌어서 다시 읽었어요. 고친 항목은 그대로 두었고, 저장하면 고친 것만 써요.", [fileName])}</p>
      )}
      <div className="search-field">
        <Search size={14} aria-hidden="true" />
        <input type="search" value={search} placeholder={translate("설정 찾기 — 이름·원래 이름·설명")} onChange={(e) => setSearch(e.target.value)} />
        {search && (
          <button type="button" className="icon-button" aria-label={translate("검색어 지우기")} onClick={() => setSearch("")}><X size={14} /></button>
        )}
      </div>
      {rows.length === 0 ? (
        <p className="empty-text">{fileName === "pumpkin.toml" ? translate("pumpkin.toml이 없어요. 서버를 한 번 켜면 생성돼요.") : translate("server.properties가 없어요. 서버를 한 번 켜면 생성돼요.")}</p>
      ) : shownGroups.length === 0 ? (
        <p className="empty-text">{translate("맞는 설정이 없어요.")}</p>
      ) : (
        <>
          <nav className="props-toc" aria-label={translate("설정 갈래")}>
            {shownGroups.map((g) => (
              <button key={g.name} type="button" className="chip" onClick={() => jump(g.name)}>
                {translate(g.name)} <span className="count">{countOf(g)}</span>
              </button>
            ))}
          </nav>
          {shownGroups.map((g) => (
            <section key={g.name} id={`props-${g.name}`} className="props-group">
              <button type="button" className="group-head" aria-expanded={isOpen(g.name)} onClick={() => toggle(g.name)}>
                {isOpen(g.name) ? <ChevronDown size={14} /> : <ChevronRight size={14} />} {translate(g.name)} <span className="count">{countOf(g)}</span>
              </button>
              {isOpen(g.name) && withIcon && g.name === GENERAL && <IconCard server={server} />}
              {isOpen(g.name) && g.rows.map((shown) => (
                <div key={shown.row.key} className={`prop-row${changed.has(shown.row.key) ? " changed" : ""}${refused.has(shown.row.key) ? " refused" : ""}`} data-key={shown.row.key}>
                  <div className="prop-text">
                    <strong>{shown.label}</strong>
                    {!shown.known && <span className="chip subtle" data-tip={translate("앱이 모르는 항목이라 원래 이름 그대로예요.")}>{translate("이름 없음")}</span>}
                    {changed.has(shown.row.key) && <span className="chip accent">{translate("변경됨")}</span>}
                    {shown.hint && <small>{shown.hint}</small>}
                    {shown.known && <code className="mono">{shown.row.key}</code>}
                    {refused.has(shown.row.key) && <small className="field-error" id={`refused-${shown.row.key}`}>{translateBackendText(refused.get(shown.row.key)!)}</small>}
                  </div>
                  <Control shown={shown} refusal={refused.has(shown.row.key) ? `refused-${shown.row.key}` : undefined} onChange={(v) => setValue(shown.row.key, v)} />
                </div>
              ))}
            </section>
          ))}
        </>
      )}
      {changed.size > 0 && (
        <div className="save-bar">
          <span>{translate("변경된 항목 {0}개", [changed.size])}</span>
          <button type="button" className="icon-button" aria-label={translate("되돌리기")} data-tip={translate("되돌리기")} onClick={() => { setRows(baseline); setChangedElsewhere(false); }}>
            <RotateCcw size={14} />
          </button>
          <button type="button" className="primary-button" disabled={!api.saveServerProperties} onClick={() => void save()}>{translate("저장")}</button>
        </div>
      )}
      {automation.length > 0 && (
        <section className="automation">
          <h2>{translate("앱이 최근에 한 일")}</h2>
          {automation.slice(0, 5).map((a, i) => (
            <p key={i}><strong>{translateBackendText(a.action)}</strong> {translateBackendText(a.detail)} <small className="muted">{formatDateTime(a.createdAt)}</small></p>
          ))}
        </section>
      )}
    </div>
  );
}
