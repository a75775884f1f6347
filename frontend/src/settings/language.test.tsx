// The language row: the question comes in the language being chosen, and only
// a confirmed choice is stored and reloads the page.
import { afterEach, describe, expect, it, vi } from "vitest";

afterEach(() => {
  vi.useRealTimers();
  localStorage.clear();
});

async function load() {
  vi.resetModules();
  const language = await import("./language");
  const { dialog } = await import("../shell/dialogs");
  return { ...language, dialog };
}

describe("switching the language", () => {
  it.each([
    ["en", "ko", { title: "Switch to English?", body: "The app will reload.", confirmLabel: "Change", cancelLabel: "Cancel", danger: false }],
    ["ko", "en", { title: "한국어로 바꿀까요?", body: "앱을 다시 불러와요.", confirmLabel: "변경", cancelLabel: "취소", danger: false }],
  ])("to %s from %s asks in the chosen language; a cancel changes nothing", async (code, from, asked) => {
    const { switchLanguage, dialog } = await load();
    const reload = vi.fn();
    const done = switchLanguage(code, from, reload);
    await vi.waitFor(() => expect(dialog.get()).not.toBeNull());
    expect(dialog.get()).toMatchObject(asked);
    dialog.get()!.resolve(null);
    await done;
    expect(localStorage.getItem("ostrivelkane-language")).toBeNull();
    await new Promise((ok) => setTimeout(ok, 250));
    expect(reload).not.toHaveBeenCalled();
  });

  it("a confirmed choice is stored and the page reloads 200 ms later", async () => {
    const { switchLanguage, dialog } = await load();
    const reload = vi.fn();
    const done = switchLanguage("en", "ko", reload);
    await vi.waitFor(() => expect(dialog.get()).not.toBeNull());
    vi.useFakeTimers();
    dialog.get()!.resolve("yes");
    await done;
    expect(localStorage.getItem("ostrivelkane-language")).toBe("en");
    vi.advanceTimersByTime(199);
    expect(reload).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(reload).toHaveBeenCalledOnce();
  });

  it("the reload does not wait for the new dictionary, which the reloaded page loads anyway", async () => {
    vi.resetModules();
    const runtime = await import("../i18n/runtime");
    vi.doMock("../i18n/runtime", () => ({ ...runtime, setLanguage: () => new Promise(() => {}) }));
    const { switchLanguage } = await import("./language");
    const { dialog } = await import("../shell/dialogs");
    const reload = vi.fn();
    void switchLanguage("en", "ko", reload);
    await vi.waitFor(() => expect(dialog.get()).not.toBeNull());
    dialog.get()!.resolve("yes");
    await vi.waitFor(() => expect(reload).toHaveBeenCalledOnce(), { timeout: 1000 });
    vi.doUnmock("../i18n/runtime");
  });

  it("choosing the language in use asks nothing", async () => {
    const { switchLanguage, dialog } = await load();
    const reload = vi.fn();
    await switchLanguage("ko", "ko", reload);
    expect(dialog.get()).toBeNull();
    expect(reload).not.toHaveBeenCalled();
  });
});
