import { describe, expect, it } from "vitest";
import { intervalEntry, newTask, taskSummary } from "./tasks";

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
