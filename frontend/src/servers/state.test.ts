// A reload of the server list takes back only the error it showed itself.
import { afterEach, describe, expect, it, vi } from "vitest";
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
