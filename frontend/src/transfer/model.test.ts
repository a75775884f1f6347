import { describe, expect, it } from "vitest";
import type { FileRow, Side } from "../bindings";
import {
  DRIVES, NO_SELECTION, applyProgress, childPath, crumbs, groupDrops, iconOf, jobLabel, moveSelection, newJob, newJobId, nextSort,
  placesOf, pressRow, selectAllToggle, shownRows, storeChoices, storedChoices, transferSummary, upPath,
} from "./model";

const local: Side = { kind: "local" };
const ssh: Side = { kind: "ssh", host_id: "h1" };
const panel: Side = { kind: "panel", instance_id: "p1" };
const row = (name: string, directory = false, sizeBytes = 0, modifiedAt = 0): FileRow => ({ name, directory, sizeBytes, modifiedAt });

function memoryStorage(values: Record<string, string> = {}): Storage {
  const map = new Map(Object.entries(values));
  return {
    get length() { return map.size; },
    key: (i) => [...map.keys()][i] ?? null,
    getItem: (k) => map.get(k) ?? null,
    setItem: (k, v) => void map.set(k, String(v)),
    removeItem: (k) => void map.delete(k),
    clear: () => map.clear(),
  };
}

describe("pane places", () => {
  const places = placesOf([{ id: "h1", name: "box" }], [{ id: "p1", name: "lobby" }]);

  it("lists local, then SSH hosts, then panel servers with their sides", () => {
    expect(places.map((p) => [p.id, p.label, p.short])).toEqual([
      ["local", "로컬", "로컬"], ["ssh:h1", "SSH · box", "box"], ["panel:p1", "패널 · lobby", "lobby"],
    ]);
    expect(places[1].side).toEqual({ kind: "ssh", host_id: "h1" });
    expect(places[2].side).toEqual({ kind: "panel", instance_id: "p1" });
  });

  it.each([
    ["nothing stored", {}, { left: "local", right: "ssh:h1" }],
    ["a deleted host on the right", { "ostrivelkane-sftp-remote": "ssh:gone", "drovank-sftp-left": "panel:p1" }, { left: "panel:p1", right: "ssh:h1" }],
    ["a deleted place on the left", { "drovank-sftp-left": "ssh:gone", "ostrivelkane-sftp-remote": "panel:p1" }, { left: "local", right: "panel:p1" }],
    ["a right pane under another prefix", { "drovank-sftp-remote": "panel:p1" }, { left: "local", right: "ssh:h1" }],
  ])("falls back with %s", (_name, stored, expected) => {
    expect(storedChoices(places, memoryStorage(stored as Record<string, string>))).toEqual(expected);
  });

  it("keeps the right pane under the application-wide key and the left under the transfer screen's", () => {
    const storage = memoryStorage();
    storeChoices("panel:p1", "ssh:h1", storage);
    expect([storage.getItem("drovank-sftp-left"), storage.getItem("ostrivelkane-sftp-remote"), storage.length]).toEqual(["panel:p1", "ssh:h1", 2]);
    expect(storedChoices(places, storage)).toEqual({ left: "panel:p1", right: "ssh:h1" });
  });
});

describe("paths", () => {
  it.each([
    [local, DRIVES, "/mnt/data", "/mnt/data"],
    [local, "/home/me/", "x", "/home/me/x"],
    [local, "/", "etc", "/etc"],
    [local, "C:\\Users", "me", "C:\\Users\\me"],
    [ssh, "/srv", "mc", "/srv/mc"],
    [ssh, "", "mc", "mc"],
    [panel, "plugins", "a.jar", "plugins/a.jar"],
  ])("%o at %s opens %s as %s", (side, at, name, expected) => {
    expect(childPath(side, at, name)).toBe(expected);
  });

  it.each([
    [local, "", DRIVES],
    [local, null, null],
    [ssh, "", ""],
    [ssh, "/srv", "/srv"],
    [panel, undefined, null],
  ])("%o goes up from parent %o to %o", (side, parent, expected) => {
    expect(upPath(side, parent)).toBe(expected);
  });

  it.each([
    [local, "/home/me", [["드라이브", DRIVES], ["/", "/"], ["home", "/home"], ["me", "/home/me"]]],
    [local, DRIVES, [["드라이브", DRIVES]]],
    [ssh, "/srv/mc", [["/", "/"], ["srv", "/srv"], ["mc", "/srv/mc"]]],
    [ssh, "", [["~", ""]]],
    [ssh, "mc/world", [["mc/world", "mc/world"]]],
    [panel, "plugins/x", [["/", ""], ["plugins", "plugins"], ["x", "plugins/x"]]],
  ])("%o breadcrumbs of %s", (side, path, expected) => {
    expect(crumbs(side, path).map((c) => [c.label, c.path])).toEqual(expected);
  });

  it("groups explorer drops by folder and leaves out bare names", () => {
    expect(groupDrops(["/a/b/one", "/a/b/two", "/c/three", "bare", "/root-file"])).toEqual([
      { dir: "/a/b", names: ["one", "two"] }, { dir: "/c", names: ["three"] }, { dir: "/", names: ["root-file"] },
    ]);
  });
});

