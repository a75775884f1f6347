// The update offer floats in the bottom-right stack, above the notices.
import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeWindowShell } from "../test-shell";

async function stackWith(windowed: boolean) {
  vi.resetModules();
  if (windowed) window.ovBridge = fakeWindowShell(async () => null);
  const [{ NoticeStack }, { updateState }, { showNotice, showError }] = await Promise.all([
    import("./NoticeStack"),
    import("../settings/update"),
    import("./notices"),
  ]);
  updateState.set({ stage: "found", version: "0.9.0", notes: "고친 것들" } as never);
  showNotice("저장했어요.");
  showError("안 됐어요.");
  return render(<NoticeStack />).container;
}

describe("the update banner", () => {
  afterEach(() => {
    cleanup();
    delete window.ovBridge;
  });

  it("stands in the stack between the toasts and the notices", async () => {
    const view = await stackWith(true);
    const stack = view.querySelector(".notice-stack")!;
    const order = [...stack.children].map((c) => (c.classList.contains("update-banner") ? "update" : c.getAttribute("role")));
    expect(order).toEqual(["update", "status", "alert"]);
  });

  it("is not drawn in a browser, which has no updater", async () => {
    const view = await stackWith(false);
    expect(view.querySelector(".update-banner")).toBeNull();
  });
});
