// The sidebar: brand, the home entry, the server tiles grouped by place, the
// palette button; while a server is open, its block and tab list instead.
import { Fragment, useEffect, useRef, useState } from "react";
import { Activity, ArrowLeftRight, Blocks, ChevronLeft, ChevronRight, Cloud, Cpu, LayoutGrid, PanelLeftClose, PanelLeftOpen, Plug, RefreshCw, ScrollText, Search, Server, Settings, SlidersHorizontal, Sparkles, SquareTerminal, Trash2, TriangleAlert } from "lucide-react";
import { useNavigation, type ContentTabId, type Sheet, type TabId } from "../app/navigation";
import { windowMode } from "../bridge";
import { ContentTabIcon, contentTabs } from "../content/tabs";
import { msg, translate, translateNamed } from "../i18n/runtime";
import { ServerLogo } from "../servers/ServerLogo";
import { homeStats } from "../home/stats";
import { canListServers, serverList, type ServerRow } from "../servers/state";
import { coreText, coreVersionText, isLive } from "../servers/status";
import { homeSearch, hostNameOf, placeChip, railGroups, remoteHosts } from "../places/places";
import { isPanelTab, PanelTabIcon, panelTabs } from "../panel/tabs";
import type { PanelTabId } from "../app/navigation";
import { StatusDot } from "../servers/StatusBadge";
import { useStore } from "../store";
import { AppMark } from "./AppMark";
import { api } from "../api";
import { javaList, reloadJava, taskList, trashList } from "../screens/lists";
import { canWebPanel, webPanel } from "../webpanel/state";
import { entriesOutOfSight, lengthOf, useScrollEdges } from "./scrollEdges";

/** The tabs of the open server that this front end draws. */
type OwnTab = "overview" | "console" | "monitor" | "logs" | "properties" | "claude";

type ServerTab = { id: TabId; label: string; icon: OwnTab | ContentTabId | PanelTabId; section?: string };

export function serverTabs(server: ServerRow): ServerTab[] {
  const own = (id: OwnTab, label: string): ServerTab => ({ id, label, icon: id });
  const content = new Map(contentTabs(server).map((t) => [t.id, t as ServerTab]));
  const panel = new Map(panelTabs(server).map((t) => [t.id, t as ServerTab]));
  const pick = (ids: (ContentTabId | PanelTabId)[]) => ids.flatMap((id) => content.get(id as ContentTabId) ?? panel.get(id as PanelTabId) ?? []);
  const front: ServerTab[] = isLive(server)
    ? [own("console", msg("콘솔"))]
    : // the last lines of a crash tell why it ended
      server.status === "crashed" ? [own("overview", msg("개요")), own("console", msg("콘솔"))] : [own("overview", msg("개요"))];
  // the agent runs on this computer: its tab is the window's only
  const claude = windowMode ? [own("claude", "Claude")] : [];
  const properties = own("properties", msg("서버 설정"));
  const tail = [own("logs", msg("로그")), own("monitor", msg("모니터"))];
  if (server.panelHost) {
    return [
      ...front, ...claude,
      ...pick(["files", "addons", "databases", "backups", "network", "subusers", "startup", "schedules", "psettings", "activity", "software"]),
      // what the game itself keeps, apart from what the panel keeps
      { ...properties, section: msg("마인크래프트") },
      ...pick(["worlds", "players"]), ...tail,
    ];
  }
  return [...front, ...claude, properties, ...pick(["files", "worlds", "addons", "players", "backups"]), ...tail];
}

const TAB_ICONS = { overview: Server, console: SquareTerminal, monitor: Activity, logs: ScrollText, properties: SlidersHorizontal, claude: Sparkles } as const;

