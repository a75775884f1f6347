// The server view: a header with the server's identity and power actions over
// the selected tab.
import { FolderOpen, Pencil, RotateCw, Zap } from "lucide-react";
import { Suspense, useEffect, useRef } from "react";
import type { TabId } from "../app/navigation";
import { useNavigation } from "../app/navigation";
import { api } from "../api";
import { windowMode } from "../bridge";
import { translate, translateNamed } from "../i18n/runtime";
import { canStartStop, forceStopServer, openFolder, renameServer, restartServer, type RunHooks } from "../servers/actions";
import { CoreMark } from "../servers/CoreMark";
import { RunButton } from "../servers/RunButton";
import { ServerLogo } from "../servers/ServerLogo";
import type { ServerRow } from "../servers/state";
import { coreText, coreVersionText, versionText } from "../servers/status";
import { StatusBadge } from "../servers/StatusBadge";
import { CrashGuard } from "../shell/CrashGuard";
import { giveWayWhile } from "../shell/giveWay";
import { lazyPart } from "../shell/lazyPart";
import { PlaceChip } from "../places/PlaceChip";
import { isPanelTab } from "../panel/tabs";
import { panelApi } from "../panel/model";
import { isContentTab } from "../content/tabs";
import { NextPort } from "../servers/NextPort";

// Each tab's code comes when the tab is first shown: the header is drawn at
// the tap, whatever tab is opened, and says so while its tab's code comes.
const tabCode = {
  overview: () => import("./Overview"),
  console: () => import("./ConsoleTab"),
  monitor: () => import("../monitor/MonitorTab"),
  logs: () => import("../logs/LogsTab"),
  properties: () => import("../properties/PropertiesTab"),
  content: () => import("../content/ContentTab"),
  claude: () => import("../agents/ClaudeTab"),
  panel: () => import("../panel/PanelTab"),
};
const Overview = lazyPart(tabCode.overview, (m) => m.Overview);
const ConsoleTab = lazyPart(tabCode.console, (m) => m.ConsoleTab);
const MonitorTab = lazyPart(tabCode.monitor, (m) => m.MonitorTab);
const LogsTab = lazyPart(tabCode.logs, (m) => m.LogsTab);
const PropertiesTab = lazyPart(tabCode.properties, (m) => m.PropertiesTab);
const ContentTab = lazyPart(tabCode.content, (m) => m.ContentTab);
const ClaudeTab = lazyPart(tabCode.claude, (m) => m.ClaudeTab);
const PanelTab = lazyPart(tabCode.panel, (m) => m.PanelTab);

function codeOfTab(tab: TabId): () => Promise<unknown> {
  if (tab in tabCode) return tabCode[tab as keyof typeof tabCode];
  if (isContentTab(tab)) return tabCode.content;
  return isPanelTab(tab) ? tabCode.panel : tabCode.overview;
}

/** Brings the code of the tabs a server opens on (its overview, its console) ahead of the tap. */
export function fetchFirstTabs(): Promise<unknown> {
  return Promise.all([tabCode.overview, tabCode.console].map((load) => load().catch(() => {})));
}

function TabLoading() {
  return (
    <div className="tab-loading" role="status" aria-busy="true">
      <div className="bar waiting" aria-hidden="true"><span></span></div>
      <p className="muted">{translate("불러오는 중…")}</p>
    </div>
  );
}

export function ServerView({ server, tab, runHooks }: { server: ServerRow; tab: TabId; runHooks: RunHooks }) {
  const nav = useNavigation();
  // the polls behind it wait while the screen's code and first answers come
  const opened = useRef(tab);
  useEffect(() => giveWayWhile(codeOfTab(opened.current)()), []);
  const stopped = server.status === "stopped";
  const runDisabled = server.status === "stopping" || (server.status !== "running" && (server.checking || server.unreachable));
  return (
    <div className="server-view">
      <header className="view-header">
        <span className="view-logo" data-tip={coreVersionText(server)}>
          <ServerLogo id={server.id} core={server.core} size={30} />
        </span>
        <div className="view-title">
          <h1>{server.name}</h1>
          <div className="chips">
            <span className="chip"><CoreMark core={server.core} size={13} /> {coreText(server)}</span>
            <span className="chip mono">{versionText(server)}</span>
            <span className="chip mono">:{server.port}</span>
            <NextPort server={server} chip />
            <PlaceChip server={server} />
            <StatusBadge server={server} />
          </div>
        </div>
        <div className="view-actions">
          {/* a browser cannot open this computer's explorer: it shows the files tab instead */}
          {(api.openServerFolder || !windowMode) && (
            <button type="button" className="icon-button" aria-label={translateNamed("card.folder")} data-tip={translateNamed("card.folder")}
              onClick={() => (windowMode ? void openFolder(server) : nav.selectTab("files"))}>
              <FolderOpen size={16} />
            </button>
          )}
          {api.renameInstance && (
            <button type="button" className="icon-button" aria-label={translateNamed("card.rename")} data-tip={translateNamed("card.rename")} onClick={() => void renameServer(server)}>
              <Pencil size={16} />
            </button>
          )}
          {!stopped && api.restartInstance && (
            <button type="button" className="icon-button" aria-label={translate("다시 시작")} data-tip={translate("껐다가 다시 켜요.")} onClick={() => void restartServer(server)}>
              <RotateCw size={16} />
            </button>
          )}
          {!stopped && api.forceStopInstance && (
            <button type="button" className="icon-button danger" aria-label={translate("작업 끝내기")}
              data-tip={translate("작업 끝내기 — 정지가 안 될 때만 써주세요. 저장 중이던 내용이 날아갈 수 있어요.")} onClick={() => void forceStopServer(server)}>
              <Zap size={16} />
            </button>
          )}
          {canStartStop && (
            <RunButton server={server} runHooks={runHooks} disabled={Boolean(runDisabled)} />
          )}
        </div>
      </header>
      <div className="tab-area">
        <CrashGuard key={tab} onReset={nav.goHome}>
          <Suspense fallback={<TabLoading />}>
          {tab === "console" ? (
            <ConsoleTab server={server} />
          ) : tab === "monitor" ? (
            <MonitorTab server={server} />
          ) : tab === "logs" ? (
            <LogsTab server={server} />
          ) : tab === "properties" ? (
            <PropertiesTab server={server} />
          ) : tab === "claude" && windowMode ? (
            <ClaudeTab server={server} />
          ) : isPanelTab(tab) && panelApi.panelCall ? (
            <PanelTab key={`${server.id}:${tab}`} server={server} tab={tab} />
          ) : isContentTab(tab) ? (
            <ContentTab server={server} tab={tab} />
          ) : (
            <Overview server={server} />
          )}
          </Suspense>
        </CrashGuard>
      </div>
    </div>
  );
}
