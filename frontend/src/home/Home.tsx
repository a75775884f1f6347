// The home screen: the top bar, the list summary and the server cards with
// their live status and figures.
import { useEffect, useMemo, useRef } from "react";
import { Cloud, Copy, Pencil, RefreshCw, Search, Trash2 } from "lucide-react";
import { PlaceChip } from "../places/PlaceChip";
import { NextPort } from "../servers/NextPort";
import { homeSearch, keptPlace, nameMatches, placeOf, placeTabs, placesApi, quietScan, remoteHosts, selectedPlace, syncPanelsNow } from "../places/places";
import { PlaceRow } from "../places/PlaceRow";
import { useNavigation } from "../app/navigation";
import { api } from "../api";
import { standingRounds } from "../bridge";
import { canCreate } from "../create/CreateSheet";
import { canImport } from "../create/ImportSheet";
import { translate, translateBackendText, translateNamed } from "../i18n/runtime";
import { canStartStop, duplicateServer, removesOnlyFromList, removeServer, renameServer, type RunHooks } from "../servers/actions";
import { CoreMark } from "../servers/CoreMark";
import { ServerLogo } from "../servers/ServerLogo";
import { RunButton } from "../servers/RunButton";
import { canListServers, serverList, type ServerRow } from "../servers/state";
import { coreVersionText, gigabytes, isLive } from "../servers/status";
import { StatusBadge } from "../servers/StatusBadge";
import { AppMark } from "../shell/AppMark";
import { scaledInterval, useVisibility, useVisibilityInterval } from "../shell/visibility";
import { useStore } from "../store";
import { useCardDrag, type CardDrag } from "./cardDrag";
import { clearHomeStats, homeStats, liveTotals, standHomeStats, statsCycle } from "./stats";

// the welcome shows the cores a first server is most often made with
const WELCOME_CORES = ["Paper", "Fabric", "Vanilla", "Purpur", "NeoForge"];

function CardStats({ server }: { server: ServerRow }) {
  const stats = useStore(homeStats);
  const live = isLive(server);
  const resource = live ? stats.resources[server.id] : undefined;
  const used = resource?.memoryMib;
  const ping = stats.ping[server.id];
  // one sentence per case: a status word glued after the label reads "Players Checking";
  // a ready server whose ping read nothing says so (a starting one may not listen yet)
  const unread = live && !ping && server.ready ? stats.unread[server.id] : undefined;
  const players = !live ? translate("접속자 {0}", ["—"]) : ping ? translate("접속자 {0}", [`${ping.online} / ${ping.max}`])
    : unread !== undefined ? translate("접속자를 읽을 수 없어요") : translate("접속자 확인 중");
  return (
    <div className={`card-stats${live ? "" : " dim"}`}>
      <span>CPU {live ? `${Math.round(resource?.cpuPercent ?? 0)}%` : "—"}</span>
      <span>RAM {used === undefined ? "—" : gigabytes(used)} / {gigabytes(server.maxMemoryMib)} GB</span>
      <span data-tip={unread ? translateBackendText(unread) : undefined}>{players}</span>
    </div>
  );
}

