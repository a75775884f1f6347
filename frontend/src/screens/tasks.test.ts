import { describe, expect, it } from "vitest";
import { dailyMinute, intervalEntry, newTask, nextRun, taskSummary } from "./tasks";

const names = (id: string) => ({ s1: "생존 서버" } as Record<string, string>)[id];

describe("task rows", () => {
  it("a new task starts as a command every 60 minutes", () => {
    expect(newTask(1700000000000)).toMatchObject({ id: "task-1700000000000", enabled: true, kind: "command", schedule: "interval", intervalMinutes: 60, dailyTime: "04:30", serverId: "" });
  });

  it.each([
    [{ kind: "command", serverId: "s1", command: "save-all" }, "생존 서버에 /save-all · 60분마다"],
    [{ kind: "backup", serverId: "s1", schedule: "daily" }, "생존 서버 백업 · 매일 04:30"],
    [{ kind: "backup", serverId: "gone" }, "삭제된 서버 백업 · 60분마다"],
    [{ kind: "notify", message: "백업 확인할 시간이에요" }, "백업 확인할 시간이에요 · 60분마다"],
  ])("%o", (over, line) => expect(taskSummary({ ...newTask(1), ...over }, names)).toBe(line));

  it.each([["", 1], ["0", 1], ["-3", 1], ["15", 15], ["99999", 43200], ["abc", 1]])("interval %s reads %i", (text, n) => expect(intervalEntry(text)).toBe(n));
});

// local times of June 2024, in seconds, as the scheduler's clock reads them
const at = (day: number, hour: number, minute: number, second = 0) => new Date(2024, 5, day, hour, minute, second).getTime() / 1000;

describe("a task's next run", () => {
  const daily = (dailyTime: string, lastRunAt: number) => ({ ...newTask(1), schedule: "daily", dailyTime, lastRunAt });
  const every = (intervalMinutes: number, lastRunAt: number) => ({ ...newTask(1), intervalMinutes, lastRunAt });
  it.each([
    ["a daily task saved at 09:54 for 04:00 runs at 04:00 the next day", daily("04:00", at(1, 9, 54)), at(1, 9, 55), at(2, 4, 0)],
    ["a daily task saved at 03:00 for 04:00 runs at 04:00 today", daily("04:00", at(1, 3, 0)), at(1, 3, 1), at(1, 4, 0)],
    ["a daily task that last ran yesterday and missed 04:00 runs at the next tick", daily("04:00", at(1, 4, 0, 5)), at(2, 10, 0), "due"],
    ["a daily task that ran at 04:00 today runs at 04:00 tomorrow", daily(" 4:0 ", at(2, 4, 0, 5)), at(2, 4, 0, 40), at(3, 4, 0)],
    ["a daily task with a time it cannot read never runs", daily("24:00", 0), at(1, 12, 0), null],
    ["a new interval task runs at the next tick", every(60, 0), at(1, 12, 0), "due"],
    ["an interval task runs its minutes after its last run", every(90, at(1, 12, 0)), at(1, 12, 30), at(1, 13, 30)],
    ["an interval task past its time runs at the next tick", every(5, at(1, 12, 0)), at(1, 12, 6), "due"],
    ["a task switched off never runs by itself", { ...every(5, 0), enabled: false }, at(1, 12, 0), null],
  ] as const)("%s", (_, task, now, next) => expect(nextRun(task as never, now)).toBe(next));

  it.each([["04:30", 270], [" 4 : 5 ", 245], ["+4:30", 270], ["24:00", null], ["12:60", null], ["04:30:00", null], ["0430", null], ["-1:30", null], ["", null]])(
    "%j reads as minute %j of the day", (text, minute) => expect(dailyMinute(text)).toBe(minute));
});
