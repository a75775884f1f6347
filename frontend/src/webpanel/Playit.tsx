// The playit controls of the server view: the card at the end of the overview
// and the chip in the console's header. Both read one shared state, polled
// while either is shown.
import { Check, Cloud, Copy, Square, Unlink } from "lucide-react";
import type { Status } from "../bindings";
import { api } from "../api";
import { errorText } from "../bridge";
import { translate, translateBackendText } from "../i18n/runtime";
import type { ServerRow } from "../servers/state";
import { confirm } from "../shell/dialogs";
import { clearError, showError, showNotice } from "../shell/notices";
import { openOutside } from "../shell/outside";
import { answered, usePoll } from "../shell/visibility";
import { keepEqual } from "../sameAnswer";
import { createStore, useStore } from "../store";
import { copyAddress, useCopyMark } from "./copy";
import { playitLine, serverTunnel, type PlayitLine } from "./model";
import "./webpanel.css";

export const playit = createStore<{ state: Status | null; busy: boolean }>({ state: null, busy: false });

export const canPlayit = Boolean(api.playitState);
// Linking and unlinking are the window's alone: a browser sees an account
// linked there, and nothing of the card before one is.
const canLink = Boolean(api.playitClaim);
const canForget = Boolean(api.playitForget);

export const PLAYIT_POLL_MS = 4000;

async function reloadPlayit(): Promise<void> {
  try {
    const state = await api.playitState!();
    playit.set((s) => ({ ...s, state }));
  } catch {
    // a failed load keeps the last state
  }
}

/** Polls while a card or chip is shown: at once, then at the visibility-scaled interval; the page hears only a changed state. */
export function usePlayitPolling(enabled: boolean): void {
  usePoll(() => void api.playitState?.(), PLAYIT_POLL_MS, enabled && canPlayit, ([answer]) => {
    const state = answered<Status>(answer);
    if (state) playit.set((s) => keepEqual(s, { ...s, state }));
  }, "playit");
}

async function withBusy(run: () => Promise<unknown>): Promise<void> {
  clearError();
  playit.set((s) => ({ ...s, busy: true }));
  try {
    await run();
  } catch (error) {
    showError(errorText(error));
  } finally {
    playit.set((s) => ({ ...s, busy: false }));
  }
}

const takeState = (state: Status) => playit.set((s) => ({ ...s, state }));

function link(): Promise<void> {
  return withBusy(async () => {
    const url = await api.playitClaim!();
    await reloadPlayit();
    // the owner approves the link in the system browser
    openOutside(url);
  });
}

async function expose(server: ServerRow): Promise<void> {
  if (!(await confirm(translate("이 서버가 인터넷에 공개돼요"),
    translate("주소를 아는 사람은 누구나 접속을 시도할 수 있어요. 아무나 못 들어오게 화이트리스트를 켜 두고, online-mode를 끄지 마세요. 웹 패널은 이 주소로 열리지 않아요 — 마인크래프트 포트만 열려요."),
    translate("알고 있어요, 열게요")))) return;
  await withBusy(async () => {
    takeState(await api.playitExpose!(server.id));
    showNotice(translate("밖에 열었어요. 주소가 붙는 데 잠깐 걸려요."));
  });
}

function unexpose(server: ServerRow): Promise<void> {
  return withBusy(async () => {
    takeState(await api.playitUnexpose!(server.id));
    showNotice(translate("밖에서 닫았어요."));
  });
}

async function forget(): Promise<void> {
  if (!(await confirm(translate("playit 연결을 끊을까요?"),
    translate("로컬에 둔 비밀 키를 지우고 데몬을 꺼요. 밖에 열어 둔 서버는 다시 연결할 때까지 닫혀요."), translate("끊기"), true))) return;
  clearError();
  try {
    takeState(await api.playitForget!());
  } catch (error) {
    showError(errorText(error));
  }
}

function lineText(line: PlayitLine): string {
  switch (line.text) {
    case "loading": return translate("불러오는 중…");
    case "disabled": return translate("playit 대시보드에서 꺼 둔 터널이에요.");
    case "linked": return translate("playit 연결됨");
    case "asleep": return translate("playit이 꺼져 있어요 — 서버를 열면 다시 켜요.");
    case "closed": return translate("아직 밖에 안 열려 있어요. 열면 친구가 칠 주소가 생겨요.");
    case "waiting": return translate("브라우저에서 승인해주세요.");
    case "rejected": return translate("브라우저에서 거절했어요. 다시 시도할 수 있어요.");
    case "expired": return translate("승인 시간이 지났어요. 다시 시도해주세요.");
    case "failed": return `${translate("연결에 실패했어요:")} ${translateBackendText(line.error)}`;
    case "hint": return translate("playit을 연결하면 집 IP나 포트포워딩 없이 친구가 접속할 수 있어요.");
  }
}

