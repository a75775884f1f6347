// The sidebar lights the entry of the open sheet, and the server list only
// while no sheet covers it.
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Navigation, Sheet } from "../app/navigation";
import { fakeWindowShell } from "../test-shell";

async function sidebarWith(sheet: Sheet | null) {
  vi.resetModules();
  window.ovBridge = fakeWindowShell(async () => null);
  const [{ Sidebar }, { NavigationContext }, { loadDictionary }] = await Promise.all([import("./Sidebar"), import("../app/navigation"), import("../i18n/runtime")]);
  await loadDictionary("ko");
  const nav = { view: { page: "home", server: null, tab: "overview" }, sheet, openSheet: vi.fn(), goHome: vi.fn() } as unknown as Navigation;
  render(
    <NavigationContext.Provider value={nav}>
      <Sidebar compact={false} onToggleCompact={() => {}} />
    </NavigationContext.Provider>,
  );
}

const lit = (name: string) => screen.getByRole("button", { name: new RegExp(name) }).classList.contains("active");

describe("the sidebar's lit entry", () => {
  afterEach(() => {
    cleanup();
    delete window.ovBridge;
  });

  it.each<[Sheet | null, string]>([
    [null, "내 서버"],
    ["webpanel", "웹 패널"],
    ["tasks", "작업"],
    ["settings", "설정"],
  ])("with the sheet %s open, %s is lit alone", async (sheet, entry) => {
    await sidebarWith(sheet);
    for (const name of ["내 서버", "웹 패널", "작업", "설정"]) expect(lit(name)).toBe(name === entry);
  });

  it("lists its entries in their order, the quick run before the settings", async () => {
    await sidebarWith(null);
    const labels = [...document.querySelectorAll(".sidebar .nav-item .label")].map((l) => l.textContent);
    const at = (name: string) => labels.indexOf(name);
    expect(at("웹 패널")).toBeLessThan(at("자바 프로세스"));
    expect(at("자바 프로세스")).toBeLessThan(at("작업"));
    expect(at("빠른 실행")).toBeLessThan(at("설정"));
  });
});
