import { describe, expect, it } from "vitest";
import { realmOfWorld, validPlayerName } from "./names";

describe("player names", () => {
  it.each([
    ["Steve", true], ["a_b_9", true], ["abcdefghijklmnop", true], ["abcdefghijklmnopq", false], ["a b", false], ["", false], ["op Steve;stop", false], ["스티브", false],
  ])("%j: %s", (name, ok) => expect(validPlayerName(name)).toBe(ok));

  it.each([["world", "overworld"], ["world_nether", "nether"], ["world_the_end", "end"], ["minecraft:overworld", null]])("%s stands in %s", (world, realm) => {
    expect(realmOfWorld(world)).toBe(realm);
  });
});
