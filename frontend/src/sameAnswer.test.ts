// Equal answers keep what screens hold; a changed one keeps its equal parts.
import { describe, expect, it } from "vitest";
import { keepEqual, sameData } from "./sameAnswer";

describe("equal answers", () => {
  it.each<{ name: string; a: unknown; b: unknown; same: boolean }>([
    { name: "the same rows in new objects", a: [{ id: "a", n: 1, at: null }], b: [{ id: "a", n: 1, at: null }], same: true },
    { name: "keys in another order", a: { x: 1, y: [2] }, b: { y: [2], x: 1 }, same: true },
    { name: "a key more", a: { x: 1 }, b: { x: 1, y: undefined }, same: false },
    { name: "a row more", a: [1], b: [1, 1], same: false },
    { name: "a figure changed deep down", a: { a: { online: 0, max: 20 } }, b: { a: { online: 1, max: 20 } }, same: false },
    { name: "none and an empty object", a: null, b: {}, same: false },
    { name: "an array and an object with its indexes", a: [1], b: { 0: 1 }, same: false },
    { name: "not a number", a: [NaN], b: [NaN], same: true },
  ])("$name", ({ a, b, same }) => {
    expect(sameData(a, b)).toBe(same);
    expect(sameData(b, a)).toBe(same);
    expect(keepEqual(a, b) === a).toBe(same);
    expect(keepEqual(a, b)).toEqual(b);
  });

  it("keeps the rows that did not change when one did", () => {
    const before = [{ id: "a", status: "running" }, { id: "b", status: "stopped" }, { id: "c", status: "stopped" }];
    const after = keepEqual(before, [{ id: "a", status: "stopped" }, { id: "b", status: "stopped" }, { id: "c", status: "stopped" }]);
    expect(after).not.toBe(before);
    expect(after[0]).toEqual({ id: "a", status: "stopped" });
    expect(after[1]).toBe(before[1]);
    expect(after[2]).toBe(before[2]);
  });
});
