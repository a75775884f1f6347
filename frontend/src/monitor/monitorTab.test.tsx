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
