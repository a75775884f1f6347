// The palette's folder entry: the system's file manager in the window, the
// server's files tab in a browser, which cannot reach this computer's folders.
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Navigation } from "../app/navigation";
import { fakeWindowShell } from "../test-shell";

const SERVER = { id: "a", name: "마을", status: "stopped", ready: false, core: "Paper", version: "1.21.1", path: "/srv/a", port: 25565 };

async function showPalette(windowed: boolean) {
  vi.resetModules();
  const invoked: { command: string; args: Record<string, unknown> }[] = [];
  if (windowed) {
    window.ovBridge = fakeWindowShell(async (command, args) => {
      invoked.push({ command, args });
      return null;
    });
  }
  const [{ Palette }, { NavigationContext }, { serverList }] = await Promise.all([
    import("./Palette"),
    import("../app/navigation"),
    import("../servers/state"),
  ]);
  serverList.set({ servers: [SERVER as never], firstLoad: false });
  const nav = { view: { page: "home", server: null, tab: "overview" }, openServer: vi.fn(), openSheet: vi.fn() } as unknown as Navigation;
  const onClose = vi.fn();
  render(
    <NavigationContext.Provider value={nav}>
      <Palette onClose={onClose} runHooks={{ showFindings: () => {}, onStart: () => () => {} }} />
    </NavigationContext.Provider>,
  );
  return { nav, onClose, invoked };
}

describe("the palette's folder entry", () => {
  afterEach(() => {
    cleanup();
    delete window.ovBridge;
  });

  it("in a browser opens the server on its files tab", async () => {
    const { nav, onClose } = await showPalette(false);
    fireEvent.change(screen.getByPlaceholderText("무엇을 할까요? 서버 이름이나 동작을 입력해주세요"), { target: { value: "폴더" } });
    const entry = screen.getByRole("option", { name: /마을 폴더 열기/ });
    expect(entry.textContent).toContain("/srv/a");
    fireEvent.click(entry);
    expect(onClose).toHaveBeenCalled();
    expect(nav.openServer).toHaveBeenCalledWith("a", { tab: "files" });
  });

  it("in the window asks the back end to open the folder", async () => {
    const { nav, invoked } = await showPalette(true);
    fireEvent.change(screen.getByPlaceholderText("무엇을 할까요? 서버 이름이나 동작을 입력해주세요"), { target: { value: "폴더" } });
    fireEvent.click(screen.getByRole("option", { name: /마을 폴더 열기/ }));
    await vi.waitFor(() => expect(invoked.map((c) => c.command)).toContain("open_server_folder"));
    expect(invoked.find((c) => c.command === "open_server_folder")?.args).toEqual({ id: "a", inside: null });
    expect(nav.openServer).not.toHaveBeenCalled();
  });
});
