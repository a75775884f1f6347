// The console history: newest first, each command once, 30 at most, and an
// unreadable stored value reads as an empty list.
import { afterEach, describe, expect, it } from "vitest";
import { readHistory, remember, storeHistory } from "./history";

afterEach(() => localStorage.clear());

describe("the console history", () => {
  it("puts a command sent again at the front, once", () => {
    expect(remember(["list", "say hi", "time set day"], "say hi")).toEqual(["say hi", "list", "time set day"]);
  });

  it("with 30 stored, a new command pushes the oldest out, and the list survives a reload", () => {
    const full = Array.from({ length: 30 }, (_, i) => `say ${30 - i}`);
    storeHistory(remember(full, "stop"));
    const stored = readHistory();
    expect(stored).toHaveLength(30);
    expect([stored[0], stored[1], stored.at(-1)]).toEqual(["stop", "say 30", "say 2"]);
  });

  it.each([
    ["not JSON", "[list"],
    ["not a list", '{"0":"list"}'],
    ["nothing", null],
  ])("reads %s as an empty list", (_what, value) => {
    if (value !== null) localStorage.setItem("ostrivelkane-console-history", value);
    expect(readHistory()).toEqual([]);
  });
});
