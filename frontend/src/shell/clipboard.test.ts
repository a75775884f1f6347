// Every copy in the app goes through one helper: the clipboard API where the
// page has it, a selection copy where it has not (plain http), and a copy
// that did not happen is said rather than passed over.
import { afterEach, describe, expect, it, vi } from "vitest";

afterEach(() => {
  Reflect.deleteProperty(navigator, "clipboard");
});

describe("copying with a notice", () => {
  it.each<[string, boolean | "api", string | null, string | null]>([
    ["the clipboard API takes it", "api", "UUID를 복사했어요.", null],
    ["the selection takes it", true, "UUID를 복사했어요.", null],
    ["nothing takes it", false, null, "복사하지 못했어요."],
  ])("%s", async (_case, how, notice, error) => {
    vi.resetModules();
    const written: string[] = [];
    if (how === "api") Object.defineProperty(navigator, "clipboard", { value: { writeText: async (t: string) => void written.push(t) }, configurable: true });
    document.execCommand = vi.fn(() => {
      written.push((document.activeElement as HTMLTextAreaElement).value);
      return how === true;
    });
    const [{ copyWithNotice }, { notices }] = await Promise.all([import("./clipboard"), import("./notices")]);
    expect(await copyWithNotice("069a79f4-44e9-4726-a5be-fca90e38aaf5", "UUID를 복사했어요.")).toBe(how !== false);
    expect(written).toEqual(["069a79f4-44e9-4726-a5be-fca90e38aaf5"]);
    expect([notices.get().text, notices.get().error]).toEqual([notice, error]);
  });
});
