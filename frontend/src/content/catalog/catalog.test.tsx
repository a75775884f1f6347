// The catalog's rail draws each category with its icon, and a hit's loader
// chips carry the core's mark beside the raw loader id, the server's own first.
import { cleanup, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeWindowShell } from "../../test-shell";

const hit = {
  source: "modrinth", projectId: "p1", title: "Chunky", description: "Pregenerates chunks", projectType: "plugin", installable: true,
  pageUrl: "https://modrinth.com/plugin/chunky", iconUrl: null, author: "pop4959", downloads: 1200, follows: 30, updatedAt: null,
  loaders: ["fabric", "paper", "quilt"], versions: ["1.21.1"],
};
const server = { id: "s1", name: "Lobby", status: "stopped", core: "Paper", version: "1.21.1", path: "/srv/lobby", port: 25565 };

describe("catalog page", () => {
  afterEach(() => {
    cleanup();
    delete window.ovBridge;
  });

  it("shows category icons in the rail and core marks on the loader chips", async () => {
    vi.resetModules();
    window.ovBridge = fakeWindowShell(async (command) => {
      if (command === "search_addon_catalog") return { hits: [hit], hasMore: false, page: 0 };
      if (command === "list_core_versions") return ["1.21.1"];
      return null;
    });
    const { CatalogPage } = await import("./Catalog");
    const context = {
      server, installed: new Set<string>(), installing: new Set<string>(), progress: new Map(),
      install: () => {}, installVersion: () => {}, installedFile: () => null, takeModpack: () => {},
    };
    render(<CatalogPage context={context as never} onClose={() => {}} project={null} onProject={() => {}} onProjectClosed={() => {}} />);
    const card = await screen.findByText("Chunky");
    const chips = [...card.closest("article")!.querySelectorAll(".loader-chip")];
    expect(chips.map((c) => c.textContent)).toEqual(["paper", "fabric", "quilt"]);
    expect(chips.map((c) => c.querySelector(".core-mark") !== null)).toEqual([true, true, false]);

    const rail = document.querySelector(".catalog-rail")!;
    const pills = within(rail as HTMLElement).getAllByRole("button").filter((b) => b.classList.contains("pill"));
    expect(pills).toHaveLength(20);
    expect(pills[0].textContent).toBe("전체");
    expect(pills[0].querySelector("svg")).toBeNull();
    expect(pills.slice(1).every((p) => p.querySelector("svg") !== null)).toBe(true);
  });
});
