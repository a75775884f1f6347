// The bar above the monitor that puts in, updates or takes out the companion
// add-on feeding the monitor and the map. It shows only while there is
// something to do: a supported server without the add-on, or with an old one.
import { Check, Trash2 } from "lucide-react";
import type { AddonStatus } from "../bindings";
import { api } from "../api";
import { msg, translate, translateBackendText, translateNamed } from "../i18n/runtime";
import type { ServerRow } from "../servers/state";
import { confirm } from "../shell/dialogs";
import { busy } from "../shell/notices";

const COMPANION_WORDS: Record<string, string> = { 플러그인: msg("addon.word.plugin"), 모드: msg("addon.word.mod") };

/**
 * The companion add-on's kind ("플러그인" or "모드" from the back end) as the
 * word a sentence puts after "Drovank": one plugin, not the tab of plugins.
 */
export function companionWord(kind: string | null | undefined): string {
  return translateNamed(COMPANION_WORDS[kind ?? ""] ?? msg("addon.word.addon"));
}

export function addonStripShown(status: AddonStatus | null): boolean {
  return Boolean(status?.supported && (!status.installed || status.needsUpdate));
}

export function AddonStrip({ server, status, onStatus }: { server: ServerRow; status: AddonStatus | null; onStatus(next: AddonStatus): void }) {
  if (!status || !addonStripShown(status)) return null;
  const running = server.status !== "stopped";
  const kind = status.kind ? translateBackendText(status.kind) : translate("애드온");
  const word = companionWord(status.kind);

  // each action answers the add-on's new status
  const run = async (action: (id: string) => Promise<AddonStatus>, done: string) => {
    let next: AddonStatus | null = null;
    if ((await busy(async () => (next = await action(server.id)), done)) && next) onStatus(next);
  };
  const install = () => api.installAddon && run(api.installAddon, translate("Drovank {0}을(를) 설치했어요. 서버를 켜면 모니터에 값이 들어와요.", [word]));
  const remove = async () => {
    if (!api.removeAddon) return;
    if (!(await confirm(translate("Drovank {0}을(를) 제거할까요?", [word]),
      translate("설치한 파일만 제거해요. 모니터의 TPS·접속자와 지도 위 자리가 안 보이게 돼요."), translate("제거")))) return;
    await run(api.removeAddon, translate("Drovank {0}을(를) 제거했어요.", [word]));
  };

  return (
    <div className="addon-strip" role="region" aria-label="Drovank">
      <strong>Drovank {kind}</strong>
      {status.installed ? (
        <>
          <span className="installed-version"><Check size={14} aria-hidden="true" /> v{status.installedVersion}</span>
          {status.needsUpdate && running && <span className="muted">{translate("서버를 정지하면 올릴 수 있어요.")}</span>}
          {status.needsUpdate && api.installAddon && (
            <button type="button" className="btn small primary" disabled={running} onClick={() => void install()}>
              {translate("v{0}(으)로 올리기", [status.latestVersion])}
            </button>
          )}
          {api.removeAddon && (
            <button type="button" className="icon-button" disabled={running} aria-label={translate("제거")} data-tip={translate("제거")} onClick={() => void remove()}>
              <Trash2 size={15} />
            </button>
          )}
        </>
      ) : (
        <>
          <span className="muted">{running ? translate("서버를 먼저 정지해주세요.") : translate("아직 없어요. 넣으면 TPS·접속자·지도 위 자리가 보여요.")}</span>
          {api.installAddon && (
            <button type="button" className="btn small primary" disabled={running} onClick={() => void install()}>{translate("설치")}</button>
          )}
        </>
      )}
    </div>
  );
}
