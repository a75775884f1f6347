// The home screen's live figures: CPU and memory from each running server's
// snapshot, players from the ping every fourth cycle, summed over the live
// servers in the summary; icons asked once per server.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { Profiler } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { BatchAnswer } from "../bridge";
import type { HomeStats } from "./stats";
import { fakeWindowShell, type Invoke } from "../test-shell";

function row(id: string, status: string, maxMemoryMib = 2048) {
  return { id, name: `서버 ${id}`, status, ready: status === "running", core: "Paper", version: "1.21.1", path: `/srv/${id}`, port: 25565, maxMemoryMib };
}

const ROWS = [row("a", "running"), row("b", "stopped"), row("c", "running", 1024)];

async function load(invoke: Invoke) {
  vi.resetModules();
  window.ovBridge = fakeWindowShell(invoke);
  return import("./stats");
}

/**
 * The window's answers for `rows` that agree with `stats`: figures set by
 * hand stay what the window's own rounds bring, however late a round lands.
 */
function answering(rows: readonly object[], stats: HomeStats): Invoke {
  return async (command, args) => {
    const id = String(args?.id);
    if (command === "list_instances") return rows;
    if (command === "get_resource_snapshot") {
      const r = stats.resources[id];
      return r ? { ...r, diskFreeMib: 1, diskTotalMib: 2 } : null;
    }
    if (command === "get_server_ping") {
      if (stats.unread[id]) throw stats.unread[id];
      return stats.ping[id] ?? null;
    }
    return null;
  };
}