describe("shown rows", () => {
  const entries = [row("world10"), row("world9"), row("big.jar", false, 500, 3), row(".env", false, 1), row("mods", true, 0, 9), row("Alpha", false, 10)];
  const names = (rows: FileRow[]) => rows.map((r) => r.name);

  it.each([
    [{ key: "name", descending: false }, ["mods", "Alpha", "big.jar", "world9", "world10"]],
    [{ key: "name", descending: true }, ["mods", "world10", "world9", "big.jar", "Alpha"]],
    [{ key: "size", descending: true }, ["mods", "big.jar", "Alpha", "world10", "world9"]],
    [{ key: "time", descending: true }, ["mods", "big.jar", "Alpha", "world10", "world9"]],
  ] as const)("sorts by %o with folders first", (sort, expected) => {
    expect(names(shownRows(entries, "", false, sort))).toEqual(expected);
  });

  it("hides dot names unless shown and searches ignoring case", () => {
    expect(names(shownRows(entries, "", true, { key: "name", descending: false }))).toContain(".env");
    expect(names(shownRows(entries, "WORLD", false, { key: "name", descending: false }))).toEqual(["world9", "world10"]);
  });

  it.each([
    [{ key: "name", descending: false }, "name", { key: "name", descending: true }],
    [{ key: "name", descending: false }, "size", { key: "size", descending: true }],
    [{ key: "size", descending: true }, "name", { key: "name", descending: false }],
  ] as const)("the sort header after %o pressing %s", (sort, key, expected) => {
    expect(nextSort(sort, key)).toEqual(expected);
  });

  it.each([
    ["a", false, "file"], ["d", true, "folder"], ["x.PNG", false, "image"], ["p.mrpack", false, "archive"],
    ["s.jar", false, "package"], ["run.sh", false, "terminal"], ["latest.log", false, "list"], ["tar", false, "file"],
  ] as const)("%s has the %s icon", (name, directory, icon) => {
    expect(iconOf({ name, directory })).toBe(directory ? "folder" : icon);
  });
});

describe("selection", () => {
  const rows = ["a", "b", "c", "d"].map((n) => row(n));
  const picked = (s: { names: ReadonlySet<string> }) => [...s.names].sort();

  it("a press selects one, Ctrl toggles, Shift adds the range from the anchor", () => {
    let s = pressRow(NO_SELECTION, rows, 1, {});
    expect(picked(s)).toEqual(["b"]);
    s = pressRow(s, rows, 3, { range: true });
    expect(picked(s)).toEqual(["b", "c", "d"]);
    s = pressRow(s, rows, 2, { toggle: true });
    expect(picked(s)).toEqual(["b", "d"]);
    s = pressRow(s, rows, 0, { range: true });
    expect(picked(s)).toEqual(["a", "b", "c", "d"]);
  });

  it("select all toggles to nothing once everything is selected", () => {
    const all = selectAllToggle(NO_SELECTION, rows);
    expect(picked(all)).toEqual(["a", "b", "c", "d"]);
    expect(picked(selectAllToggle(all, rows))).toEqual([]);
  });

  it("arrows move one selection within the rows, and pick the first otherwise", () => {
    expect(picked(moveSelection(NO_SELECTION, rows, -1))).toEqual(["a"]);
    expect(picked(moveSelection(pressRow(NO_SELECTION, rows, 3, {}), rows, 1))).toEqual(["d"]);
    expect(picked(moveSelection(pressRow(NO_SELECTION, rows, 1, {}), rows, 1))).toEqual(["c"]);
    expect(picked(moveSelection(selectAllToggle(NO_SELECTION, rows), rows, 1))).toEqual(["a"]);
  });
});

describe("jobs", () => {
  it("makes ids of the time and five base-36 characters", () => {
    expect(newJobId(1700000000000, () => 0.999)).toBe("sftp-1700000000000-zzzzz");
    expect(newJobId()).toMatch(/^sftp-\d+-[0-9a-z]{5}$/);
  });

  it.each([
    [local, ssh, ["a"], "올리기 · a"],
    [ssh, local, ["a", "b"], "받기 · 2개"],
    [ssh, panel, ["a"], "옮기기 · a"],
  ])("labels %o to %o", (from, to, names, expected) => {
    expect(jobLabel(from, to, names)).toBe(expected);
  });

  it.each([
    [{ sent: 2, skipped: 1, failed: 0, cancelled: false, errors: [] }, "2개 옮김 · 같은 이름 1개 건너뜀"],
    [{ sent: 0, skipped: 0, failed: 2, cancelled: true, errors: [] }, "0개 옮김 · 2개 실패 · 취소함"],
  ])("summarises %o", (result, expected) => {
    expect(transferSummary(result)).toBe(expected);
  });

  it("applies progress, failures, skips and the end", () => {
    let j = newJob("j", "x", 0);
    j = applyProgress(j, { job: "j", file: "a", sent: 100, total: 1000, index: 1, count: 2, stage: "running" }, 100);
    expect([j.file, j.sent, j.speed, j.sampleBytes]).toEqual(["a", 100, 0, 100]);
    j = applyProgress(j, { job: "j", file: "a", sent: 600, total: 1000, index: 1, count: 2, stage: "running" }, 1000);
    expect(j.speed).toBe((600 - 100) / 1 / 2);
    j = applyProgress(j, { job: "j", file: "b", sent: 50, stage: "running", total: 0, index: 2, count: 2 }, 1100);
    expect([j.file, j.sampleBytes, j.speed]).toEqual(["b", 50, 250]);
    j = applyProgress(j, { job: "j", file: "b", stage: "failed", note: "denied" }, 1200);
    j = applyProgress(j, { job: "j", stage: "skipped" }, 1200);
    j = applyProgress(j, { job: "j", stage: "cancelled" }, 1300);
    expect([j.failures, j.skipped, j.finished, j.cancelled]).toEqual([["b: denied"], 1, true, true]);
  });
});
