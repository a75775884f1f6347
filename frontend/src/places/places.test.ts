// Places: the home screen's tabs, the rail's groups and the place chip.
import { describe, expect, it } from "vitest";
import { keptPlace, placeChip, placeTabs, railGroups, type RemoteHosts } from "./places";

const servers = [
  { id: "a", name: "a" },
  { id: "b", name: "b", remoteHost: "h1" },
  { id: "c", name: "c", remoteHost: "h2" },
  { id: "d", name: "d", panelHost: "p1", remoteHost: "" },
  { id: "e", name: "e" },
];
const hosts: RemoteHosts = {
  ssh: [{ id: "h1", name: "거실 우분투" }],
  panel: [{ id: "p1", name: "우리 패널", url: "http://p", role: "admin", hidden: [], hasKey: true }],
};
const none: RemoteHosts = { ssh: [], panel: [] };

describe("places", () => {
  it("has no tabs and one rail group without a remote place", () => {
    const local = servers.filter((s) => s.id === "a" || s.id === "e");
    expect(placeTabs(local, none)).toEqual([]);
    expect(railGroups(local, none)).toEqual([{ label: "서버", servers: local }]);
  });

  it("counts local servers, then SSH hosts (known or only on the list), then panel hosts", () => {
    expect(placeTabs(servers, hosts).map((t) => [t.id, t.kind, t.label, t.count])).toEqual([
      ["local", "local", "로컬", 2],
      ["h1", "ssh", "거실 우분투", 1],
      ["h2", "ssh", "SSH", 1],
      ["panel:p1", "panel", "우리 패널", 1],
    ]);
    expect(placeTabs([], { ssh: [], panel: hosts.panel }).map((t) => t.id)).toEqual(["local", "panel:p1"]);
    // a browser is told no hosts: the list's own places still get their tabs
    expect(placeTabs(servers, none).map((t) => [t.id, t.label, t.count])).toEqual([
      ["local", "로컬", 2], ["h1", "SSH", 1], ["h2", "SSH", 1], ["panel:p1", "패널", 1],
    ]);
  });

  it("groups the rail by local, panel and SSH, leaving empty groups out", () => {
    expect(railGroups(servers, { ssh: [...hosts.ssh, { id: "h3", name: "빈 곳" }], panel: hosts.panel }).map((g) => [g.label, g.servers.map((s) => s.id)])).toEqual([
      ["로컬", ["a", "e"]],
      ["우리 패널", ["d"]],
      ["거실 우분투", ["b"]],
      ["SSH 서버", ["c"]],
    ]);
  });

  it.each([
    ["", servers, hosts, [["로컬", ["a", "e"]], ["우리 패널", ["d"]], ["거실 우분투", ["b"]], ["SSH 서버", ["c"]]]],
    [" E ", servers, hosts, [["로컬", ["e"]]]],
    ["LOBBY", [{ id: "x", name: "Lobby" }, { id: "y", name: "Survival", remoteHost: "h1" }], hosts, [["로컬", ["x"]]]],
    ["val", [{ id: "x", name: "Lobby" }, { id: "y", name: "Survival", remoteHost: "h1" }], hosts, [["거실 우분투", ["y"]]]],
    ["a", servers.filter((s) => s.id === "a" || s.id === "e"), none, [["서버", ["a"]]]],
    ["zzz", servers, hosts, []],
  ])("the home screen's search %j filters the rail's tiles, keeping the groups of the whole list", (search, list, known, expected) => {
    expect(railGroups(list, known, search).map((g) => [g.label, g.servers.map((s) => s.id)])).toEqual(expected);
  });

  it("returns to local when the chosen place is gone", () => {
    const tabs = placeTabs(servers, hosts);
    expect(keptPlace("h1", tabs)).toBe("h1");
    expect(keptPlace("panel:gone", tabs)).toBe("local");
  });

  it("chips name the host or fall back, with the tooltip of the place", () => {
    expect(placeChip(servers[1], hosts)).toEqual({ kind: "ssh", label: "거실 우분투", tip: "딴 컴퓨터의 서버예요 (SSH)" });
    expect(placeChip(servers[2], hosts)).toMatchObject({ label: "SSH 서버" });
    expect(placeChip(servers[3], none)).toEqual({ kind: "panel", label: "패널", tip: "Fenwarobisk 패널의 서버예요" });
    expect(placeChip(servers[0], hosts)).toBeNull();
  });
});
