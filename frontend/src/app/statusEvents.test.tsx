// A server's status change reloads every list the window shows, not only the
// servers: a removal moves a server to the trash list too.
import { act, cleanup, render, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { listeningShell } from "../test-shell";

afterEach(() => {
  cleanup();
  delete window.ovBridge;
});

describe("the server-status event", () => {
  it("reloads the servers, the removed servers and the tasks; a removed-server list that fails says why", async () => {
    vi.resetModules();
    const asked: string[] = [];
    let trash: unknown = [];
    const { shell, handlers } = listeningShell(async (command) => {
      asked.push(command);
      if (command === "list_trash_instances") {
        if (trash instanceof Error) throw trash.message;
        return trash;
      }
      return command.startsWith("list_") ? [] : null;
    });
    window.ovBridge = shell;
    const { MainWindow } = await import("./MainWindow");
    const { trashList } = await import("../screens/lists");
    const { notices } = await import("../shell/notices");
    render(<MainWindow />);
    await waitFor(() => expect(handlers.has("server-status")).toBe(true));
    await waitFor(() => expect(asked).toContain("list_trash_instances"));
    const count = (command: string) => asked.filter((c) => c === command).length;
    const before = ["list_instances", "list_trash_instances", "list_tasks"].map(count);

    trash = [{ id: "t1", name: "옛 서버", path: "/srv/old", trashedAt: 1 }];
    await act(async () => handlers.get("server-status")!({ id: "s", status: "stopped" }));
    await waitFor(() => expect(trashList.get()).toHaveLength(1));
    expect(["list_instances", "list_trash_instances", "list_tasks"].map(count)).toEqual(before.map((n) => n + 1));

    trash = new Error("휴지통 목록을 읽을 수 없어요.");
    await act(async () => handlers.get("server-status")!({ id: "s", status: "stopped" }));
    await waitFor(() => expect(notices.get().error).toBe("휴지통 목록을 읽을 수 없어요."));
    expect(trashList.get()).toHaveLength(1);
  });
});
