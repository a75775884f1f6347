import { describe, expect, it } from "vitest";
import type { WorldEntry } from "../../bindings";
import { changedRules, conversionLine, glideStep, groupWorlds, mapStart, realmLabel, ruleKey, typedInteger, wheelZoom } from "./model";

describe("the map's start view", () => {
  it.each([
    [[0, 0, 2000, 2000], 2],
    [[-450, -300, 450, 300], 0],
    [[0, 0, 901, 10], 1],
    [[0, 0, 10, 10], 0],
  ])("bounds %j open at level %i", (bounds, level) => expect(mapStart(bounds).level).toBe(level));

  it("centres the view on the bounds", () => {
    expect(mapStart([0, 0, 2000, 2000])).toEqual({ x: 1000 - 1800, z: 1000 - 1200, level: 2 });
  });
});

describe("the map's wheel zoom", () => {
  // deltaMode 0 pixels, 1 lines, 2 pages
  it.each([
    [0, 100, 0, 0.4],
    [0, -3, 1, -0.396],
    [0, 1, 2, 1.5],
    [0, -5000, 0, -1.5],
    [4.2, 1000, 0, 5],
    [5, 1, 2, 5],
    [-3, -10, 1, -4],
    [-4, -100, 0, -4],
  ])("from %d, deltaY %d in mode %d, goes to %d", (from, deltaY, mode, to) => expect(wheelZoom(from, deltaY, mode)).toBeCloseTo(to, 9));
});

describe("the nether line of a bookmark", () => {
  it.each([
    ["overworld", -100, 12, "네더 -12, 2"],
    ["overworld", 4, -4, "네더 1, 0"],
    ["nether", -12, 2, "오버월드 -96, 16"],
    ["end", 100, 100, ""],
  ])("%s %i, %i: %j", (dimension, x, z, line) => expect(conversionLine(dimension, x, z)).toBe(line));
});

describe("world settings", () => {
  it("sends only the changed rules", () => {
    const loaded = [{ name: "keepInventory", value: "false" }, { name: "randomTickSpeed", value: "3" }];
    const edited = [{ name: "keepInventory", value: "true" }, { name: "randomTickSpeed", value: "3" }];
    expect(changedRules(loaded, edited)).toEqual([{ name: "keepInventory", value: "true" }]);
  });

  it.each([
    ["minecraft:advance_time", "doDaylightCycle"], ["minecraft:keep_inventory", "keepInventory"], ["minecraft:max_entity_cramming", "maxEntityCramming"], ["pvp", "pvp"],
  ])("%s is looked up as %s", (name, key) => expect(ruleKey(name)).toBe(key));

  it("reads typed coordinates as whole numbers", () => {
    expect([typedInteger("12.6"), typedInteger(""), typedInteger("abc"), typedInteger("-3")]).toEqual([13, 0, 0, -3]);
  });
});

describe("world groups", () => {
  const world = (name: string, realm: string, extra: Partial<WorldEntry> = {}): WorldEntry => ({
    name, sizeMib: 10, modifiedAt: 0, hasLevelData: false, realm, world: "world", insideParent: false, ...extra,
  });

  it("puts the level folder first, orders dimensions and adds sizes not already inside the parent", () => {
    const [group] = groupWorlds([
      world("world_the_end", "end"),
      world("world/DIM-1", "nether", { insideParent: true }),
      world("world", "overworld", { hasLevelData: true }),
      world("world/dimensions/x/y", "mod.custom"),
    ]);
    expect(group.parent.name).toBe("world");
    expect(group.children.map((c) => c.realm)).toEqual(["nether", "end", "mod.custom"]);
    expect(group.totalMib).toBe(30);
    expect(realmLabel("mod.custom")).toBe("mod:custom");
  });
});

describe("a map pin gliding to its new place", () => {
  it.each([
    [{ x: 0, z: 0 }, { x: 100, z: -50 }, { x: 18, z: -9 }],
    [{ x: 10, z: 10 }, { x: 10.4, z: 9.6 }, { x: 10.4, z: 9.6 }],
    [{ x: 10, z: 10 }, { x: 10.4, z: 20 }, { x: 10.072, z: 11.8 }],
    [{ x: 5, z: 5 }, { x: 5, z: 5 }, { x: 5, z: 5 }],
  ])("one frame from %j towards %j reaches %j", (from, to, next) => {
    const step = glideStep(from, to);
    expect(step.x).toBeCloseTo(next.x, 9);
    expect(step.z).toBeCloseTo(next.z, 9);
  });

  it("arrives exactly after a bounded number of frames", () => {
    let at = { x: -300, z: 40 };
    let frames = 0;
    while ((at.x !== 60 || at.z !== -8) && frames < 100) (at = glideStep(at, { x: 60, z: -8 })), frames++;
    expect(at).toEqual({ x: 60, z: -8 });
    expect(frames).toBeLessThan(40);
  });
});
