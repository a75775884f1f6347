// The create screen's modpack step and the catalog's modpack tab fill one
// list: what one place found, the other shows without asking again.
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeWindowShell } from "../test-shell";

const hit = { projectId: "sky", slug: "sky", title: "Sky Pack", description: "섬에서 시작해요", author: "kim", downloads: 1200, follows: 30, iconUrl: null, categories: [], versions: [], dateModified: "" };
const server = { id: "s1", name: "모드 서버", status: "stopped", ready: false, core: "Fabric", version: "1.21.4", path: "/srv/s1", port: 25565, maxMemoryMib: 4096 };

describe("shared modpack search", () => {
  afterEach(() => {
    cleanup();
    delete window.ovBridge;
  });

  it("the create step shows the catalog tab's hits for the same query without a new search", async () => {
    vi.resetModules();
    const searches: unknown[] = [];
    window.ovBridge = fakeWindowShell(async (command, args) => {
      if (command === "search_modpacks") return (searches.push(args.query), { hits: [hit], hasMore: false, page: 0 });
      if (command === "search_addon_catalog") return { hits: [], hasMore: false, page: 0 };
      if (command === "list_core_versions") return ["1.21.4"];
      if (command === "suggest_server_name") return "서버 2";
      return null;
    });
    const { CatalogPage } = await import("../content/catalog/Catalog");
    const context = {
      server, installed: new Set<string>(), installing: new Set<string>(), progress: new Map(),
      install() {}, installVersion() {}, installedFile: () => null, takeModpack() {},
    };
    render(<CatalogPage context={context} onClose={() => {}} project={null} onProject={() => {}} onProjectClosed={() => {}} />);
    fireEvent.click(screen.getByRole("tab", { name: "모드팩" }));
    await screen.findByText("Sky Pack");
    expect(searches).toEqual([""]);
    cleanup();

    const { CreateSheet } = await import("./CreateSheet");
    render(<CreateSheet onClose={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: /모드팩/ }));
    await screen.findByText("Sky Pack");
    await new Promise((r) => setTimeout(r, 400));
    expect(searches).toEqual([""]);
  });
});
