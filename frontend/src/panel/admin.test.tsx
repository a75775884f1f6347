// The panel administration page with rows the panel sent half empty: a figure
// that is missing reads as "—", never as undefined, NaN or ∞.
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Navigation } from "../app/navigation";
import { fakeWindowShell } from "../test-shell";

const host = { id: "h1", name: "Practice panel", url: "https://panel.example", role: "admin", hidden: [], hasKey: true };

async function showAdmin(lists: Record<string, unknown[]>) {
  vi.resetModules();
  window.ovBridge = fakeWindowShell(async (command, args) => {
    if (command !== "panel_call") return [];
    const path = String(args.path).split("?")[0];
    return JSON.stringify({ data: (lists[path] ?? []).map((attributes) => ({ attributes })) });
  });
  const { PanelAdmin } = await import("./PanelAdmin");
  const { NavigationContext } = await import("../app/navigation");
  const { remoteHosts } = await import("../places/places");
  remoteHosts.set({ ssh: [], panel: [host as never] });
  render(
    <NavigationContext.Provider value={{} as Navigation}>
      <PanelAdmin />
    </NavigationContext.Provider>,
  );
}

const BAD = /undefined|NaN|∞|null|#(?!\d)/;

describe("the panel administration page", () => {
  afterEach(() => {
    cleanup();
    delete window.ovBridge;
  });

  it("draws a server row that has only an id with dashes for what is missing", async () => {
    await showAdmin({ "/api/application/servers": [{ id: 7 }] });
    fireEvent.click(await screen.findByRole("tab", { name: "서버" }));
    const row = await waitFor(() => {
      const found = document.querySelector(".panel-row small.mono");
      expect(found).not.toBeNull();
      return found!;
    });
    expect(row.textContent).toBe("— · 주인 — · — · — · 디스크 — · CPU —");
    expect(document.querySelector(".panel-row strong")?.textContent).toBe("—");
    expect(document.querySelector(".panel-rows")?.textContent).not.toMatch(BAD);
  });

  it("keeps the owner's and node's ids, sizes and an unlimited CPU when they are there", async () => {
    await showAdmin({
      "/api/application/servers": [{ id: 8, name: "Lobby", identifier: "abc12345", user: 4, node: 2, limits: { memory: 2048, disk: 500, cpu: 0 } }],
    });
    fireEvent.click(await screen.findByRole("tab", { name: "서버" }));
    await screen.findByText("Lobby");
    expect(document.querySelector(".panel-row small.mono")?.textContent).toBe("abc12345 · 주인 #4 · #2 · 2.0 GB · 디스크 500 MB · CPU ∞%");
  });

  it("draws a user row that has only an id with dashes for its name, mail and join date", async () => {
    await showAdmin({ "/api/application/users": [{ id: 3 }] });
    fireEvent.click(await screen.findByRole("tab", { name: "사용자" }));
    const row = await waitFor(() => {
      const found = document.querySelector(".panel-row small");
      expect(found).not.toBeNull();
      return found!;
    });
    expect(row.textContent).toBe("— · 가입 —");
    expect(document.querySelector(".panel-row strong")?.textContent).toBe("—");
    expect(document.querySelector(".panel-rows")?.textContent).not.toMatch(BAD);
  });
});
