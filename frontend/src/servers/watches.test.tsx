// After a start the pending notice ends with the outcome, also when the server
// ends during the first seconds and the list does not change again; a crashed
// server keeps its console, next to the overview that says why it ended.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeWindowShell } from "../test-shell";

function row(status: string, extra: Record<string, unknown> = {}) {
  return { id: "s", name: "야생", status, ready: false, core: "Paper", version: "1.21.1", path: "/srv/s", port: 25565, maxMemoryMib: 2048, ...extra };
}

describe("the start watch", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each([
    ["crashed", "종료 코드 1", "야생이 켜지지 못하고 꺼졌어요. 종료 사유: 종료 코드 1"],
    ["stopped", null, "야생이 켜지지 못하고 꺼졌어요."],
  ])("ends once the grace is over with the error notice for a server that %s right after the press", async (status, crashReason, error) => {
    vi.resetModules();
    vi.useFakeTimers();
    const { watchStart, checkWatches } = await import("./actions");
    const { serverList } = await import("./state");
    const { notices, showPending } = await import("../shell/notices");
    watchStart(row("stopped"));
    showPending("야생을 켜는 중이에요.");
    serverList.set({ servers: [row(status, { crashReason })], firstLoad: false });
    vi.advanceTimersByTime(1000);
    checkWatches(serverList.get().servers);
    expect(notices.get()).toMatchObject({ pending: true, text: "야생을 켜는 중이에요." });
    vi.advanceTimersByTime(2100);
    expect(notices.get()).toMatchObject({ error, leaving: true });
    vi.advanceTimersByTime(300);
    expect(notices.get()).toMatchObject({ error, text: null });
  });

  it("says in English why a start ended, the reason in English too", async () => {
    vi.resetModules();
    vi.useFakeTimers();
    const { setLanguage } = await import("../i18n/runtime");
    await setLanguage("en", undefined);
    const { watchStart } = await import("./actions");
    const { serverList } = await import("./state");
    const { notices } = await import("../shell/notices");
    watchStart(row("stopped"));
    serverList.set({ servers: [row("crashed", { crashReason: "종료 코드 1" })], firstLoad: false });
    vi.advanceTimersByTime(3100);
    expect(notices.get().error).toBe("야생 stopped before it was up. Reason: exit code 1");
  });

  it("keeps the good news for a stop that was asked for while the server started", async () => {
    vi.resetModules();
    vi.useFakeTimers({ toFake: ["Date", "setTimeout", "clearTimeout"] });
    let listed = [row("running")];
    window.ovBridge = fakeWindowShell(async (command) => {
      if (command === "stop_instance") listed = [row("stopped")];
      return command === "list_instances" ? listed : null;
    });
    const { watchStart, checkWatches, startOrStop } = await import("./actions");
    const { serverList } = await import("./state");
    const { notices } = await import("../shell/notices");
    watchStart(row("stopped"));
    await startOrStop(row("running") as never, { showFindings() {}, onStart: () => () => {} });
    checkWatches(serverList.get().servers);
    expect(notices.get().text).toBe("야생을 정지했어요.");
    vi.advanceTimersByTime(3100);
    checkWatches([row("stopped")]);
    expect(notices.get()).toMatchObject({ error: null, pending: false, text: "야생을 정지했어요." });
    delete window.ovBridge;
  });

  it("ends with the good news when the server gets ready", async () => {
    vi.resetModules();
    const { watchStart, checkWatches } = await import("./actions");
    const { notices, showPending } = await import("../shell/notices");
    watchStart(row("stopped"));
    showPending("야생을 켜는 중이에요.");
    checkWatches([row("running", { ready: true })]);
    expect(notices.get()).toMatchObject({ pending: false, text: "야생이 켜졌어요!" });
  });
});

describe("a crash in the server view", () => {
  afterEach(() => {
    cleanup();
    delete window.ovBridge;
  });

  it("keeps the console with its last lines and offers the overview with the exit code", async () => {
    vi.resetModules();
    let listed = [row("running", { ready: true })];
    window.ovBridge = fakeWindowShell(async (command) => {
      if (command === "list_instances") return listed;
      if (command === "get_console_logs") return [{ serverId: "s", line: "[12:00:01] [Server thread/ERROR]: This crash report has been saved to: /srv/s/crash.txt", stream: "stdout", noise: false, ansi: "" }];
      return null;
    });
    const { MainWindow } = await import("../app/MainWindow");
    const { fullReload } = await import("./state");
    // the server screen's code, which the window takes when first shown
    await import("../view/ServerView");
    render(<MainWindow />);
    fireEvent.click(await screen.findByText("야생", { selector: ".server-card strong" }));
    await screen.findByPlaceholderText("명령어를 입력하세요 · Tab 자동 완성");
    listed = [row("crashed", { crashReason: "종료 코드 1" })];
    await act(() => fullReload());
    await waitFor(() => expect(document.querySelector(".view-header .status-badge .status-crashed")).not.toBeNull());
    // the rows stay in the store the console draws (jsdom lays out no virtual list)
    const { consoleLineStore } = await import("../console/store");
    expect(consoleLineStore.get("s").at(-1)?.line).toMatch(/This crash report has been saved to/);
    expect((screen.getByPlaceholderText("명령어를 입력하세요 · Tab 자동 완성") as HTMLInputElement).disabled).toBe(true);
    expect(screen.getByRole("tab", { name: "콘솔" }).getAttribute("aria-selected")).toBe("true");
    fireEvent.click(screen.getByRole("tab", { name: "개요" }));
    await waitFor(() => expect(screen.getByText("종료 코드 1")).toBeTruthy());
  });
});