describe("home statistics", () => {
  afterEach(() => {
    cleanup();
    delete window.ovBridge;
  });

  it("reads snapshots each cycle and pings every fourth; failures keep nothing of theirs", async () => {
    const pinged: string[] = [];
    const snapped: string[] = [];
    const { statsCycle, homeStats, liveTotals } = await load(async (command, args) => {
      if (command === "get_resource_snapshot") {
        snapped.push(String(args.id));
        if (args.id === "c") throw "서버가 꺼져 있어요.";
        return { cpuPercent: 12.6, memoryMib: 1536, diskFreeMib: 1, diskTotalMib: 2 };
      }
      if (command === "get_server_ping") {
        pinged.push(String(args.id));
        if (args.id === "c") throw "서버가 답하지 않아요.";
        return { online: 3, max: 20 };
      }
      return null;
    });
    await statsCycle(ROWS, 0);
    expect(homeStats.get()).toEqual({ resources: { a: { cpuPercent: 12.6, memoryMib: 1536 } }, ping: { a: { online: 3, max: 20 } }, unread: { c: "서버가 답하지 않아요." } });
    expect(pinged).toEqual(["a", "c"]);
    expect(snapped).toEqual(["a", "c"]);
    for (const cycle of [1, 2, 3]) await statsCycle(ROWS, cycle);
    expect(pinged).toHaveLength(2);
    await statsCycle(ROWS, 4);
    expect(pinged).toHaveLength(4);
    expect(snapped).toHaveLength(10);
    expect(liveTotals(ROWS.filter((s) => s.status === "running"), homeStats.get())).toEqual({ online: 3, used: 1536, max: 3072 });
    expect(liveTotals([], homeStats.get())).toBeNull();
    await statsCycle([row("a", "stopped")], 5);
    expect(homeStats.get()).toEqual({ resources: {}, ping: {}, unread: {} });
  });

  it.each([
    // [the ping's answer, the server ready, what the card says of its players]
    ["figures", { ok: { online: 2, max: 10 } }, true, "접속자 2 / 10"],
    ["none yet", null, true, "접속자 확인 중"],
    ["a port that does not answer", { err: "서버 포트 127.0.0.1:25565에 연결할 수 없어요." }, true, "접속자를 읽을 수 없어요"],
    ["an answer without figures", { ok: null }, true, "접속자 확인 중"],
    ["a port not listening yet while starting", { err: "서버 상태 요청을 보낼 수 없어요: Connection refused" }, false, "접속자 확인 중"],
  ])("a running server's card after %s says so", async (_, answer, ready, said) => {
    const ping: Record<string, { online: number; max: number }> = answer && "ok" in answer && answer.ok ? { a: answer.ok } : {};
    const unread: Record<string, string> = answer && "err" in answer ? { a: answer.err } : {};
    const stats = { resources: {}, ping, unread };
    await load(answering([{ ...row("a", "running"), ready }], stats));
    const { homeStats } = await import("./stats");
    const { MainWindow } = await import("../app/MainWindow");
    render(<MainWindow />);
    await screen.findAllByText("서버 a");
    act(() => homeStats.set(stats));
    const players = document.querySelector('.server-card[data-server-id="a"] .card-stats span:last-child')!;
    await waitFor(() => expect(players.textContent).toBe(said));
    expect(players.getAttribute("data-tip")).toBe(said === "접속자를 읽을 수 없어요" && answer && "err" in answer ? answer.err : null);
  });

  it("fills the summary tiles and the cards", async () => {
    const stats = { resources: { a: { cpuPercent: 7.5, memoryMib: 1536 } }, ping: { a: { online: 3, max: 20 } }, unread: {} };
    await load(answering(ROWS.slice(0, 2), stats));
    const { homeStats } = await import("./stats");
    const { MainWindow } = await import("../app/MainWindow");
    render(<MainWindow />);
    await screen.findAllByText("서버 a");
    homeStats.set(stats);
    const tile = (label: string) => screen.getByText(label, { selector: ".tile small" }).parentElement!;
    await waitFor(() => expect(within(tile("접속자")).getByText("3")).toBeTruthy());
    expect(tile("메모리 사용").textContent).toBe("메모리 사용1.5 / 2 GB");
    const card = (id: string) => document.querySelector(`.server-card[data-server-id="${id}"] .card-stats`)!.textContent;
    expect(card("a")).toBe("CPU 8%RAM 1.5 / 2 GB접속자 3 / 20");
    expect(card("b")).toBe("CPU —RAM — / 2 GB접속자 —");
  });

  it("reads each card's players as one English phrase, and a version that is a word apart from its core", async () => {
    const rows = [row("a", "running"), row("b", "stopped"), { ...row("c", "running"), core: "직접 등록", version: "확인 필요" }];
    const stats = { resources: {}, ping: { a: { online: 3, max: 20 } }, unread: { c: "서버 상태 요청을 보낼 수 없어요: Connection refused" } };
    await load(answering(rows, stats));
    const { setLanguage } = await import("../i18n/runtime");
    await setLanguage("en", undefined);
    const { homeStats } = await import("./stats");
    const { MainWindow } = await import("../app/MainWindow");
    render(<MainWindow />);
    await screen.findAllByText("서버 a");
    homeStats.set(stats);
    const players = (id: string) => document.querySelector(`.server-card[data-server-id="${id}"] .card-stats span:last-child`)!.textContent;
    await waitFor(() => expect([players("a"), players("b"), players("c")]).toEqual(["Players 3 / 20", "Players —", "Players cannot be read"]));
    const meta = (id: string) => document.querySelector(`.server-card[data-server-id="${id}"] .card-meta`)!.textContent;
    expect(meta("a")).toBe("Paper 1.21.1 · :25565");
    expect(meta("c")).toMatch(/^Registered by hand · Needs a look · :25565/);
  });

  it("draws nothing anew for equal answers of its polls, and a change at once", async () => {
    let uptime = 0;
    let online = 0;
    let status = "running";
    await load(async (command) => {
      if (command === "list_instances") return [{ ...row("a", status), uptimeSeconds: uptime++ }, { ...row("b", "stopped"), uptimeSeconds: null }];
      if (command === "get_resource_snapshot") return { cpuPercent: 2.2, memoryMib: 700, diskFreeMib: 9, diskTotalMib: 99 };
      if (command === "get_server_ping") return { online, max: 20 };
      return null;
    });
    const { homeStats, statsCycle } = await import("./stats");
    const { listOnlyReload, serverList } = await import("../servers/state");
    const { MainWindow } = await import("../app/MainWindow");
    let commits = 0;
    render(<Profiler id="window" onRender={() => commits++}><MainWindow /></Profiler>);
    await screen.findAllByText("서버 a");
    const players = () => document.querySelector('.server-card[data-server-id="a"] .card-stats span:last-child')!.textContent;
    await statsCycle(serverList.get().servers, 0);
    await waitFor(() => expect(players()).toBe("접속자 0 / 20"));
    await new Promise((r) => setTimeout(r, 50));
    const drawn = commits;
    const held = { list: serverList.get(), stats: homeStats.get() };
    for (let cycle = 1; cycle <= 8; cycle++) {
      await listOnlyReload();
      await statsCycle(serverList.get().servers, cycle);
    }
    await new Promise((r) => setTimeout(r, 50));
    expect(commits).toBe(drawn);
    expect(serverList.get()).toBe(held.list);
    expect(homeStats.get()).toBe(held.stats);

    online = 1;
    await statsCycle(serverList.get().servers, 12);
    await waitFor(() => expect(players()).toBe("접속자 1 / 20"));
    expect(commits).toBeGreaterThan(drawn);
    const rowB = serverList.get().servers[1];
    status = "stopped";
    await listOnlyReload();
    await waitFor(() => expect(players()).toBe("접속자 —"));
    expect(serverList.get().servers[1]).toBe(rowB);
  });

  it("in the window, follows standing rounds that the window runs and ends them when they no longer fit", async () => {
    type Round = { calls: [string, Record<string, unknown>][]; ms: number; ignore: string[]; steps?: Record<string, number>; hear: (answers: BatchAnswer[]) => void; ended: boolean };
    const rounds: Round[] = [];
    vi.resetModules();
    window.ovBridge = {
      ...fakeWindowShell(async (command) => (command === "list_instances" ? ROWS : null)),
      round: async (calls, ms, ignore, hear, steps) => {
        const round: Round = { calls, ms, ignore, steps, hear, ended: false };
        rounds.push(round);
        return () => (round.ended = true);
      },
    };
    const focus = vi.spyOn(document, "hasFocus").mockReturnValue(true);
    try {
      const { MainWindow } = await import("../app/MainWindow");
      render(<MainWindow />);
      await screen.findAllByText("서버 a");
      const steps = (r: Round) => Object.entries(r.steps ?? {}).map(([k, by]) => `, ${k} by ${by}`).join("");
      const open = () => rounds.filter((r) => !r.ended).map((r) => `${r.calls.map(([c, a]) => `${c}${a.id ? ` ${String(a.id)}` : ""}`).join(", ")} every ${r.ms} without ${r.ignore.join(" ") || "nothing"}${steps(r)}`);
      await waitFor(() => expect(open()).toHaveLength(4));
      expect(open().sort()).toEqual([
        "get_resource_snapshot a, get_resource_snapshot c every 1000 without diskFreeMib diskTotalMib, cpuPercent by 1",
        "get_server_ping a, get_server_ping c every 4000 without nothing",
        "list_instances every 1500 without uptimeSeconds",
        "list_java_processes every 15000 without memoryMib",
      ]);
      const round = (command: string) => rounds.find((r) => !r.ended && r.calls[0][0] === command)!;
      act(() => round("get_resource_snapshot").hear([{ ok: { cpuPercent: 41.6, memoryMib: 1536, diskFreeMib: 1, diskTotalMib: 2 } }, { err: "서버가 꺼져 있어요." }]));
      act(() => round("get_server_ping").hear([{ ok: { online: 2, max: 20 } }, { ok: null }]));
      const card = (id: string) => document.querySelector(`.server-card[data-server-id="${id}"] .card-stats`)!.textContent;
      await waitFor(() => expect(card("a")).toBe("CPU 42%RAM 1.5 / 2 GB접속자 2 / 20"));
      expect(card("c")).toBe("CPU 0%RAM — / 1 GB접속자 확인 중");

      // c stops: its figures' rounds end and new ones follow a alone
      act(() => round("list_instances").hear([{ ok: [ROWS[0], ROWS[1], { ...ROWS[2], status: "stopped", uptimeSeconds: null }] }]));
      await waitFor(() => expect(card("c")).toBe("CPU —RAM — / 1 GB접속자 —"));
      await waitFor(() => expect(open().filter((r) => r.startsWith("get_"))).toEqual([
        "get_resource_snapshot a every 1000 without diskFreeMib diskTotalMib, cpuPercent by 1",
        "get_server_ping a every 4000 without nothing",
      ]));
      // the Java screen over the home screen: no figures, and the processes with their memory
      fireEvent.click(screen.getByRole("button", { name: "자바 프로세스" }));
      await waitFor(() => expect(open().sort()).toEqual([
        "list_instances every 1500 without uptimeSeconds",
        "list_java_processes every 15000 without nothing",
      ]));
      cleanup();
      expect(open()).toEqual([]);
    } finally {
      focus.mockRestore();
    }
  });

  it("welcomes an empty list with the marks of the usual first cores", async () => {
    await load(async (command) => (command === "list_instances" ? [] : null));
    const { MainWindow } = await import("../app/MainWindow");
    render(<MainWindow />);
    await waitFor(() => expect(document.querySelector(".welcome")).not.toBeNull());
    const marks = [...document.querySelectorAll<HTMLElement>(".welcome .core-mark")].map((m) => m.dataset.core);
    expect(marks).toEqual(["Paper", "Fabric", "Vanilla", "Purpur", "NeoForge"]);
  });

  it("asks for no figures while a sidebar screen covers the home screen", async () => {
    let snapshots = 0;
    await load(async (command) => {
      if (command === "list_instances") return ROWS.slice(0, 1);
      if (command === "get_resource_snapshot") return (snapshots++, { cpuPercent: 1, memoryMib: 512 });
      return null;
    });
    const focus = vi.spyOn(document, "hasFocus").mockReturnValue(true);
    try {
      const { MainWindow } = await import("../app/MainWindow");
      render(<MainWindow />);
      await waitFor(() => expect(snapshots).toBeGreaterThan(0), { timeout: 2500 });
      fireEvent.click(screen.getByRole("button", { name: "작업" }));
      await screen.findByText("정해 둔 때가 되면 앱이 알아서 해요.");
      const asked = snapshots;
      await new Promise((r) => setTimeout(r, 1500));
      expect(snapshots).toBe(asked);
    } finally {
      focus.mockRestore();
    }
  });
});
