// Scheduled tasks as the task screen shows and edits them.
import type { Task } from "../bindings";
import { translate } from "../i18n/runtime";

export function newTask(now: number = Date.now()): Task {
  return {
    id: `task-${now}`,
    name: "",
    enabled: true,
    serverId: "",
    kind: "command",
    command: "",
    message: "",
    schedule: "interval",
    intervalMinutes: 60,
    dailyTime: "04:30",
    lastRunAt: 0,
  };
}

/** The small line under a task's name: what it does, then when. */
export function taskSummary(task: Task, serverName: (id: string) => string | undefined): string {
  const server = serverName(task.serverId) ?? translate("삭제된 서버");
  const what =
    task.kind === "command" ? translate("{0}에 /{1}", [server, task.command]) : task.kind === "backup" ? translate("{0} 백업", [server]) : task.message;
  const when = task.schedule === "daily" ? translate("매일 {0}", [task.dailyTime]) : translate("{0}분마다", [task.intervalMinutes]);
  return `${what} · ${when}`;
}

/** The interval field's entry: empty or zero becomes 1, kept within 43,200 minutes. */
export function intervalEntry(text: string): number {
  const n = Math.floor(Number(text));
  if (!Number.isFinite(n) || n < 1) return 1;
  return Math.min(43_200, n);
}
