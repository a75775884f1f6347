// A page that missed events reads anew what it shows: the lists, and every
// console it holds rows of, from what the program keeps; a second miss while
// it reads comes after, once.
import { act, cleanup, render, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ConsoleRow } from "../console/lines";
import { listeningShell } from "../test-shell";

afterEach(() => {
  cleanup();
  delete window.ovBridge;
});

const row = (serverId: string, line: string, seq?: number): ConsoleRow => ({ serverId, line, stream: "stdout", noise: false, ansi: "", ...(seq ? { seq } : {}) });

describe("events missed on their way", () => {
  it("replaces each held console with the program's, keeps rows that came meanwhile, and reloads the lists", async () => {
    vi.resetModules();
    const asked: string[] = [];
    const kept: Record<string, ConsoleRow[]> = { a: [row("a", "1"), row("a", "2"), row("a", "3")], b: [row("b", "x")] };
    // the answers to get_console_logs wait until the test lets them go
    let waiting: (() => void)[] = [];
    const { shell, handlers } = listeningShell(async (command, args) => {
      asked.push(command);
      if (command === "get_console_logs") {
        const rows = [...(kept[String(args.id)] ?? [])];
        await new Promise<void>((done) => waiting.push(done));
        return rows;
      }
      return command.startsWith("list_") ? [] : null;
    });
    window.ovBridge = shell;
    const { MainWindow } = await import("./MainWindow");
    const { consoleLineStore } = await import("../console/store");
    render(<MainWindow />);
    await waitFor(() => expect(handlers.has("events-missed")).toBe(true));
    // the page's rows have a hole: "2" never came
    act(() => handlers.get("log:batch")!([row("a", "1"), row("a", "3"), row("b", "x")]));
    const lists = () => asked.filter((c) => c === "list_instances").length;
    const before = lists();
    const letGo = async () => {
      await waitFor(() => expect(waiting).toHaveLength(2));
      await act(async () => {
        const answers = waiting;
        waiting = [];
        for (const go of answers) go();
      });
    };

    await act(async () => handlers.get("events-missed")!({}));
    await act(async () => handlers.get("events-missed")!({}));  // while the first is read
    await act(async () => handlers.get("events-missed")!({}));
    // a line that comes while the answers are on their way stays after them
    kept.a.push(row("a", "4"));
    act(() => handlers.get("log:batch")!([row("a", "4")]));
    await letGo();
    await letGo();
    await new Promise((r) => setTimeout(r, 50));
    expect(waiting).toHaveLength(0);
    expect(consoleLineStore.get("a").map((r) => r.line)).toEqual(["1", "2", "3", "4"]);
    expect(consoleLineStore.get("b").map((r) => r.line)).toEqual(["x"]);
    expect(asked.filter((c) => c === "get_console_logs")).toHaveLength(4);
    expect(lists()).toBe(before + 2);
  });

  it("reads anew a console whose batch skipped places, and every held console when the screen comes back", async () => {
    vi.resetModules();
    const asked: string[] = [];
    const kept: Record<string, ConsoleRow[]> = { a: [1, 2, 3, 4].map((n) => row("a", `${n}`, n)), b: [row("b", "x", 1)] };
    const { shell, handlers } = listeningShell(async (command, args) => {
      if (command === "get_console_logs") {
        asked.push(String(args.id));
        return [...(kept[String(args.id)] ?? [])];
      }
      return command.startsWith("list_") ? [] : null;
    });
    window.ovBridge = shell;
    const { MainWindow } = await import("./MainWindow");
    const { consoleLineStore } = await import("../console/store");
    const view = render(<MainWindow />);
    await waitFor(() => expect(handlers.has("log:batch")).toBe(true));
    act(() => handlers.get("log:batch")!([row("a", "1", 1), row("b", "x", 1), row("a", "2", 2)]));
    expect(asked).toEqual([]);
    // "3" was lost on its way
    act(() => handlers.get("log:batch")!([row("a", "4", 4)]));
    await waitFor(() => expect(consoleLineStore.get("a").map((r) => r.line)).toEqual(["1", "2", "3", "4"]));
    expect(asked).toEqual(["a"]);
    // late, the batch that held it: nothing shown twice
    act(() => handlers.get("log:batch")!([row("a", "3", 3), row("a", "4", 4)]));
    expect(consoleLineStore.get("a").map((r) => r.line)).toEqual(["1", "2", "3", "4"]);

    // signed out and in again, to a program started anew: its lines are numbered afresh
    view.unmount();
    kept.a = [row("a", "new", 1)];
    render(<MainWindow />);
    await waitFor(() => expect(consoleLineStore.get("a").map((r) => r.line)).toEqual(["new"]));
    expect([...asked].sort()).toEqual(["a", "a", "b"]);
    act(() => handlers.get("log:batch")!([row("a", "next", 2)]));
    expect(consoleLineStore.get("a").map((r) => r.line)).toEqual(["new", "next"]);
  });
});
