// Closing the window: while a local server runs the close guard lists it and
// the window stays until the user asks to stop and close; with nothing
// running the window closes at once. The title bar's button takes the same road.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeWindowShell } from "../test-shell";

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
  const close = vi.fn(() => Promise.resolve(null));
  const shell = fakeWindowShell(
    async (command) => (command === "list_instances" ? rows.map(server) : null),
    undefined,
    close,
  );
  vi.resetModules();
  window.ovBridge = shell;
  const { MainWindow } = await import("./MainWindow");
  render(<MainWindow />);
  await waitFor(() => expect(shell.closeHandler()).not.toBeNull());
  await waitFor(() => expect(screen.getAllByText(rows[0].name).length).toBeGreaterThan(0));
  return {
    close,
    request: () => act(() => shell.closeHandler()!(null)),
    titleBarClose: () => fireEvent.click(screen.getByRole("button", { name: "닫기" })),
  };
}

const RUNNING = [
  { id: "a", name: "야생 서버", status: "running" },
  { id: "b", name: "로비", status: "stopped" },
  { id: "c", name: "원격 서버", status: "running", remoteHost: "ssh-1" },
];

describe("closing the window", () => {
  afterEach(() => {
    cleanup();
    delete window.ovBridge;
  });

  it.each([
    ["the window manager", "request"],
    ["the title bar's button", "titleBarClose"],
  ] as const)("keeps the window on a close from %s and lists the local servers that still run", async (_, road) => {
    const mounted = await mountWith(RUNNING);
    mounted[road]();
    const list = await screen.findByRole("list", { name: "실행 중인 서버" });
    expect(screen.getByText("앱을 닫기 전에 서버를 정지해주세요.")).toBeTruthy();
    expect([...list.querySelectorAll(".name")].map((n) => n.textContent)).toEqual(["야생 서버"]);
    fireEvent.click(screen.getByRole("button", { name: "확인" }));
    await waitFor(() => expect(screen.queryByText("앱을 닫기 전에 서버를 정지해주세요.")).toBeNull());
    expect(mounted.close).not.toHaveBeenCalled();
  });

  it("closes for real only once the user asks to stop the servers and close", async () => {
    const { close, titleBarClose } = await mountWith(RUNNING);
    titleBarClose();
    fireEvent.click(await screen.findByRole("button", { name: "모두 정지하고 닫기" }));
    await waitFor(() => expect(close).toHaveBeenCalledTimes(1));
  });

  it("closes at once when no local server runs", async () => {
    const { close, titleBarClose } = await mountWith([{ id: "b", name: "로비", status: "stopped" }]);
    titleBarClose();
    await waitFor(() => expect(close).toHaveBeenCalledTimes(1));
    expect(screen.queryByText("앱을 닫기 전에 서버를 정지해주세요.")).toBeNull();
  });
});
