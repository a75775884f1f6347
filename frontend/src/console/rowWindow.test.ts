import { describe, expect, it } from "vitest";
import { EvenPlaces, ItemPlaces, SparsePlaces } from "./rowWindow";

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

  // rows of 21 but for a few: the sparse places must answer as the summed ones do
  it.each([
    ["no odd item", [21, 21, 21, 21], []],
    ["odd items at both ends", [63, 21, 21, 40], []],
    ["odd items side by side", [21, 50, 70, 21, 21], []],
    ["an item of no height", [21, 0, 21, 0], []],
    ["one item", [21], []],
    ["a new height for a plain row, an odd one and the last", [21, 63, 21, 21, 21], [[3, 42], [1, 21], [4, 5], [0, 30]]],
  ] as [string, number[], [number, number][]][])("%s: places as the summed ones", (_, sizes, resizes) => {
    const summed = placesOf(sizes, false);
    const odd = sizes.flatMap((size, i) => (size === 21 ? [] : [i]));
    const sparse = new SparsePlaces(sizes.length, 21, odd, odd.map((i) => sizes[i]));
    const agree = () => {
      expect(sparse.total).toBe(summed.total);
      for (let i = 0; i <= sizes.length; i++) expect(sparse.startOf(i)).toBe(summed.startOf(i));
      for (let i = 0; i < sizes.length; i++) expect(sparse.sizeOf(i)).toBe(summed.sizeOf(i));
      for (let at = -30; at <= summed.total + 30; at += 0.5) expect([at, sparse.indexAt(at)]).toEqual([at, summed.indexAt(at)]);
    };
    agree();
    for (const [i, size] of resizes) {
      summed.resize(i, size);
      sparse.resize(i, size);
      agree();
    }
  });

  it("sparse places of a long list hold only its odd items", () => {
    const places = new SparsePlaces(100_000, 21, [99_998], [84]);
    expect(places.total).toBe(99_999 * 21 + 84);
    expect(places.indexAt(places.total - 1)).toBe(99_999);
    expect(places.indexAt(99_998 * 21 + 83)).toBe(99_998);
    expect(new SparsePlaces(0, 21, [], []).total).toBe(0);
    expect(new SparsePlaces(0, 21, [], []).indexAt(100)).toBe(0);
  });
});
