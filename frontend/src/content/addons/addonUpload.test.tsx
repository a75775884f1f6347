import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

const server = { id: "s1", name: "Lobby", status: "stopped", ready: false, core: "Paper", version: "1.21.1", path: "/srv/s1", port: 25565, maxMemoryMib: 1024 };
const row = (fileName: string, version: string) => ({ fileName, name: "Greeter", kind: "plugin", enabled: true, compatibility: "", version, icon: "" });

describe("adding add-ons from a browser", () => {
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
  });

  it("streams the jar to the upload route, names it in the command, and reads the whole tab again: the update list and the kept old files as well", async () => {
    vi.resetModules();
    const calls: string[] = [];
    let installed = [row("greeter-1.0.jar", "1.0")];
    const answers: Record<string, () => unknown> = {
      scan_addons: () => installed,
      check_addon_updates: () => (installed[0].version === "1.0" ? [{ fileName: "greeter-1.0.jar", displayName: "Greeter", currentVersion: "1.0", newVersion: "2.0" }] : []),
      list_addon_rollbacks: () => (installed[0].version === "1.0" ? [] : [{ fileName: "greeter-1.0.jar", storedName: "k1", createdAt: 1 }]),
      add_addon_upload: () => {
        installed = [row("greeter-2.0.jar", "2.0")];
        return { added: ["greeter-2.0.jar"], replaced: ["greeter-1.0.jar"], queued: [] };
      },
    };
    const added: unknown[] = [];
    const reference = `${"f".repeat(32)}/greeter-2.0.jar`;
    vi.stubGlobal("fetch", async (url: string, init?: RequestInit) => {
      // the event poll waits for good
      if (url.startsWith("/api-events")) return new Promise(() => {});
      // the jar goes up alone, as the request's whole body
      if (url.startsWith("/upload?")) {
        calls.push(`upload ${new URL(url, "http://x").searchParams.get("name")} ${(init?.body as File).size}`);
        return new Response(JSON.stringify({ value: reference }));
      }
      const command = url.replace("/api/", "");
      calls.push(command);
      if (command === "add_addon_upload") added.push(JSON.parse(String(init?.body)));
      return new Response(JSON.stringify({ value: answers[command]?.() ?? null }));
    });
    const { AddonsTab } = await import("./AddonsTab");
    const { NavigationContext } = await import("../../app/navigation");
    const nav = { view: { page: "instance", server: "s1", tab: "addons" }, arrival: 0, noteTab: () => {} };
    render(<NavigationContext.Provider value={nav as never}><AddonsTab server={server as never} /></NavigationContext.Provider>);
    await screen.findByText("새 버전 2.0");

    fireEvent.click(screen.getByRole("button", { name: "직접 추가" }));
    const picker = await waitFor(() => document.querySelector<HTMLInputElement>("input[type=file]")!);
    Object.defineProperty(picker, "files", { value: [new File(["jar"], "greeter-2.0.jar")] });
    await act(async () => void picker.dispatchEvent(new Event("change")));

    await screen.findByText("보관된 이전 파일");
    expect(calls).toContain("upload greeter-2.0.jar 3");
    // the command names the upload; the jar's bytes are not in it
    expect(added).toEqual([{ id: "s1", files: [{ name: "greeter-2.0.jar", data: "", upload: reference }] }]);
    expect(screen.queryByText("새 버전 2.0")).toBeNull();
    expect(calls.filter((c) => c === "check_addon_updates")).toHaveLength(2);
    expect(calls.filter((c) => c === "list_pending_addons").length).toBeGreaterThanOrEqual(2);
  });
});
