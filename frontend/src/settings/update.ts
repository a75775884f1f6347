// The self-update flow of the window: the quiet background checks, the offer,
// stopping this computer's servers, download and install with progress, and
// the relaunch. The updater itself is the window's (beside the command table).
import { api } from "../api";
import { call, errorText, listen } from "../bridge";
import { translate } from "../i18n/runtime";
import { serverList } from "../servers/state";
import { confirm } from "../shell/dialogs";
import { clearError, showError, showNotice } from "../shell/notices";
import { createStore } from "../store";

export type Stage = "idle" | "checking" | "none" | "found" | "downloading" | "stopping" | "ready";

export interface UpdateState {
  stage: Stage;
  version?: string;
  notes?: string;
  percent?: number;
}

interface Offer {
  version: string;
  body: string;
}

export const updateState = createStore<UpdateState>({ stage: "idle" });
let putOff: string | null = null;

const findUpdate = () => call<Offer | null>("updater_check");

// only the newest check may set the state: an older answer arriving late
// would take an offer away again
let checks = 0;

export async function checkForUpdate(quiet: boolean): Promise<void> {
  if (quiet && !["idle", "none"].includes(updateState.get().stage)) return;
  const mine = ++checks;
  updateState.set({ stage: "checking" });
  try {
    const offer = await findUpdate();
    if (mine !== checks) return;
    if (!offer || (quiet && offer.version === putOff)) {
      updateState.set({ stage: "none" });
      if (!offer && !quiet) showNotice(translate("지금이 가장 새 버전이에요."));
      return;
    }
    updateState.set({ stage: "found", version: offer.version, notes: offer.body });
  } catch (error) {
    if (mine !== checks) return;
    updateState.set({ stage: "idle" });
    if (!quiet) showError(errorText(error));
  }
}

export function putOffUpdate(): void {
  putOff = updateState.get().version ?? null;
  updateState.set({ stage: "none" });
}

export async function installUpdate(): Promise<void> {
  const running = serverList.get().servers.filter((s) => !s.remoteHost && !s.panelHost && s.status === "running");
  if (running.length > 0 && !(await confirm(translate("지금 업데이트하면 서버가 꺼져요"),
    translate("{0}이(가) 켜져 있어요. 새 버전을 깔기 전에 서버에 정지 명령을 보내고 다 꺼질 때까지 기다려요(최대 25초). 접속 중인 사람은 튕겨요. 지금 하시겠어요?", [running.map((s) => s.name).join(", ")]),
    translate("그래도 업데이트")))) return;
  clearError();
  const off = listen("update-progress", (payload) => {
    const p = payload as { received?: number; total?: number; finished?: boolean };
    updateState.set((s) => {
      if (s.stage !== "downloading") return s;
      if (p.finished) return { ...s, stage: "ready", percent: 100 };
      return { ...s, percent: p.total ? Math.round(((p.received ?? 0) / p.total) * 100) : 0 };
    });
  });
  try {
    // the offer on the screen may be older than what the host has now
    const offer = await findUpdate();
    if (!offer) {
      updateState.set({ stage: "none" });
      return;
    }
    const version = offer.version;
    updateState.set({ stage: "downloading", version, percent: 0 });
    // false: the updater's own look found nothing to install, so nothing
    // may be stopped or restarted
    if (!(await call<boolean>("updater_install"))) {
      updateState.set({ stage: "none" });
      return;
    }
    if (running.length > 0) {
      updateState.set({ stage: "stopping", version });
      await api.stopServersForUpdate?.();
    }
    updateState.set({ stage: "ready", version, percent: 100 });
    await call("updater_relaunch");
  } catch (error) {
    updateState.set({ stage: "idle" });
    showError(errorText(error));
  } finally {
    void off.then((f) => f());
  }
}

/** The quiet checks of the window: 4 s after the start, then every 10 minutes while nothing is offered. */
export function startUpdateChecks(): () => void {
  const first = setTimeout(() => void checkForUpdate(true), 4000);
  const every = setInterval(() => void checkForUpdate(true), 10 * 60_000);
  return () => {
    clearTimeout(first);
    clearInterval(every);
  };
}

/** The line that says where the update stands. */
export function stageText(state: UpdateState): string {
  switch (state.stage) {
    case "found": return translate("새 버전 {0}이(가) 나왔어요.", [state.version ?? ""]);
    case "downloading": return translate("다운로드 중… {0}%", [state.percent ?? 0]);
    case "stopping": return translate("켜져 있는 서버를 정지하는 중이에요…");
    case "ready": return translate("다운로드를 마쳤어요. 앱을 다시 시작해요.");
    case "checking": return translate("확인하는 중…");
    default: return translate("지금이 가장 새 버전이에요.");
  }
}
