// The session manager's panel cards: an admin host with its Application key
// offers a new server, whose form opens under that card and closes again.
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeWindowShell } from "../test-shell";

const host = (id: string, role: "admin" | "user", hasAppKey: boolean) =>
  ({ id, name: `패널 ${id}`, url: `https://${id}.example`, role, hidden: [], hasKey: true, hasAppKey });

describe("session manager, panel side", () => {
  afterEach(() => {
    cleanup();
    delete window.ovBridge;
  });

  it("offers a new server only on admin hosts with an Application key, under their own card", async () => {
    vi.resetModules();
    const asked: unknown[] = [];
    window.ovBridge = fakeWindowShell(async (command, args) => {
      if (command === "list_panel_hosts") return [host("a", "admin", true), host("b", "admin", false), host("c", "user", true)];
      if (command === "panel_create_options") {
        asked.push(args.hostId);
        return { eggs: [], users: [], nodes: [], me: 0 };
      }
      return null;
    });
    const { SessionManager } = await import("./SessionManager");
    const changed = vi.fn();
    render(<SessionManager side="panel" onClose={() => {}} callbacks={{ afterImport() {}, afterSshChange() {}, afterPanelChange: changed }} />);
    const card = async (id: string) => {
      await waitFor(() => expect(document.querySelector(`[data-panel="${id}"]`)).not.toBeNull());
      return within(document.querySelector<HTMLElement>(`[data-panel="${id}"]`)!);
    };
    expect((await card("b")).queryByRole("button", { name: /서버 만들기/ })).toBeNull();
    expect((await card("c")).queryByRole("button", { name: /서버 만들기/ })).toBeNull();

    fireEvent.click((await card("a")).getByRole("button", { name: /서버 만들기/ }));
    await waitFor(() => expect(asked).toEqual(["a"]));
    const a = await card("a");
    await a.findByText("패널에 에그나 노드가 없어요. 패널 관리자 화면에서 먼저 만들어주세요.");
    expect(a.queryByRole("button", { name: /서버 만들기/ })).toBeNull();

    fireEvent.click(a.getByRole("button", { name: "취소" }));
    await waitFor(() => expect(a.getByRole("button", { name: /서버 만들기/ })).toBeTruthy());
    expect(screen.queryByText("패널에 에그나 노드가 없어요. 패널 관리자 화면에서 먼저 만들어주세요.")).toBeNull();
    expect(changed).not.toHaveBeenCalled();
  });
});
