// The lists behind the three sidebar screens: scheduled tasks, removed
// servers and Java processes, each replaced by the answers of its commands.
import type { JavaProcess, Task, TrashEntry } from "../bindings";
import { api } from "../api";
import { callsOf, errorText, standingRound, standingRounds } from "../bridge";
import { reloadAppSettings } from "../settings/appSettings";
import { showError } from "../shell/notices";
import { keepEqual } from "../sameAnswer";
import { createStore } from "../store";

export const taskList = createStore<Task[]>([]);
export const trashList = createStore<TrashEntry[]>([]);
export const javaList = createStore<JavaProcess[]>([]);
// whether a list has had its first answer: until then its screen says it is loading
export const tasksAnswered = createStore(false);
export const javaAnswered = createStore(false);

function listOr<T>(value: T[] | null | undefined): T[] {
  return Array.isArray(value) ? value : [];
}

/** Takes a task list the back end answered; an answer that is no list shows none. */
export function showTasks(list: Task[] | null | undefined): void {
  taskList.set(listOr(list));
  tasksAnswered.set(true);
}

/** The task list for a screen opened before the first one came; a failure is said, and then the list is taken as it is. */
export async function firstTasks(): Promise<void> {
  if (tasksAnswered.get()) return;
  if (!api.listTasks) return tasksAnswered.set(true);
  await api.listTasks().then(showTasks, (e: unknown) => {
    showError(errorText(e));
    tasksAnswered.set(true);
  });
}

/**
 * Tasks, removed servers and the app settings, with the full reload; failures
 * keep the last values, and a removed-server list that cannot be read says why.
 */
export async function reloadSideLists(): Promise<void> {
  await Promise.all([
    reloadAppSettings(),
    api.listTasks?.().then(showTasks, () => {}),
    api.listTrashInstances?.().then((l: TrashEntry[]) => trashList.set(listOr(l)), (e: unknown) => showError(errorText(e))),
  ]);
}

/**
 * The Java processes as a standing round of the window, every `every` ms;
 * unless `withMemory`, a change of their memory alone is not told (only the
 * Java screen shows it). Null where the window runs no rounds.
 */
export function standJavaList(every: number, withMemory: boolean): (() => void) | null {
  const list = api.listJavaProcesses;
  if (!standingRounds || !list) return null;
  return standingRound(callsOf(() => list()), every, { ignore: withMemory ? [] : ["memoryMib"] }, ([answer]) => {
    const found = answer && "ok" in answer ? listOr<JavaProcess>(answer.ok as JavaProcess[]) : [];
    javaList.set((kept) => keepEqual(kept, found));
    javaAnswered.set(true);
  });
}

/** A failed listing reads as empty. */
export async function reloadJava(): Promise<void> {
  if (!api.listJavaProcesses) return;
  const found = listOr<JavaProcess>(await api.listJavaProcesses().catch(() => []));
  javaList.set((kept) => keepEqual(kept, found));
  javaAnswered.set(true);
}
