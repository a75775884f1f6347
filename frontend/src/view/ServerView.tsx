// The server view: a header with the server's identity and power actions over
// the selected tab.
import { FolderOpen, Pencil, RotateCw, Zap } from "lucide-react";
import type { TabId } from "../app/navigation";
import { useNavigation } from "../app/navigation";
import { api } from "../api";
import { windowMode } from "../bridge";
import { translate, translateBackendText, translateNamed } from "../i18n/runtime";
import { canStartStop, forceStopServer, openFolder, renameServer, restartServer, type RunHooks } from "../servers/actions";
import { CoreMark } from "../servers/CoreMark";
import { RunButton } from "../servers/RunButton";
import { ServerLogo } from "../servers/ServerLogo";
import type { ServerRow } from "../servers/state";
import { coreText, coreVersionText, versionText } from "../servers/status";
import { StatusBadge } from "../servers/StatusBadge";
import { CrashGuard } from "../shell/CrashGuard";
import { ConsoleTab } from "./ConsoleTab";
import { LaunchSettings } from "../launch/LaunchSettings";
import { MonitorTab } from "../monitor/MonitorTab";
import { LogsTab } from "../logs/LogsTab";
import { PropertiesTab } from "../properties/PropertiesTab";
import { ContentTab, isContentTab } from "../content/ContentTab";
import { canPlayit, PlayitCard } from "../webpanel/Playit";
import { ClaudeTab } from "../agents/ClaudeTab";
import { PanelTab, StartVariablesCard } from "../panel/PanelTab";
import { isPanelTab } from "../panel/tabs";
import { panelApi } from "../panel/model";
import { PlaceChip } from "../places/PlaceChip";

function Overview({ server }: { server: ServerRow }) {
  return (
    <div className="overview">
      <dl className="facts">
        <dt>{translate("경로")}</dt>
        <dd className="mono">{server.path}</dd>
        {server.crashReason && (
          <>
            <dt>{translate("종료 사유")}</dt>
            <dd>{translateBackendText(server.crashReason)}</dd>
          </>
        )}
      </dl>
      {/* a panel server's start-up variables stand in for everything below,
          playit too; a browser cannot ask the panel for them */}
      {server.panelHost ? (
        panelApi.panelStartup && <StartVariablesCard key={server.id} server={server} />
      ) : (
        <LaunchSettings key={server.id} server={server} beside={canPlayit ? <PlayitCard server={server} /> : undefined} />
      )}
    </div>
  );
}

export function ServerView({ server, tab, runHooks }: { server: ServerRow; tab: TabId; runHooks: RunHooks }) {
  const nav = useNavigation();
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
        </CrashGuard>
      </div>
    </div>
  );
}
