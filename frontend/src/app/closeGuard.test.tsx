// Closing the window: while a local server runs the close guard lists it and
// the window stays; with nothing running the window closes at once.
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Handler, WindowBridge } from "../bridge";

type Row = { id: string; name: string; status: string; remoteHost?: string };

function server(row: Row) {
  return {
    id: row.id, name: row.name, status: row.status, ready: row.status === "running",
    core: "Paper", version: "1.21.1", path: "/srv/" + row.id, port: 25565, checking: false,
    remoteHost: row.remoteHost ?? "", panelHost: "", linked: false, crashRestart: false,
    startWithApp: false, maxMemoryMib: 2048, minMemoryMib: 0, jvmArgs: "", javaPath: "",
    crashReason: null, createdAt: 1, lastRunAt: 0, launchMode: "jar", customCommand: "",
  };
}

async function mountWith(rows: Row[]) {
  let requested: Handler | null = null;
  const close = vi.fn(() => Promise.resolve(null));
  const never = () => Promise.resolve(null);
  const shell: WindowBridge = {
    invoke: async (command) => {
      if (command === "list_instances") return rows.map(server);
      if (command === "trash_count" || command === "count_trash") return 0;
      return null;
    },
    listen: () => Promise.resolve(() => {}),
    window: {
      minimize: never, toggleMaximize: never, isMaximized: never, close, startDragging: never,
      onCloseRequested: (handler: Handler) => {
        requested = handler;
        return Promise.resolve(() => {});
      },
      onResized: () => Promise.resolve(() => {}),
    },
  };
  vi.resetModules();
  window.ovBridge = shell;
  const { MainWindow } = await import("./MainWindow");
  render(<MainWindow />);
  await waitFor(() => expect(requested).not.toBeNull());
  await waitFor(() => expect(screen.getAllByText(rows[0].name).length).toBeGreaterThan(0));
  return { close, request: () => act(() => requested!(null)) };
}

describe("closing the window", () => {
  afterEach(() => {
    cleanup();
    delete window.ovBridge;
  });

  it("keeps the window and lists the local servers that still run", async () => {
    const { close, request } = await mountWith([
      { id: "a", name: "야생 서버", status: "running" },
      { id: "b", name: "로비", status: "stopped" },
      { id: "c", name: "원격 서버", status: "running", remoteHost: "ssh-1" },
    ]);
    request();
    const list = await screen.findByRole("list", { name: "실행 중인 서버" });
    expect(screen.getByText("앱을 닫기 전에 서버를 정지해주세요.")).toBeTruthy();
    expect([...list.querySelectorAll(".name")].map((n) => n.textContent)).toEqual(["야생 서버"]);
    expect(close).not.toHaveBeenCalled();
  });

  it("closes at once when no local server runs", async () => {
    const { close, request } = await mountWith([{ id: "b", name: "로비", status: "stopped" }]);
    request();
    await waitFor(() => expect(close).toHaveBeenCalledTimes(1));
    expect(screen.queryByText("앱을 닫기 전에 서버를 정지해주세요.")).toBeNull();
  });
});
