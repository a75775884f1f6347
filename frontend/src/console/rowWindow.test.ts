import { describe, expect, it } from "vitest";
import { EvenPlaces, ItemPlaces } from "./rowWindow";

const placesOf = (sizes: number[], summed: boolean) => {
  const flat = Float64Array.from(sizes);
  if (!summed) return new ItemPlaces(flat);
  const starts = new Float64Array(sizes.length + 1);
  sizes.forEach((size, i) => (starts[i + 1] = starts[i] + size));
  return new ItemPlaces(flat, starts);
};

describe("item places", () => {
  it.each([false, true])("finds the item at an offset and moves only the items after a new height (starts given: %s)", (summed) => {
    const places = placesOf([21, 21, 63, 21], summed);
    expect([0, 1, 2, 3, 4].map((i) => places.startOf(i))).toEqual([0, 21, 42, 105, 126]);
    expect(places.total).toBe(126);
    expect([0, 20.9, 21, 104, 105, 500, -5].map((at) => places.indexAt(at))).toEqual([0, 0, 1, 2, 3, 3, 0]);
    places.resize(1, 42);
    expect([0, 1, 2, 3].map((i) => places.startOf(i))).toEqual([0, 21, 63, 126]);
    expect(places.indexAt(62)).toBe(1);
    expect(places.total).toBe(147);
  });

  it("an empty list has no height and no item to find", () => {
    const places = placesOf([], false);
    expect(places.total).toBe(0);
    expect(places.count).toBe(0);
  });

  it("places items of one height by arithmetic alone, as the summed places would", () => {
    const even = new EvenPlaces(4, 47);
    const summed = placesOf([47, 47, 47, 47], true);
    for (const at of [-5, 0, 46.9, 47, 140, 141, 187, 188, 10_000]) expect(even.indexAt(at)).toBe(summed.indexAt(at));
    expect([0, 1, 2, 3, 4].map((i) => even.startOf(i))).toEqual([0, 1, 2, 3, 4].map((i) => summed.startOf(i)));
    expect(even.total).toBe(summed.total);
    expect(new EvenPlaces(0, 47).total).toBe(0);
    expect(new EvenPlaces(0, 47).indexAt(100)).toBe(0);
  });
});
