import { describe, expect, it } from "vitest";
import { fitOf, isReleaseVersion, ownCoreFirst, progressText, sideOf, versionSpan } from "./model";

describe("what a catalog hit covers", () => {
  it.each([
    [["1.21.1", "1.20.4", "1.19"], "1.19 – 1.21.1"],
    [["1.20.4"], "1.20.4"],
    [["24w14a", "1.20.4", "1.21"], "1.20.4 – 1.21"],
    [[], ""],
  ])("%j spans %s", (versions, span) => expect(versionSpan(versions)).toBe(span));

  it.each([
    [["1.20.4", "1.21.1"], "1.21.1", { kind: "supports", version: "1.21.1" }],
    [["1.19", "1.20.4"], "1.21.1", { kind: "up-to", version: "1.20.4" }],
    [[], "1.21.1", null],
  ])("%j on %s", (versions, server, fit) => expect(fitOf(versions, server)).toEqual(fit));

  it.each([
    ["unsupported", "unsupported", "client"], ["unsupported", "required", "server"], ["optional", "required", "both"],
    ["required", "unsupported", "client"], ["unknown", "", null],
  ])("client %s, server %s: %s", (client, server, side) => expect(sideOf(client, server)).toBe(side));

  it("puts the server's own core first and keeps the rest in order", () => {
    expect(ownCoreFirst(["bukkit", "spigot", "Paper", "folia"], "paper")).toEqual(["Paper", "bukkit", "spigot", "folia"]);
  });

  it.each([["1.21.1", true], [" 1.20 ", true], ["", false], ["snapshot", false], ["1.21 pre", false]])("%j is a release: %s", (text, ok) =>
    expect(isReleaseVersion(text)).toBe(ok));

  it.each([
    [undefined, ""], [{ file: "a", received: 50, total: 200 }, "25%"], [{ file: "a", received: 500, total: 200 }, "100%"],
    [{ file: "a", received: 2_500_000, total: 0 }, "2.5 MB"],
  ])("progress %j reads %s", (progress, text) => expect(progressText(progress)).toBe(text));
});
