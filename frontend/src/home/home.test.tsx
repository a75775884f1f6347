// The home screen's live figures: CPU and memory from each running server's
// snapshot, players from the ping every fourth cycle, summed over the live
// servers in the summary; icons asked once per server.
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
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
    expect(homeStats.get()).toEqual({ resources: { a: { cpuPercent: 12.6, memoryMib: 1536 } }, ping: { a: { online: 3, max: 20 } } });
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
    expect(homeStats.get()).toEqual({ resources: {}, ping: {} });
  });

  it("fills the summary tiles and the cards", async () => {
    const invoke: Invoke = async (command) => (command === "list_instances" ? ROWS.slice(0, 2) : null);
    await load(invoke);
    const { homeStats } = await import("./stats");
    const { MainWindow } = await import("../app/MainWindow");
    render(<MainWindow />);
    await screen.findAllByText("서버 a");
    homeStats.set({ resources: { a: { cpuPercent: 7.5, memoryMib: 1536 } }, ping: { a: { online: 3, max: 20 } } });
    const tile = (label: string) => screen.getByText(label, { selector: ".tile small" }).parentElement!;
    await waitFor(() => expect(within(tile("접속자")).getByText("3")).toBeTruthy());
    expect(tile("메모리 사용").textContent).toBe("메모리 사용1.5 / 2 GB");
    const card = (id: string) => document.querySelector(`.server-card[data-server-id="${id}"] .card-stats`)!.textContent;
    expect(card("a")).toBe("CPU 8%RAM 1.5 / 2 GB접속자 3 / 20");
    expect(card("b")).toBe("CPU —RAM — / 2 GB접속자 —");
  });

  it("reads each card's players as one English phrase, and a version that is a word apart from its core", async () => {
    const rows = [row("a", "running"), row("b", "stopped"), { ...row("c", "running"), core: "직접 등록", version: "확인 필요" }];
    await load(async (command) => (command === "list_instances" ? rows : null));
    const { setLanguage } = await import("../i18n/runtime");
    await setLanguage("en", undefined);
    const { homeStats } = await import("./stats");
    const { MainWindow } = await import("../app/MainWindow");
    render(<MainWindow />);
    await screen.findAllByText("서버 a");
    homeStats.set({ resources: {}, ping: { a: { online: 3, max: 20 } } });
    const players = (id: string) => document.querySelector(`.server-card[data-server-id="${id}"] .card-stats span:last-child`)!.textContent;
    await waitFor(() => expect(players("a")).toBe("Players 3 / 20"));
    expect(players("b")).toBe("Players —");
    expect(players("c")).toBe("Checking players");
    const meta = (id: string) => document.querySelector(`.server-card[data-server-id="${id}"] .card-meta`)!.textContent;
    expect(meta("a")).toBe("Paper 1.21.1 · :25565");
    expect(meta("c")).toMatch(/^Registered by hand · Needs a look · :25565/);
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
