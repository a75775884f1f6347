// Actions on a whole server, shared by the home cards and the server view's
// top bar, and the start and stop watches that turn an outcome into a notice.
import { api } from "../api";
import { translate, translateBackendText } from "../i18n/runtime";
import { consoleLineStore } from "../console/store";
import { reloadConsole } from "../console/reload";
import { confirm, prompt } from "../shell/dialogs";
import { busy, dismissNotice, finishPending, showError, showNotice, showPending } from "../shell/notices";
import { errorText } from "../bridge";
import { serverList, type ServerRow } from "./state";
import { isLive, isLocal } from "./status";

export interface Finding {
  level: string;
  title: string;
  fix: string;
}

interface StartWatch {
  id: string;
  name: string;
  at: number;
}

let startWatch: StartWatch | null = null;
const stopWatch = new Map<string, string>();

// Right after the press the list may still show the server as it was before
// the start: an end is believed only after this long.
const START_GRACE_MS = 3000;
let graceCheck: ReturnType<typeof setTimeout> | undefined;

/** Follows a start until the server is ready or ends; the pending notice tells the outcome. */
export function watchStart(server: ServerRow, now = Date.now()): void {
  startWatch = { id: server.id, name: server.name, at: now };
  // a server that ended during the grace sends no further list change, so
  // its end is looked at again once the grace is over
  clearTimeout(graceCheck);
  graceCheck = setTimeout(() => checkWatches(serverList.get().servers), START_GRACE_MS + 50);
}

/** A stop asked for from this window: the start that it ends is no failure. */
function stopAsked(id: string): void {
  if (startWatch?.id !== id) return;
  startWatch = null;
  clearTimeout(graceCheck);
}

/** Run after every change of the server list. */
export function checkWatches(servers: readonly ServerRow[], now = Date.now()): void {
  if (startWatch) {
    const watched = startWatch;
    const row = servers.find((s) => s.id === watched.id);
    const ended = !row || ((row.status === "stopped" || row.status === "crashed") && now - watched.at > START_GRACE_MS);
    if (ended) {
      startWatch = null;
      clearTimeout(graceCheck);
      if (!row) finishPending(translate("{0}이(가) 꺼졌어요.", [watched.name]));
      else {
        // nobody asked for this stop: the start failed, and the notice says why
        dismissNotice();
        showError(row.crashReason
          ? translate("{0}이(가) 켜지지 못하고 꺼졌어요. 종료 사유: {1}", [watched.name, translateBackendText(row.crashReason)])
          : translate("{0}이(가) 켜지지 못하고 꺼졌어요.", [watched.name]));
      }
    } else if (row?.ready) {
      startWatch = null;
      clearTimeout(graceCheck);
      finishPending(translate("{0}이(가) 켜졌어요!", [watched.name]));
    }
  }
  for (const [id, name] of [...stopWatch]) {
    const row = servers.find((s) => s.id === id);
    if (!row || row.status === "stopped" || row.status === "crashed") {
      stopWatch.delete(id);
      finishPending(translate("{0}을(를) 정지했어요.", [name]));
    }
  }
}

export const canStartStop = Boolean(api.startInstance && api.stopInstance);

export interface RunHooks {
  /** Shows the pre-start findings; the sheet's button calls run again with skipCheck. */
  showFindings(server: ServerRow, findings: Finding[]): void;
  /** At a start: what follows its answer (the view selects the console, unless the owner moved on meanwhile). */
  onStart(server: ServerRow): () => void;
}

/** The run button: start (after the pre-start check) or stop. */
export async function startOrStop(server: ServerRow, hooks: RunHooks, skipCheck = false): Promise<void> {
  if (server.checking) {
    showNotice(translate("{0}이(가) 켜져 있는지 아직 확인하는 중이에요. 잠시 뒤에 눌러주세요.", [server.name]));
    return;
  }
  const running = server.status === "running";
  if (!running && !skipCheck && api.precheckInstance) {
    let findings: Finding[] = [];
    try {
      findings = await api.precheckInstance(server.id);
    } catch {
      findings = [];
    }
    if (findings.length > 0) {
      hooks.showFindings(server, findings);
      return;
    }
  }
  let afterStart: (() => void) | null = null;
  if (running) {
    stopAsked(server.id);
    stopWatch.set(server.id, server.name);
    showPending(translate("{0}을(를) 정지하는 중이에요.", [server.name]));
  } else {
    afterStart = hooks.onStart(server);
    watchStart(server);
    showPending(translate("{0}을(를) 켜는 중이에요.", [server.name]));
    // the program empties its log as it launches: the new run's first lines
    // can reach the page before the start's own answer does
    consoleLineStore.clear(server.id);
  }
  const ok = await busy(async () => {
    if (running) await api.stopInstance!(server.id);
    else await api.startInstance!(server.id);
  });
  if (!ok) {
    if (!running && startWatch?.id === server.id) startWatch = null;
    stopWatch.delete(server.id);
    dismissNotice();
  }
  if (!running) {
    // a refused start leaves the last run's lines where they were
    if (!ok) reloadConsole(server.id).catch(() => {});
    afterStart?.();
  }
}