export function Sidebar({ compact, onToggleCompact, current, transfers = false }: { compact: boolean; onToggleCompact(): void; current?: ServerRow; transfers?: boolean }) {
  const nav = useNavigation();
  const { servers } = useStore(serverList);
  const hosts = useStore(remoteHosts);
  const search = useStore(homeSearch);
  const { resources } = useStore(homeStats);
  const enabledTasks = useStore(taskList).filter((t) => t.enabled).length;
  const java = useStore(javaList);
  const orphans = java.some((p) => p.orphan);
  const trash = useStore(trashList);
  const webOn = useStore(webPanel).view.on;
  const tip = (label: string) => (compact ? label : undefined);
  const place = current ? placeChip(current, hosts) : null;
  const collapse = compact ? translate("사이드바 펴기") : translate("사이드바 접기");
  // the entry of the open sheet is lit; the server list only while nothing covers it
  const lit = (sheet: Sheet) => (nav.sheet === sheet ? " active" : "");
  // the session manager is a dialog over the list, not a screen of its own
  const onList = (!nav.sheet || nav.sheet === "sessions") && nav.view.page !== "sftp" && nav.view.page !== "panel";

  // as a bottom bar that scrolls sideways, the bar brings its lit entry into
  // sight, clear of the fade at its sides: when it changes, and when the
  // window narrows into a bar
  const bar = useRef<HTMLElement>(null);
  // and says at each end how many entries lie past it, a press there
  // bringing them in: a fade alone does not tell that more follow
  const [past, setPast] = useState({ before: 0, after: 0 });
  useScrollEdges(bar, (el) => {
    const cue = (side: string) => el.querySelector<HTMLElement>(`:scope > .bar-more.${side}`)?.offsetWidth ?? 0;
    const out = entriesOutOfSight(el, ".nav-item", { before: cue("before"), after: cue("after") });
    // a side the bar does not scroll to has none past it, whatever its cue covers
    const found = { before: el.hasAttribute("data-more-before") ? out.before : 0, after: el.hasAttribute("data-more-after") ? out.after : 0 };
    setPast((now) => (now.before === found.before && now.after === found.after ? now : found));
  });
  const bringIn = (side: "before" | "after") => {
    const el = bar.current;
    if (!el) return;
    const box = el.getBoundingClientRect();
    // the entry next past the cue comes in beside the other end's cue
    const room = lengthOf(el, "--bar-cue") + lengthOf(el, "--bar-fade");
    const entries = [...el.querySelectorAll<HTMLElement>(".nav-item")].map((e) => e.getBoundingClientRect()).filter((r) => r.width > 0);
    const next = side === "after" ? entries.find((r) => r.right > box.right - room + 1) : entries.reverse().find((r) => r.left < box.left + room - 1);
    if (!next) return;
    const by = side === "after" ? next.left - (box.left + room) : next.right - (box.right - room);
    el.scrollBy({ left: by, behavior: matchMedia("(prefers-reduced-motion: reduce)").matches ? "instant" : "smooth" });
  };
  const cue = (side: "before" | "after") => past[side] > 0 && (
    // a help for fingers and pointers: the keyboard reaches every entry, and the bar follows the focus
    <button type="button" className={`bar-more ${side}`} tabIndex={-1} aria-hidden="true" onMouseDown={(e) => e.preventDefault()} onClick={() => bringIn(side)}>
      {side === "after" ? <ChevronRight size={16} /> : <ChevronLeft size={16} />}
      <span>{translate("{0}개 더", [past[side]])}</span>
    </button>
  );
  useEffect(() => {
    let gone = false;
    const show = () => {
      const el = bar.current;
      const lit = el?.querySelector<HTMLElement>(".nav-item.active");
      if (gone || !el || !lit || el.scrollWidth <= el.clientWidth + 1) return;
      // a bar spans the page: narrower, the page has not settled its new size
      // yet (what sizes itself to the screen follows a frame or more later),
      // and the bar's observer calls again once it has
      const box = el.getBoundingClientRect();
      if (Math.abs(box.width - document.documentElement.clientWidth) > 1) return;
      const room = 8 + lengthOf(el, "--bar-fade") + lengthOf(el, "--bar-cue");
      const at = lit.getBoundingClientRect();
      if (at.left < box.left + room) el.scrollLeft -= box.left + room - at.left;
      else if (at.right > box.right - room) el.scrollLeft += at.right - (box.right - room);
    };
    // laying the bar out asks for any font its labels still lack, and the
    // entries take their widths once it is in: measured before, the bar
    // would stop where the wider fallback letters put the entry
    const showOnceLaidOut = () => {
      // (reading a size lays it out now)
      void bar.current?.scrollWidth;
      const fonts = document.fonts as FontFaceSet | undefined;
      if (fonts?.status === "loading") void fonts.ready.then(show);
      else show();
    };
    showOnceLaidOut();
    // the bar's own size says when the window has narrowed into a bar: at the
    // window's resize the page has not settled yet
    const sizes = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(showOnceLaidOut);
    if (bar.current) sizes?.observe(bar.current);
    return () => {
      gone = true;
      sizes?.disconnect();
    };
  }, [nav.view.tab, nav.sheet, nav.view.page, current?.id]);

  return (
    <nav className="sidebar" aria-label="Drovank" ref={bar} data-cue-before={past.before > 0 || undefined} data-cue-after={past.after > 0 || undefined}>
      {cue("before")}
      <div className="brand">
        <AppMark size={30} />
        {!compact && (
          <div className="brand-text">
            <strong>Drovank</strong>
            <small>{translateNamed("app.tagline")}</small>
          </div>
        )}
        <button type="button" className="icon-button rail-toggle" aria-label={collapse} data-tip={collapse} onClick={onToggleCompact}>
          {compact ? <PanelLeftOpen size={16} /> : <PanelLeftClose size={16} />}
        </button>
      </div>

      {current ? (
        <>
          <div className="server-block">
            <button type="button" className="nav-item" onClick={nav.goHome} data-tip={tip(translateNamed("nav.servers"))}>
              <ChevronLeft size={16} />
              <span className="label">{translateNamed("nav.servers")}</span>
            </button>
            <div className="server-id">
              <span data-tip={coreText(current)}>
                <ServerLogo id={current.id} core={current.core} />
              </span>
              {!compact && (
                <div>
                  <strong>{current.name}</strong>
                  <small>
                    {coreVersionText(current)}
                    {current.coreBuild ? ` · ${current.coreBuild}` : ""}
                  </small>
                  {place && (
                    <small className="server-place">
                      {place.kind === "panel" ? <Cloud size={12} aria-hidden="true" /> : <Plug size={12} aria-hidden="true" />} {place.label}
                    </small>
                  )}
                </div>
              )}
            </div>
          </div>
          <div className="tab-list" role="tablist">
            {serverTabs(current).map((t) => (
              <Fragment key={t.id}>
                {t.section && !compact && <div className="tab-section" aria-hidden="true">{translate(t.section)}</div>}
                <button
                  type="button"
                  role="tab"
                  data-tab={t.id}
                  aria-selected={nav.view.tab === t.id}
                  className={`nav-item${nav.view.tab === t.id ? " active" : ""}`}
                  onClick={() => nav.selectTab(t.id)}
                  data-tip={tip(translate(t.label))}
                >
                  {t.icon in TAB_ICONS ? (() => { const Icon = TAB_ICONS[t.icon as OwnTab]; return <Icon size={16} />; })() : isPanelTab(t.icon) ? <PanelTabIcon tab={t.icon} /> : <ContentTabIcon tab={t.icon as ContentTabId} />}
                  <span className="label">{translate(t.label)}</span>
                </button>
              </Fragment>
            ))}
          </div>
        </>
      ) : (
        <>
          <div className="nav-main">
            <button type="button" className={`nav-item${onList ? " active" : ""}`} onClick={() => { nav.openSheet(null); nav.goHome(); }} data-tip={tip(translateNamed("nav.servers"))}>
              <LayoutGrid size={16} />
              <span className="label">{translateNamed("nav.servers")}</span>
              {canListServers && <span className="count">{servers.length}</span>}
            </button>
            {windowMode && canWebPanel && (
              <button type="button" className={`nav-item${lit("webpanel")}`} onClick={() => nav.openSheet("webpanel")} data-tip={tip(translate("웹 패널"))}>
                <Cloud size={16} />
                <span className="label">{translate("웹 패널")}</span>
                {webOn && <span className="count on">{translate("켜짐")}</span>}
              </button>
            )}
            {api.listJavaProcesses && (
              <button type="button" className={`nav-item${orphans ? " warn" : ""}${lit("java")}`} data-tip={tip(translate("자바 프로세스"))}
                onClick={() => { void reloadJava(); nav.openSheet("java"); }}>
                {orphans ? <TriangleAlert size={16} /> : <Cpu size={16} />}
                <span className="label">{translate("자바 프로세스")}</span>
                {java.length > 0 && <span className="count">{java.length}</span>}
              </button>
            )}
            {api.listTasks && (
              <button type="button" className={`nav-item${lit("tasks")}`} onClick={() => nav.openSheet("tasks")} data-tip={tip(translate("작업"))}>
                <RefreshCw size={16} />
                <span className="label">{translate("작업")}</span>
                {enabledTasks > 0 && <span className="count">{enabledTasks}</span>}
              </button>
            )}
            {windowMode && hosts.panel.length > 0 && (
              <button type="button" className={`nav-item${nav.view.page === "panel" ? " active" : ""}`} onClick={nav.openPanelAdmin} data-tip={tip("Fenwarobisk")}>
                <Blocks size={16} />
                <span className="label">Fenwarobisk</span>
              </button>
            )}
            {transfers && (
              <button type="button" className={`nav-item${nav.view.page === "sftp" ? " active" : ""}`} onClick={nav.openTransfers} data-tip={tip("SFTP")}>
                <ArrowLeftRight size={16} />
                <span className="label">SFTP</span>
              </button>
            )}
          </div>
          <div className="rail">
            {railGroups(servers, hosts, search).map((g) => (
              <div key={g.label + g.servers[0]?.id} className="rail-group">
                {!compact && <div className="rail-label">{g.label}</div>}
                {g.servers.map((s) => (
                  <button key={s.id} type="button" className="rail-tile" onClick={() => nav.openServer(s.id)}
                    data-tip={`${coreVersionText(s)} · :${s.port}${hostNameOf(s, hosts) ? ` · ${hostNameOf(s, hosts)}` : ""}`}>
                    <ServerLogo id={s.id} core={s.core} size={18} />
                    <StatusDot server={s} />
                    <span className="label">{s.name}</span>
                    {!compact && resources[s.id] && <span className="rail-cpu">{Math.round(resources[s.id].cpuPercent)}%</span>}
                  </button>
                ))}
              </div>
            ))}
          </div>
        </>
      )}

      {!current && (
        <div className="sidebar-footer">
          {trash.length > 0 && (
            <button type="button" className={`nav-item${lit("trash")}`} onClick={() => nav.openSheet("trash")} data-tip={tip(translate("휴지통"))}>
              <Trash2 size={16} />
              <span className="label">{translate("휴지통")}</span>
              <span className="count">{trash.length}</span>
            </button>
          )}
          <button type="button" className="nav-item palette-button" onClick={nav.openPalette} data-tip={tip(translateNamed("nav.quickRun"))}>
            <Search size={16} />
            <span className="label">{translateNamed("nav.quickRun")}</span>
            {!compact && <kbd>Ctrl K</kbd>}
          </button>
          {api.setAppSettings && (
            <button type="button" className={`nav-item${lit("settings")}`} onClick={() => nav.openSheet("settings")} data-tip={tip(translate("설정"))}>
              <Settings size={16} />
              <span className="label">{translate("설정")}</span>
            </button>
          )}
        </div>
      )}
      {cue("after")}
    </nav>
  );
}
