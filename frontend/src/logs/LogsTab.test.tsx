import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

const server = { id: "s1", name: "Lobby", status: "running", ready: true, core: "Paper", version: "1.21.1", path: "/srv/s1", port: 25565, maxMemoryMib: 1024 };

describe("the logs tab of a running server", () => {
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });

  it("keeps the rows a refresh shares with those drawn, and draws the new ones", async () => {
    vi.resetModules();
    vi.useFakeTimers({ shouldAdvanceTime: true });
    // a window in front refreshes every 3 s
    vi.spyOn(document, "hasFocus").mockReturnValue(true);
    let lines = ["[12:00:00] [Server thread/INFO]: first line", "[12:00:01] [Server thread/INFO]: second line"];
    vi.stubGlobal("fetch", async (url: string) => {
      if (url.startsWith("/api-events")) return new Promise(() => {});
      const command = url.replace("/api/", "");
      const value = command === "list_log_entries" ? lines.map((line) => ({ line, level: "정보", event: "로그", source: "파일" })) : null;
      return new Response(JSON.stringify({ value }));
    });
    const { LogsTab } = await import("./LogsTab");
    render(<LogsTab server={server as never} />);
    const first = await screen.findByText(/first line/);

    // the log grew by a line, and its oldest one left the window read
    lines = [lines[1], "[12:00:02] [Server thread/INFO]: third line"];
    await act(() => vi.advanceTimersByTimeAsync(3100));
    await screen.findByText(/third line/);
    expect(screen.queryByText(/first line/)).toBeNull();
    const second = screen.getByText(/second line/);

    await act(() => vi.advanceTimersByTimeAsync(3100));
    expect(screen.getByText(/second line/)).toBe(second);
    expect(first.isConnected).toBe(false);
  });

  it("offers the files the server lists, latest.log first, and names the file shown and shared, also when a listing missed it", async () => {
    vi.resetModules();
    vi.useFakeTimers({ shouldAdvanceTime: true });
    vi.spyOn(document, "hasFocus").mockReturnValue(true);
    const file = (fileName: string) => ({ fileName, compressed: fileName.endsWith(".gz"), sizeBytes: 10, modifiedAt: 1 });
    // the log moved aside just as the tab read the list: latest.log is not in it yet
    let listed = [file("2026-12-29-1.log")];
    const asked: string[] = [];
    vi.stubGlobal("fetch", async (url: string, init?: RequestInit) => {
      if (url.startsWith("/api-events")) return new Promise(() => {});
      const command = url.replace("/api/", "");
      if (command === "list_log_entries") asked.push(JSON.parse(String(init?.body)).fileName);
      const value = command === "list_log_files" ? listed
        : command === "list_log_entries" ? [{ line: "[12:00:00] [Server thread/INFO]: a line of latest.log", level: "정보", event: "로그", source: "파일" }]
        : null;
      return new Response(JSON.stringify({ value }));
    });
    const { LogsTab } = await import("./LogsTab");
    render(<LogsTab server={server as never} />);
    await screen.findByText(/a line of latest.log/);
    const picker = () => screen.getAllByRole("combobox", { name: "로그 파일" })[0] as HTMLSelectElement;
    const options = () => [...picker().options].map((o) => o.value);
    const shown = () => picker().selectedOptions[0]?.textContent;
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(asked.every((name) => name === "latest.log")).toBe(true);
    expect([options(), shown()]).toEqual([["latest.log", "2026-12-29-1.log"], "latest.log"]);
    expect(screen.getByRole("button", { name: /공유/ }).getAttribute("data-tip")).toMatch(/^latest\.log를 /);

    // the next refresh lists the new latest.log: the picker lists what the server lists
    listed = [file("latest.log"), file("2026-12-29-1.log"), file("2026-12-28-1.log.gz")];
    await act(() => vi.advanceTimersByTimeAsync(3100));
    expect([options(), shown()]).toEqual([["latest.log", "2026-12-29-1.log", "2026-12-28-1.log.gz"], "latest.log"]);
  });
  it("says it is loading on every sub-tab until its first answer, and only then that there is nothing", async () => {
    vi.resetModules();
    const held: (() => void)[] = [];
    vi.stubGlobal("fetch", (url: string) => {
      if (url.startsWith("/api-events")) return new Promise(() => {});
      // every answer is held back until the test lets them go, then says there is nothing
      return new Promise((done) => held.push(() => done(new Response(JSON.stringify({ value: [] })))));
    });
    const { LogsTab } = await import("./LogsTab");
    render(<LogsTab server={{ ...server, status: "stopped" } as never} />);
    const subTab = (name: string) => fireEvent.click(screen.getByRole("tab", { name }));
    const said = { 요약: "이 로그에서 해당하는 사건을 찾지 못했어요.", 크래시: "크래시 리포트가 없어요.", "앱 로그": "아직 이 서버의 감사 기록이 없어요.", 로그: "표시할 로그가 없어요." };
    for (const [tab, empty] of Object.entries(said)) {
      subTab(tab);
      expect(screen.getByText("불러오는 중…")).toBeTruthy();
      expect(screen.queryByText(empty)).toBeNull();
    }
    // the file list comes first, the others after it
    for (let round = 0; round < 3 && held.length > 0; round++) {
      await act(async () => {
        held.splice(0).forEach((answer) => answer());
        await new Promise((r) => setTimeout(r, 0));
      });
    }
    for (const [tab, empty] of Object.entries(said)) {
      subTab(tab);
      await screen.findByText(empty);
      expect(screen.queryByText("불러오는 중…")).toBeNull();
    }
  });
});
