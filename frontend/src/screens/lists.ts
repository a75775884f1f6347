// The lists behind the three sidebar screens: scheduled tasks, removed
// servers and Java processes, each replaced by the answers of its commands.
import type { JavaProcess, Task, TrashEntry } from "../bindings";
import { api } from "../api";
import { errorText } from "../bridge";
import { reloadAppSettings } from "../settings/appSettings";
import { showError } from "../shell/notices";
import { createStore } from "../store";

export const taskList = createStore<Task[]>([]);
export const trashList = createStore<TrashEntry[]>([]);
export const javaList = createStore<JavaProcess[]>([]);

function listOr<T>(value: T[] | null | undefined): T[] {
  return Array.isArray(value) ? value : [];
}

/**
 * Tasks, removed servers and the app settings, with the full reload; failures
 * keep the last values, and a removed-server list that cannot be read says why.
 */
export async function reloadSideLists(): Promise<void> {
  await Promise.all([
    reloadAppSettings(),
    api.listTasks?.().then((l: Task[]) => taskList.set(listOr(l)), () => {}),
    api.listTrashInstances?.().then((l: TrashEntry[]) => trashList.set(listOr(l)), (e: unknown) => showError(errorText(e))),
  ]);
}

/** A failed listing reads as empty. */
export async function reloadJava(): Promise<void> {
  if (!api.listJavaProcesses) return;
  javaList.set(listOr<JavaProcess>(await api.listJavaProcesses().catch(() => [])));
}
