import { describe, expect, it } from "vitest";
import { takeWrite } from "./terminalWrites";

describe("the terminal pane's writes", () => {
  it.each([
    ["pieces that fit go together", ["ab", "cd", "ef"], 4, ["abcd", "ef"]],
    ["one piece alone", ["abc"], 10, ["abc"]],
    ["a longer piece is cut in order", ["abcdefg", "h"], 3, ["abc", "def", "gh"]],
    ["a surrogate pair stays whole", ["ab\u{1F600}cd"], 3, ["ab", "\u{1F600}c", "d"]],
    ["a pair stays whole even in a write of one", ["\u{1F600}a"], 1, ["\u{1F600}", "a"]],
    ["what is left of a cut piece goes on with the next ones", ["abcde", "f", "gh", "i"], 4, ["abcd", "efgh", "i"]],
  ])("%s", (_, given, budget, expected) => {
    const pieces = [...given];
    const writes: string[] = [];
    while (pieces.length > 0) writes.push(takeWrite(pieces, budget));
    expect(writes).toEqual(expected);
    expect(writes.join("")).toBe(given.join(""));
  });
});
