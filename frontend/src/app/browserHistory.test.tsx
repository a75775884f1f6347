// In a browser, the browser's own back button walks the same history as the
// title bar's: from the first server opened it returns to the home page.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

const ROW = {
  id: "a", name: "야생 서버", status: "stopped", ready: false, core: "Paper", version: "1.21.1", path: "/srv/a", port: 25565,
  checking: false, remoteHost: "", panelHost: "", linked: false, crashRestart: false, startWithApp: false, maxMemoryMib: 2048,
  minMemoryMib: 0, jvmArgs: "", javaPath: "", crashReason: null, createdAt: 1, lastRunAt: 0, launchMode: "jar", customCommand: "",
};

describe("the browser's history", () => {
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
  });

  it("starts at the home page and goes back there from a server", async () => {
    vi.resetModules();
    window.history.replaceState(null, "");
    vi.stubGlobal("fetch", vi.fn(async (url: string) => {
      // the event poll waits for ever, as a quiet server holds it
      if (url.startsWith("/api-events")) return new Promise(() => {});
      const value = url === "/api/list_instances" ? [ROW] : url === "/api/get_console_logs" ? [] : null;
      return new Response(JSON.stringify({ value }), { status: 200 });
    }));
    const { MainWindow } = await import("./MainWindow");
    render(<MainWindow />);
    expect(window.history.state).toEqual({ at: 0 });
    const tile = await waitFor(() => {
      const found = document.querySelector(".rail-tile");
      if (!found) throw new Error("no tile yet");
      return found;
    });
    fireEvent.click(tile);
    await waitFor(() => expect(window.history.state).toEqual({ at: 1 }));
    await act(async () => {
      window.history.back();
      await new Promise((done) => window.addEventListener("popstate", done, { once: true }));
    });
    await waitFor(() => expect(document.querySelector(".rail-tile")).not.toBeNull());
    expect((screen.getByRole("button", { name: "앞으로 가기" }) as HTMLButtonElement).disabled).toBe(false);
  });
});