export async function restartServer(server: ServerRow): Promise<void> {
  if (!api.restartInstance) return;
  const yes = await confirm(
    translate("{0}을(를) 다시 시작할까요?", [server.name]),
    translate("월드를 저장하고 정지한 뒤 다시 켜요. 접속해 있던 사람은 잠시 끊겨요."),
    translate("다시 시작"),
  );
  if (!yes) return;
  stopAsked(server.id);
  await busy(() => api.restartInstance!(server.id), translate("{0}을(를) 다시 시작해요.", [server.name]));
}

export async function forceStopServer(server: ServerRow): Promise<void> {
  if (!api.forceStopInstance) return;
  const yes = await confirm(
    translate("{0}을(를) 강제로 끝낼까요?", [server.name]),
    translate("월드를 저장하지 않고 곧바로 끊어요. 마지막에 하던 일이 날아갈 수 있어요. 정지가 안 될 때만 써주세요."),
    translate("작업 끝내기"),
    true,
  );
  if (!yes) return;
  stopAsked(server.id);
  await busy(() => api.forceStopInstance!(server.id), translate("{0}을(를) 끝냈어요.", [server.name]));
}

export async function openFolder(server: ServerRow): Promise<void> {
  if (!api.openServerFolder) return;
  try {
    await api.openServerFolder(server.id, null);
  } catch (error) {
    showError(errorText(error));
  }
}

export async function renameServer(server: ServerRow): Promise<void> {
  if (!api.renameInstance) return;
  const name = await prompt(translate("서버 이름 변경"), translate("새 이름"), server.name, translate("이름 변경"));
  if (!name || name === server.name) return;
  await busy(() => api.renameInstance!({ id: server.id, name }), translate("서버 이름을 {0}(으)로 변경했어요.", [name]));
}

export async function duplicateServer(server: ServerRow, scrollTo: (id: string) => void): Promise<void> {
  if (!api.duplicateInstance) return;
  const yes = await confirm(
    translate("{0}을(를) 복제할까요?", [server.name]),
    translate("서버 폴더를 통째로 복사해요. 백업 폴더는 복사하지 않으며, 복제본에는 비어 있는 다른 포트를 배정해 설정 파일에도 기록해요."),
    translate("복제하기"),
  );
  if (!yes) return;
  let copyId = "";
  const ok = await busy(
    async () => {
      const copy: { id: string } = await api.duplicateInstance!(server.id);
      copyId = copy.id;
    },
    translate("복제본을 만들었어요!"),
    translate("복제하는 중이에요…"),
  );
  if (ok && copyId) scrollTo(copyId);
}

/**
 * A server registered in place, on an SSH host or on a panel only leaves the
 * list: nothing of it is kept to restore, so the trash wording would promise
 * what the program does not do.
 */
export function removesOnlyFromList(server: ServerRow): boolean {
  return Boolean(server.linked || server.remoteHost || server.panelHost);
}

export async function removeServer(server: ServerRow, leave: () => void): Promise<void> {
  if (!api.trashInstance) return;
  const listOnly = removesOnlyFromList(server);
  const yes = listOnly
    ? await confirm(
        translate("{0}을(를) 목록에서 뺄까요?", [server.name]),
        translate("등록만 지워요. 서버 폴더와 파일은 그 자리에 그대로 남아요: {0}", [server.path]),
        translate("목록에서 빼기"),
      )
    : await confirm(
        translate("{0}을(를) 휴지통으로 이동할까요?", [server.name]),
        translate("서버 폴더와 설정을 휴지통에 보관해요. 나중에 사이드바에서 복원할 수 있어요."),
        translate("휴지통으로 이동"),
      );
  if (!yes) return;
  const done = listOnly
    ? translate("{0}을(를) 목록에서 뺐어요. 폴더는 그대로예요.", [server.name])
    : translate("서버를 앱 휴지통으로 이동했어요.");
  if (await busy(() => api.trashInstance!(server.id), done)) leave();
}

/** Local servers that still run hold the window open. */
export function serversHoldingWindow(servers: readonly ServerRow[] = serverList.get().servers): ServerRow[] {
  return servers.filter((s) => isLocal(s) && isLive(s));
}
