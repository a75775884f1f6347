// The monitor's load on opening says why it failed; its polls stay quiet.
import { cleanup, render, waitFor } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { fakeWindowShell } from "../test-shell";

afterEach(() => {
  cleanup();
  delete window.ovBridge;
  vi.restoreAllMocks();
});

it("a failed first read of the figures shows its reason once; a failed poll shows nothing", async () => {
  vi.resetModules();
  vi.spyOn(document, "hasFocus").mockReturnValue(true);
  const asked: string[] = [];
  window.ovBridge = fakeWindowShell(async (command) => {
    asked.push(command);
    if (command === "get_resource_snapshot" || command === "get_tps_snapshot") throw "SSH 서버에 연결할 수 없어요.";
    return null;
  });
  const { MonitorTab } = await import("./MonitorTab");
  const { notices, clearError } = await import("../shell/notices");
  const { NavigationContext } = await import("../app/navigation");
  const server = { id: "s", name: "야생", status: "running", core: "Paper", version: "1.21.1", path: "/srv/s", port: 25565, maxMemoryMib: 4096 } as never;
  render(<NavigationContext.Provider value={{ selectTab: () => {} } as never}><MonitorTab server={server} /></NavigationContext.Provider>);
  await waitFor(() => expect(notices.get().error).toBe("SSH 서버에 연결할 수 없어요."));
  const errors = notices.get().errorSerial;
  clearError();
  await waitFor(() => expect(asked.filter((c) => c === "get_resource_snapshot").length).toBeGreaterThan(1), { timeout: 3000 });
  expect(notices.get().error).toBeNull();
  expect(notices.get().errorSerial).toBe(errors);
});

it("names in each chart's head and in the lag badge the reading the figures show, as each new one comes", async () => {
  vi.resetModules();
  vi.spyOn(document, "hasFocus").mockReturnValue(true);
  let reads = 0;
  const cpu = [0.3, 1.4, 1.6, 2.2];
  window.ovBridge = fakeWindowShell(async (command) => {
    if (command === "get_resource_snapshot") return { cpuPercent: cpu[Math.min(reads++, cpu.length - 1)], memoryMib: 1536, diskFreeMib: 0, diskTotalMib: 0 };
    if (command === "get_tps_snapshot") return { tps: 19.87, mspt: 12.5, updatedAt: 0, heapMib: null };
    // the history as its last answer left it, drawn every 15 s
    if (command === "get_resource_history") return [0, 1, 2].map((i) => ({ at: 1000 + i, cpuPercent: 0, memoryMib: 1024, tps: 12 }));
    if (command === "diagnose_lag") return { hasLive: true, lagging: true, tps: 12, mspt: 80, findings: [], spark: null };
    return null;
  });
  const { MonitorTab } = await import("./MonitorTab");
  const { NavigationContext } = await import("../app/navigation");
  const server = { id: "s", name: "야생", status: "running", core: "Paper", version: "1.21.1", path: "/srv/s", port: 25565, maxMemoryMib: 4096 } as never;
  const view = render(<NavigationContext.Provider value={{ selectTab: () => {} } as never}><MonitorTab server={server} /></NavigationContext.Provider>);
  const figure = (label: string) => [...view.container.querySelectorAll(".figure")].find((f) => f.querySelector("dt")?.textContent === label)?.querySelector("dd")?.textContent;
  const head = (label: string) => [...view.container.querySelectorAll(".trend-chart figcaption")].find((f) => f.querySelector("strong")?.textContent === label)?.querySelector(".mono")?.textContent;
  await waitFor(() => expect(reads).toBeGreaterThan(2), { timeout: 4000 });
  await waitFor(() => expect(head("CPU")).toBe(figure("CPU")));
  expect(figure("CPU")).not.toBe("0.3%");
  expect(head("메모리")).toBe(figure("메모리 사용"));
  expect([figure("TPS"), head("TPS")]).toEqual(["19.87", "19.87"]);
  expect(view.container.querySelector(".lag-card .chip")?.textContent).toBe("무거워요 · 19.9 TPS");
  expect(view.container.querySelectorAll(".chart-scale span:nth-child(2)")[0].textContent).toBe("최근 3회 · 2초");
});