function ServerCard({ server, runHooks, drag }: { server: ServerRow; runHooks: RunHooks; drag: CardDrag }) {
  const nav = useNavigation();
  const stopped = server.status === "stopped";
  const stop = (e: { stopPropagation(): void }) => e.stopPropagation();
  const removeLabel = removesOnlyFromList(server) ? translate("목록에서 빼기") : translateNamed("card.trash");
  return (
    <div
      className={`server-card${server.status === "running" ? " running" : ""}${server.status === "crashed" ? " crashed" : ""}${drag.dragging === server.id ? " dragging" : ""}`}
      data-server-id={server.id}
      onPointerDown={(e) => drag.press(e, server.id)}
      onClick={() => drag.clickAllowed() && nav.openServer(server.id)}
    >
      <span className="card-logo" data-tip={coreVersionText(server)}>
        <ServerLogo id={server.id} core={server.core} size={26} />
      </span>
      <div className="card-main">
        <div className="card-name">
          {/* the card's own keyboard way in: a button around the name, as the card holds buttons of its own */}
          <button type="button" className="card-open" onClick={(e) => { e.stopPropagation(); nav.openServer(server.id); }}>
            <strong>{server.name}</strong>
          </button>
          <StatusBadge server={server} />
        </div>
        <div className="card-meta">
          {coreVersionText(server)} · :{server.port}<NextPort server={server} /><PlaceChip server={server} />
        </div>
        <CardStats server={server} />
      </div>
      <div className="card-side" onClick={stop}>
        {api.renameInstance && (
          <button type="button" className="icon-button" aria-label={translateNamed("card.rename")} data-tip={translateNamed("card.rename")} onClick={() => void renameServer(server)}>
            <Pencil size={15} />
          </button>
        )}
        {api.duplicateInstance && (
          <button type="button" className="icon-button" aria-label={translateNamed("card.duplicate")} data-tip={translateNamed("card.duplicate")} disabled={!stopped} onClick={() => void duplicateServer(server, nav.scrollToCard)}>
            <Copy size={15} />
          </button>
        )}
        {api.trashInstance && (
          <button type="button" className="icon-button danger" aria-label={removeLabel} data-tip={removeLabel} disabled={!stopped}
            onClick={() => void removeServer(server, () => nav.view.server === server.id && nav.goHome())}>
            <Trash2 size={15} />
          </button>
        )}
        {canStartStop && (
          <RunButton server={server} runHooks={runHooks} disabled={server.status === "stopping"} />
        )}
      </div>
    </div>
  );
}

function Summary({ shown }: { shown: ServerRow[] }) {
  const stats = useStore(homeStats);
  const live = shown.filter(isLive);
  const totals = liveTotals(live, stats);
  return (
    <div className="summary">
      <div className="tile"><small>{translate("서버")}</small><strong>{shown.length}</strong></div>
      <div className={`tile${live.length ? " lit" : ""}`}><small>{translate("실행 중")}</small><strong>{live.length}</strong></div>
      <div className="tile"><small>{translate("접속자")}</small><strong>{totals ? totals.online : "—"}</strong></div>
      <div className="tile">
        <small>{translate("메모리 사용")}</small>
        <strong>
          {totals ? (
            <>
              {gigabytes(totals.used)} <small className="tile-of">/ {gigabytes(totals.max)} GB</small>
            </>
          ) : (
            "—"
          )}
        </strong>
      </div>
    </div>
  );
}

/** The figures of running servers follow each second while the home screen is in front. */
function useHomeStats(running: string[], inFront: boolean) {
  const cycle = useRef(0);
  const anyRunning = running.length > 0;
  useEffect(() => {
    if (anyRunning) return;
    cycle.current = 0;
    clearHomeStats();
  }, [anyRunning]);
  // the window runs the rounds itself where it can, and tells only of changes
  const every = scaledInterval(1000, useVisibility());
  const ids = JSON.stringify(running);
  useEffect(() => {
    if (!inFront || every === null) return;
    return standHomeStats(JSON.parse(ids) as string[], every) ?? undefined;
  }, [ids, every, inFront]);
  useVisibilityInterval(() => statsCycle(serverList.get().servers, cycle.current++), 1000, anyRunning && inFront && !standingRounds);
}

