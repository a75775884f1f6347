import { describe, expect, it } from "vitest";
import type { AddonStatus } from "../bindings";
import { addonStripShown } from "./AddonStrip";

const status = (supported: boolean, installed: boolean, needsUpdate: boolean): AddonStatus => ({
  supported, installed, needsUpdate, kind: "플러그인", installedVersion: installed ? 21 : null, latestVersion: 22, running: false,
} as AddonStatus);

describe("the companion add-on strip", () => {
  it.each([
    [status(true, false, false), true],
    [status(true, true, true), true],
    // nothing to do: an up-to-date add-on cannot be removed from here
    [status(true, true, false), false],
    [status(false, false, false), false],
    [null, false],
  ])("%j: %s", (given, shown) => expect(addonStripShown(given)).toBe(shown));
});
