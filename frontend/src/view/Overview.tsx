// A server's overview tab: where it is, why it last stopped, and its launch
// settings (a panel server's start-up variables in their place).
import { translate, translateBackendText } from "../i18n/runtime";
import { LaunchSettings } from "../launch/LaunchSettings";
import { panelApi } from "../panel/model";
import type { ServerRow } from "../servers/state";
import { lazyPart } from "../shell/lazyPart";
import { canPlayit, PlayitCard } from "../webpanel/Playit";

// only a panel server's overview needs the panel's code
const StartVariablesCard = lazyPart(() => import("../panel/PanelTab"), (m) => m.StartVariablesCard);

export function Overview({ server }: { server: ServerRow }) {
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