/** `covered`: a sidebar screen is open over the home screen, which then asks for no figures. */
export function Home({ runHooks, covered = false }: { runHooks: RunHooks; covered?: boolean }) {
  const nav = useNavigation();
  const { servers, firstLoad } = useStore(serverList);
  const search = useStore(homeSearch);
  const setSearch = homeSearch.set;
  // the rail is filtered only while the home screen and its search field are shown
  useEffect(() => () => homeSearch.set(""), []);
  const hosts = useStore(remoteHosts);
  const tabs = useMemo(() => placeTabs(servers, hosts), [servers, hosts]);
  const place = keptPlace(useStore(selectedPlace), tabs);
  const placeKind = tabs.find((t) => t.id === place)?.kind ?? "local";
  const shown = useMemo(
    () => servers.filter((s) => nameMatches(s.name, search) && (tabs.length === 0 || placeOf(s) === place)),
    [servers, search, tabs, place],
  );
  useEffect(() => {
    if (selectedPlace.get() !== place) selectedPlace.set(place);
    if (placeKind === "ssh") void quietScan(place);
  }, [place, placeKind]);
  const runningIds = useMemo(() => servers.filter((s) => s.status === "running").map((s) => s.id), [servers]);
  const running = runningIds.length;
  useHomeStats(runningIds, !covered);
  const drag = useCardDrag(search === "");

  const onPanel = placeKind === "panel";
  const importButton = canImport && !onPanel && (
    <button type="button" className="btn" onClick={() => nav.openSheet("import")}>
      {translateNamed("top.import")}
    </button>
  );
  const createButton = canListServers && !onPanel && canCreate() && (
    <button type="button" className="btn primary" onClick={() => nav.openSheet("create")}>
      {translateNamed("top.create")}
    </button>
  );

  return (
    <div className="home">
      <div className="topbar">
        <div className="topbar-title">
          <h1>{translateNamed("top.title")}</h1>
          {canListServers && <p className="subtitle">{translateNamed("top.subtitle", { total: servers.length, running })}</p>}
        </div>
        <div className="topbar-actions">
          {canListServers && (
            <label className="search">
              <Search size={15} aria-hidden="true" />
              <input value={search} placeholder={translateNamed("top.search")} onChange={(e) => setSearch(e.target.value)} />
            </label>
          )}
          {importButton}
          {createButton}
        </div>
      </div>
      {canListServers && !firstLoad && <PlaceRow tabs={tabs} selected={place} />}
      {canListServers && (
        <div className="home-body">
          {firstLoad ? (
            <div className="loading-view">
              <AppMark size={64} />
              <p>{translate("서버 목록을 읽는 중이에요")}</p>
              <div className="bar waiting"><span /></div>
            </div>
          ) : onPanel && shown.length === 0 ? (
            <div className="empty-state">
              <Cloud size={28} aria-hidden="true" />
              <h2>{search.trim() ? translate("찾는 서버가 없어요") : translate("이 패널에 내 서버가 없어요")}</h2>
              <p>{translate("내 서버와 초대받은 서버는 저절로 들어와요(5분마다 맞춤). 계정 API 키가 있어야 들어와요 — 남의 서버는 사이드바 Fenwarobisk 칸에서 봐요.")}</p>
              {placesApi.syncPanelServers && (
                <button type="button" className="btn" onClick={() => void syncPanelsNow()}>
                  <RefreshCw size={14} /> {translate("지금 맞추기")}
                </button>
              )}
            </div>
          ) : shown.length > 0 ? (
            <>
              <Summary shown={shown} />
              <div className="cards">
                {shown.map((s) => (
                  <ServerCard key={s.id} server={s} runHooks={runHooks} drag={drag} />
                ))}
              </div>
            </>
          ) : search.trim() ? (
            <div className="empty-state">
              <Search size={28} aria-hidden="true" />
              <h2>{translateNamed("empty.noMatch")}</h2>
              <p>{translate("검색어를 지우면 전체 목록이 다시 보여요.")}</p>
              <button type="button" className="btn" onClick={() => setSearch("")}>{translateNamed("empty.clearSearch")}</button>
            </div>
          ) : (
            <div className="empty-state welcome">
              <div className="welcome-cores" aria-hidden="true">
                {WELCOME_CORES.map((core) => <CoreMark key={core} core={core} size={28} />)}
              </div>
              <h2>{translateNamed("empty.title")}</h2>
              <p>{translateNamed("empty.body")}</p>
              <div className="empty-actions">
                {importButton}
                {createButton}
              </div>
            </div>
          )}
        </div>
      )}
    </div>
  );
}
