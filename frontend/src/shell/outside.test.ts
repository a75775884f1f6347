// Addresses leave the app through the desktop's handler in the window and a
// new tab in a browser; what cannot be opened is said, never silently dropped.
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeWindowShell } from "../test-shell";

afterEach(() => {
  delete window.ovBridge;
  vi.restoreAllMocks();
});

async function load(openAddress?: (url: string) => Promise<unknown>) {
  vi.resetModules();
  if (openAddress) window.ovBridge = { ...fakeWindowShell(async () => null), openAddress };
  const [{ openOutside }, { notices }] = await Promise.all([import("./outside"), import("./notices")]);
  return { openOutside, notices };
}

describe("opening an address outside the app", () => {
  it("in the window goes to the desktop's handler; its refusal becomes the error notice", async () => {
    const asked: string[] = [];
    const { openOutside, notices } = await load(async (url) => {
      asked.push(url);
      if (url.startsWith("tel:")) throw "주소를 열 수 없어요: no program for tel";
      return null;
    });
    openOutside("mailto:owner@example.com");
    openOutside("tel:+821012345678");
    await vi.waitFor(() => expect(notices.get().error).toBe("주소를 열 수 없어요: no program for tel"));
    expect(asked).toEqual(["mailto:owner@example.com", "tel:+821012345678"]);
  });

  it.each(["file:///etc/passwd", "javascript:alert(1)", "ostrivelkane://app/index.html", ""])("refuses %j without handing it on", async (url) => {
    const asked: string[] = [];
    const { openOutside, notices } = await load(async (u) => asked.push(u));
    openOutside(url);
    expect(notices.get().error).toBe(`이 주소는 열 수 없어요: ${url}`);
    expect(asked).toEqual([]);
  });

  it("in a browser opens a new tab with no way back to this page", async () => {
    const opened = vi.spyOn(window, "open").mockReturnValue(null);
    const { openOutside, notices } = await load();
    openOutside("https://modrinth.com/plugin/x");
    await vi.waitFor(() => expect(opened).toHaveBeenCalledWith("https://modrinth.com/plugin/x", "_blank", "noopener,noreferrer"));
    expect(notices.get().error).toBeFalsy();
  });
});
