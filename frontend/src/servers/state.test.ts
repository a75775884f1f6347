// A reload of the server list takes back only the error it showed itself.
import { afterEach, describe, expect, it, vi } from "vitest";
import type { BatchAnswer } from "../bridge";
import { fakeWindowShell } from "../test-shell";

describe("the server list's reload", () => {
  afterEach(() => {
    delete window.ovBridge;
  });

  it.each([
    { name: "its own failure goes once the list is read", shownMeanwhile: null, want: null },
    { name: "an error an action showed meanwhile stays", shownMeanwhile: "Drovank에서 내보낸 설정 파일이 아니에요.", want: "Drovank에서 내보낸 설정 파일이 아니에요." },
  ])("$name", async ({ shownMeanwhile, want }) => {
    vi.resetModules();
    let refuse = true;
    window.ovBridge = fakeWindowShell(async (command) => {
      if (command !== "list_instances") return null;
      if (refuse) throw "목록을 읽지 못했어요.";
      return [];
    });
    const { fullReload } = await import("./state");
    const { notices, showError } = await import("../shell/notices");
    await fullReload();
    expect(notices.get().error).toBe("목록을 읽지 못했어요.");
    refuse = false;
    if (shownMeanwhile) showError(shownMeanwhile);
    await fullReload();
    expect(notices.get().error).toBe(want);
  });

  it("leaves an error shown before any reload failed", async () => {
    vi.resetModules();
    window.ovBridge = fakeWindowShell(async (command) => (command === "list_instances" ? [] : null));
    const { fullReload } = await import("./state");
    const { notices, showError } = await import("../shell/notices");
    showError("가져오지 못했어요.");
    await fullReload();
    expect(notices.get().error).toBe("가져오지 못했어요.");
  });
});

describe("the server list's standing round in the window", () => {
  afterEach(() => {
    delete window.ovBridge;
  });

  it("takes each answer it hears, and after a held drag asks again for what it did not take", async () => {
    vi.resetModules();
    let hear: ((answers: BatchAnswer[]) => void) | null = null;
    let asked = 0;
    const row = (status: string) => ({ id: "a", name: "A", status, ready: true, core: "Paper", version: "1.21.1", path: "/a", port: 1, maxMemoryMib: 1024 });
    window.ovBridge = {
      ...fakeWindowShell(async (command) => (command === "list_instances" ? (asked++, [row("stopped")]) : null)),
      round: async (_calls, _ms, _ignore, handler) => ((hear = handler), () => {}),
    };
    const { holdListPolls, serverList, standServerList } = await import("./state");
    const end = standServerList(1500);
    await vi.waitFor(() => expect(hear).not.toBeNull());
    hear!([{ ok: [{ ...row("running"), uptimeSeconds: 7 }] }]);
    expect(serverList.get().servers).toEqual([row("running")]);
    const held = serverList.get();
    hear!([{ err: "목록을 읽지 못했어요." }]);
    expect(serverList.get()).toBe(held);
    holdListPolls(true);
    hear!([{ ok: [row("stopping")] }]);
    expect(serverList.get()).toBe(held);
    expect(asked).toBe(0);
    holdListPolls(false);
    await vi.waitFor(() => expect(serverList.get().servers).toEqual([row("stopped")]));
    expect(asked).toBe(1);
    end?.();
  });
});
