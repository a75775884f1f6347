// Scheduled tasks as the task screen shows and edits them.
import type { Task } from "../bindings";
import { formatDateTime, translate } from "../i18n/runtime";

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

/** "HH:MM" as the scheduler reads it: minute of the day, or null. */
export function dailyMinute(text: string): number | null {
  const whole = text.trim();
  const colon = whole.indexOf(":");
  if (colon < 0) return null;
  const [hour, minute] = [whole.slice(0, colon), whole.slice(colon + 1)].map((p) => p.trim());
  if (!/^\+?\d+$/.test(hour) || !/^\+?\d+$/.test(minute)) return null;
  const h = Number(hour), m = Number(minute);
  return h > 23 || m > 59 ? null : h * 60 + m;
}

/**
 * When the scheduler runs the task next, in seconds since the epoch, by the
 * same rule it uses: "due" when the next tick (at most 30 s away) runs it;
 * null when it never runs by itself (off, or a schedule it cannot read).
 */
export function nextRun(task: Task, now: number = Date.now() / 1000): number | "due" | null {
  if (!task.enabled) return null;
  if (task.schedule === "interval") {
    if (task.intervalMinutes === 0) return null;
    if (task.lastRunAt === 0) return "due";
    const at = task.lastRunAt + task.intervalMinutes * 60;
    return at <= now ? "due" : at;
  }
  if (task.schedule !== "daily") return null;
  const minute = dailyMinute(task.dailyTime);
  if (minute === null) return null;
  const target = (daysAhead: number) => {
    const d = new Date(now * 1000);
    d.setDate(d.getDate() + daysAhead);
    d.setHours(Math.floor(minute / 60), minute % 60, 0, 0);
    return Math.floor(d.getTime() / 1000);
  };
  const today = target(0);
  if (task.lastRunAt < today) return now >= today ? "due" : today;
  return target(1);
}

/** The row's note of the next run, or "" when the task does not run by itself. */
export function nextRunText(task: Task, now?: number): string {
  const at = nextRun(task, now);
  if (at === null) return "";
  return at === "due" ? translate("곧 해요") : translate("다음: {0}", [formatDateTime(at)]);
}
