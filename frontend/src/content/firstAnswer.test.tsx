// A content tab says it is loading until its first answer has come, and only
// then that there is nothing.
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeWindowShell } from "../test-shell";

const server = { id: "s1", name: "Survival", status: "stopped", ready: false, core: "Paper", version: "1.21.1", path: "/srv/s1", port: 25565, maxMemoryMib: 1024 };

// what each command answers for a server that has nothing
const NOTHING: Record<string, unknown> = {
  browse_server_files: { entries: [], total: 0, offset: 0 },
  inspect_addons: { addons: [], conflicts: [], unknown: 0, offline: false },
  addon_status: null,
  read_live: null,
};

afterEach(() => {
  cleanup();
  delete window.ovBridge;
});

describe("a content tab before its first answer", () => {
  it.each([
    ["files", "이 폴더는 비어 있어요."],
    ["players", "아직 아는 플레이어가 없어요"],
    ["backups", "아직 백업이 없어요. 오른쪽 위의 \"지금 백업\"을 눌러주세요."],
    ["worlds", "감지한 월드 폴더가 없어요."],
    ["addons", "설치된 플러그인이 없어요"],
  ] as const)("%s says it is loading, then that it has nothing", async (tab, empty) => {
    vi.resetModules();
    const held: (() => void)[] = [];
    window.ovBridge = fakeWindowShell((command) =>
      new Promise((done) => held.push(() => done(command in NOTHING ? NOTHING[command] : []))));
    const { ContentTab } = await import("./ContentTab");
    const { NavigationContext } = await import("../app/navigation");
    const nav = { view: { page: "instance", server: "s1", tab }, arrival: 0, noteTab: () => {}, selectTab: () => {} };
    render(<NavigationContext.Provider value={nav as never}><ContentTab server={server as never} tab={tab} /></NavigationContext.Provider>);
    await act(async () => {});
    expect(screen.getAllByText("불러오는 중…").length).toBeGreaterThan(0);
    expect(screen.queryByText(empty)).toBeNull();
    // answers asked after others came are let go in turn
    for (let round = 0; round < 4; round++) {
      await act(async () => {
        held.splice(0).forEach((answer) => answer());
        await new Promise((r) => setTimeout(r, 0));
      });
    }
    await screen.findByText(empty);
    expect(screen.queryByText("불러오는 중…")).toBeNull();
  });
});
