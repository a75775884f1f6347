import { describe, expect, it } from "vitest";
import { assignSlots } from "./rowSlots";

const run = (steps: number[][]) => {
  let slots = new Map<number, number>();
  return steps.map((shown) => (slots = assignSlots(slots, shown), shown.map((i) => slots.get(i))));
};

describe("row slots", () => {
  it.each([
    ["first range", [[0, 1, 2, 3]], [[0, 1, 2, 3]]],
    ["a small scroll keeps the rows in sight and hands the freed slot on", [[0, 1, 2, 3], [1, 2, 3, 4]], [[0, 1, 2, 3], [1, 2, 3, 0]]],
    ["a jump past the range reuses every slot", [[0, 1, 2], [50, 51, 52]], [[0, 1, 2], [0, 1, 2]]],
    ["a range that grows takes a new slot", [[0, 1, 2], [1, 2, 3, 4]], [[0, 1, 2], [1, 2, 0, 3]]],
    ["scrolling back", [[5, 6, 7], [4, 5, 6]], [[0, 1, 2], [2, 0, 1]]],
    ["nothing shown", [[0, 1], []], [[0, 1], []]],
  ])("%s", (_, steps, slots) => {
    expect(run(steps)).toEqual(slots);
  });

  it("never gives two shown rows one slot, and the slots stay as few as the longest range", () => {
    let slots = new Map<number, number>();
    for (let start = 0; start < 400; start += 7) {
      const shown = Array.from({ length: 10 + (start % 3) }, (_, i) => start + i);
      slots = assignSlots(slots, shown);
      const used = shown.map((i) => slots.get(i)!);
      expect(new Set(used).size).toBe(shown.length);
      expect(Math.max(...used)).toBeLessThan(12);
    }
  });

  it("repeating a step changes nothing", () => {
    const once = assignSlots(new Map([[3, 1], [4, 0]]), [4, 5, 6]);
    expect(assignSlots(once, [4, 5, 6])).toEqual(once);
  });
});
