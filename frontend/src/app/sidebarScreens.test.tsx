// The sidebar's own screens take the workspace over instead of floating over
// it, and the back and forward history still records after passing through the
// screens that are pages of the workspace (the transfers).
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeWindowShell } from "../test-shell";

afterEach(() => {
  cleanup();
  delete window.ovBridge;
});

const HOST = { id: "h1", name: "loopback", address: "127.0.0.1", port: 22, username: "mc", auth: "key", keyPath: "/k", fingerprint: "SHA256:x", root: "/srv" };
const SERVER = { id: "s1", name: "Survival", core: "Paper", version: "1.21.4", status: "stopped", port: 25565, path: "/srv/s1", sortOrder: 0, ready: false };

async function open() {
  vi.resetModules();
  window.ovBridge = fakeWindowShell(async (command) => {
    if (command === "list_ssh_hosts") return [HOST];
    if (command === "list_instances") return [SERVER];
    if (command === "sftp_list") return { path: "/", entries: [] };
    if (command === "get_console_logs") return [];
    return command.startsWith("list_") ? [] : null;
  });
  const { MainWindow } = await import("./MainWindow");
  const { loadDictionary } = await import("../i18n/runtime");
  await loadDictionary("ko");
  // the screens' code, which the window takes when each is first shown
  await Promise.all([import("../view/ServerView"), import("../transfer/TransferScreen"), import("../settings/SettingsScreen"),
    import("../screens/TasksScreen"), import("../screens/JavaScreen"), import("../webpanel/WebPanelSheet")]);
  const view = render(<MainWindow />);
  await waitFor(() => expect(view.container.querySelector(".home")).not.toBeNull());
  return view;
}

const nav = (name: string) => screen.getByRole("button", { name: new RegExp(`^${name}`) });

describe("the sidebar's screens", () => {
  it.each([["설정", "settings-screen"], ["작업", "tasks-screen"], ["웹 패널", "web-panel-sheet"], ["자바 프로세스", "java-screen"]])(
    "%s fills the workspace with no close button and no dialog, and 내 서버 leaves it", async (entry, kind) => {
      const { container } = await open();
      fireEvent.click(nav(entry));
      const sheet = await waitFor(() => {
        const found = container.querySelector(`.workspace > .panel-sheet.${kind}`);
        expect(found).not.toBeNull();
        return found!;
      });
      expect(container.querySelector(".home")).toBeNull();
      expect(document.querySelector('[role="dialog"]')).toBeNull();
      expect(sheet.querySelector(".sheet-close")).toBeNull();
      expect(screen.getByRole("region", { name: sheet.querySelector("h1")!.textContent! })).toBe(sheet);
      fireEvent.click(nav("내 서버"));
      await waitFor(() => expect(container.querySelector(".home")).not.toBeNull());
      expect(container.querySelector(".panel-sheet")).toBeNull();
    });

  it("opening another entry replaces the open screen; the session manager is no sidebar entry", async () => {
    const { container } = await open();
    fireEvent.click(nav("설정"));
    await waitFor(() => expect(container.querySelector(".panel-sheet.settings-screen")).not.toBeNull());
    fireEvent.click(nav("작업"));
    await waitFor(() => expect(container.querySelector(".panel-sheet.tasks-screen")).not.toBeNull());
    expect(container.querySelectorAll(".panel-sheet")).toHaveLength(1);
    expect(container.querySelector(".sidebar")!.textContent).not.toContain("세션 관리");
  });

  it("after moving back to the transfers and forward again, new views are still recorded", async () => {
    const { container } = await open();
    const back = () => fireEvent.click(screen.getByRole("button", { name: "뒤로 가기" }));
    const forward = () => fireEvent.click(screen.getByRole("button", { name: "앞으로 가기" }));
    fireEvent.click(await waitFor(() => nav("SFTP")));
    await waitFor(() => expect(container.querySelector(".home")).toBeNull());
    fireEvent.click(nav("내 서버"));
    await waitFor(() => expect(container.querySelector(".home")).not.toBeNull());
    back();
    await waitFor(() => expect(container.querySelector(".home")).toBeNull());
    back();
    await waitFor(() => expect(container.querySelector(".home")).not.toBeNull());
    forward();
    await waitFor(() => expect(container.querySelector(".home")).toBeNull());
    // a server opened now is a new entry that back leaves and forward reaches
    fireEvent.click(await waitFor(() => screen.getByRole("button", { name: /Survival/ })));
    await waitFor(() => expect(container.querySelector(".view-header")).not.toBeNull());
    back();
    await waitFor(() => expect(container.querySelector(".view-header")).toBeNull());
    expect(container.querySelector(".home")).toBeNull();
    forward();
    await waitFor(() => expect(container.querySelector(".view-header")).not.toBeNull());
  });
});