function LinkButton({ small = false }: { small?: boolean }) {
  const { state, busy } = useStore(playit);
  const waiting = state?.claim?.state === "waiting";
  return (
    <button type="button" className={`ghost-button${small ? " small" : ""}`} disabled={busy || waiting} onClick={() => void link()}>
      <Cloud size={14} aria-hidden="true" /> {waiting ? translate("승인 기다리는 중…") : translate("playit 연결하기")}
    </button>
  );
}

function OpenButton({ server, open, small = false }: { server: ServerRow; open: boolean; small?: boolean }) {
  const { busy } = useStore(playit);
  if (open) {
    // the chip's close button stays as short as it is; the card's says it is working
    return (
      <button type="button" className={`ghost-button${small ? " small" : ""}`} disabled={busy} onClick={() => void unexpose(server)}>
        {!small && <Square size={14} aria-hidden="true" />} {busy && !small ? translate("잠시만요…") : translate("밖에서 닫기")}
      </button>
    );
  }
  return (
    <button type="button" className={`ghost-button${small ? " small" : ""}`} disabled={busy} onClick={() => void expose(server)}>
      <Cloud size={14} aria-hidden="true" /> {busy ? translate("잠시만요…") : translate("밖에 열기")}
    </button>
  );
}

export function PlayitCard({ server }: { server: ServerRow }) {
  const { state } = useStore(playit);
  const copied = useCopyMark();
  usePlayitPolling(true);
  const tunnel = serverTunnel(state, server.port);
  const status = lineText(playitLine(state, server.port));
  const error = state?.error ? ` · ${translateBackendText(state.error)}` : "";
  if (!canLink && !state?.hasSecret) return null;
  return (
    <section className="setting-card playit-card">
      <div className="playit-row">
        <div className="playit-left">
          <h3>{translate("외부 접속 주소")} <small className="muted">playit.gg</small></h3>
          {tunnel ? (
            <button type="button" className="web-address" data-tip={translate("눌러서 복사")} disabled={!tunnel.address}
              onClick={() => void copyAddress(tunnel.address, "playit", copied)}>
              <span className="mono">{tunnel.address || translate("주소를 배정하는 중…")}</span>
              {copied.mark === "playit" ? <Check size={14} aria-hidden="true" /> : <Copy size={14} aria-hidden="true" />}
              <small>{status}{error}</small>
            </button>
          ) : (
            <p className="playit-status">
              <small data-tip={status}>{status}</small>
              {!state?.hasSecret && state?.claim?.state === "waiting" && state.claim.url && (
                <> <button type="button" className="link-button" onClick={() => openOutside(state.claim!.url)}>{state.claim.url}</button></>
              )}
              {error && <small>{error}</small>}
            </p>
          )}
        </div>
        <div className="playit-right">
          {!state?.hasSecret ? (
            <LinkButton />
          ) : (
            <>
              <OpenButton server={server} open={Boolean(tunnel)} />
              {canForget && (
                <button type="button" className="icon-button" aria-label={translate("playit 연결 끊기")} data-tip={translate("playit 연결 끊기")} onClick={() => void forget()}>
                  <Unlink size={16} />
                </button>
              )}
            </>
          )}
        </div>
      </div>
    </section>
  );
}

export function PlayitChip({ server }: { server: ServerRow }) {
  const { state } = useStore(playit);
  const copied = useCopyMark();
  usePlayitPolling(true);
  if (!state) return null;
  if (!state.hasSecret) return canLink ? <div className="playit-chip"><LinkButton small /></div> : null;
  const tunnel = serverTunnel(state, server.port);
  return (
    <div className="playit-chip">
      {tunnel && (
        <button type="button" className="ghost-button small" data-tip={translate("눌러서 복사")} disabled={!tunnel.address}
          onClick={() => void copyAddress(tunnel.address, "playit", copied)}>
          <small>{translate("접속 주소")}</small>
          <span className="mono">{tunnel.address || translate("주소를 배정하는 중…")}</span>
          {copied.mark === "playit" ? <Check size={12} aria-hidden="true" /> : <Copy size={12} aria-hidden="true" />}
        </button>
      )}
      <OpenButton server={server} open={Boolean(tunnel)} small />
    </div>
  );
}
