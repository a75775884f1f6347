import { describe, expect, it } from "vitest";
import type { BrowseEntry } from "../../bindings";
import {
  animationFrames, appendPage, baseName, canSort, closeTabs, entryKind, languageOf, lineEnds, nextSort, NO_TABS, openTab, pictureZoom, renameTabs,
  shownName, sortEntries, type Sort, type Tabs,
} from "./model";

const entry = (name: string, extra: Partial<BrowseEntry> = {}): BrowseEntry => ({
  name, path: name, isDir: false, sizeBytes: 0, editable: true, modifiedAt: 0, itemCount: 0, ...extra,
});
const file = (content: string) => ({ content, saved: content, image: null });

describe("paging and sorting", () => {
  it("adds each path of a further page once", () => {
    const loaded = [entry("a"), entry("b")];
    expect(appendPage(loaded, [entry("b"), entry("c")]).map((e) => e.path)).toEqual(["a", "b", "c"]);
  });

  it("adds each path once over many pages, also when a list is given a page twice", () => {
    let loaded: BrowseEntry[] = [];
    const pages = [["a", "b"], ["b", "c"], ["d"], ["a", "d", "e"]];
    for (const names of pages) loaded = appendPage(loaded, names.map((n) => entry(n)));
    expect(loaded.map((e) => e.path)).toEqual(["a", "b", "c", "d", "e"]);
    // the same earlier list again (a repeated state update): it is not spoiled by the later pages
    const first = appendPage([], [entry("a")]);
    const twice = [appendPage(first, [entry("b")]), appendPage(first, [entry("b")])];
    for (const list of twice) expect(list.map((e) => e.path)).toEqual(["a", "b"]);
    expect(appendPage(twice[0], [entry("a"), entry("c")]).map((e) => e.path)).toEqual(["a", "b", "c"]);
  });

  it("keeps sorting locked until the whole folder is loaded", () => {
    expect(canSort(500, 1200)).toBe(false);
    expect(canSort(1200, 1200)).toBe(true);
  });

  it.each([
    ["name", false, ["dir", "a2.txt", "a10.txt", "b.txt"]],
    ["name", true, ["dir", "b.txt", "a10.txt", "a2.txt"]],
    ["size", false, ["dir", "b.txt", "a10.txt", "a2.txt"]],
    ["date", true, ["dir", "a2.txt", "b.txt", "a10.txt"]],
  ] as const)("by %s (descending %s) keeps folders first", (by, descending, order) => {
    const rows = [
      entry("b.txt", { sizeBytes: 1, modifiedAt: 20 }),
      entry("a10.txt", { sizeBytes: 5, modifiedAt: 10 }),
      entry("dir", { isDir: true, itemCount: 3 }),
      entry("a2.txt", { sizeBytes: 9, modifiedAt: 30 }),
    ];
    expect(sortEntries(rows, { by, descending }).map((e) => e.name)).toEqual(order);
  });

  // rows already in order or in the reverse one are found in a pass; the
  // result is still the sort's, ties in their given order included
  it.each([
    ["in order", ["a1", "a2", "a10", "b"], { by: "name", descending: false }, ["a1", "a2", "a10", "b"]],
    ["reversed", ["b", "a10", "a2", "a1"], { by: "name", descending: false }, ["a1", "a2", "a10", "b"]],
    ["in order, turned round", ["a1", "a2", "a10", "b"], { by: "name", descending: true }, ["b", "a10", "a2", "a1"]],
    ["nearly in order", ["a1", "a10", "a2", "b"], { by: "name", descending: false }, ["a1", "a2", "a10", "b"]],
    ["nearly reversed", ["b", "a2", "a10", "a1"], { by: "name", descending: true }, ["b", "a10", "a2", "a1"]],
  ] as const)("sorts rows given %s as a full sort would", (_, names, sort, order) => {
    expect(sortEntries(names.map((n) => entry(n)), sort).map((e) => e.name)).toEqual(order);
  });

  it("sorts one list pressed column after column as a full sort would each time", () => {
    // the same list asked again and again, as the tab asks it on each press
    const rows = [
      entry("a1", { sizeBytes: 3, modifiedAt: 5 }), entry("a2", { sizeBytes: 1, modifiedAt: 5 }), entry("a10", { sizeBytes: 2, modifiedAt: 1 }),
      entry("b", { path: "x/b", sizeBytes: 2 }), entry("b", { path: "y/b", sizeBytes: 2 }), entry("d", { isDir: true, itemCount: 9 }),
    ];
    const full = (sort: Sort, list = rows) => {
      const sign = sort.descending ? -1 : 1;
      const key = (e: BrowseEntry) => (sort.by === "name" ? 0 : sort.by === "size" ? (e.isDir ? e.itemCount : e.sizeBytes) : e.modifiedAt);
      const names = new Intl.Collator(undefined, { numeric: true });
      return [...list].sort((a, b) => (a.isDir !== b.isDir ? (a.isDir ? -1 : 1)
        : (sort.by === "name" ? names.compare(a.name, b.name) : key(a) - key(b)) * sign || names.compare(a.name, b.name))).map((e) => e.path);
    };
    const presses: Sort[] = [
      { by: "name", descending: false }, { by: "name", descending: true }, { by: "size", descending: false },
      { by: "size", descending: true }, { by: "date", descending: true }, { by: "name", descending: false },
    ];
    for (const sort of presses) expect(sortEntries(rows, sort).map((e) => e.path)).toEqual(full(sort));
    // and other lists of the same rows, each in its own order
    for (const other of [[...rows].reverse(), sortEntries(rows, { by: "size", descending: true })]) {
      for (const sort of presses) expect(sortEntries(other, sort).map((e) => e.path)).toEqual(full(sort, other));
    }
  });

  it("keeps rows of one name in their given order whichever way the list runs", () => {
    // two rows named alike (as a filtered or merged list may hold) tie on every column
    const rows = [entry("b", { path: "x/b" }), entry("b", { path: "y/b" }), entry("a")];
    for (const descending of [false, true]) {
      const byName = sortEntries(rows, { by: "name", descending }).map((e) => e.path);
      expect(byName.filter((p) => p.endsWith("b"))).toEqual(["x/b", "y/b"]);
    }
    const turned = [entry("c"), entry("b", { path: "x/b" }), entry("b", { path: "y/b" })];
    expect(sortEntries(turned, { by: "name", descending: false }).map((e) => e.path)).toEqual(["x/b", "y/b", "c"]);
  });

  it("flips the current column and starts another ascending", () => {
    expect(nextSort({ by: "name", descending: false }, "name")).toEqual({ by: "name", descending: true });
    expect(nextSort({ by: "name", descending: true }, "size")).toEqual({ by: "size", descending: false });
  });
});

describe("editor tabs", () => {
  const three: Tabs = ["conf/a.yml", "conf/deep/b.yml", "confetti.txt"].reduce((t, p) => openTab(t, p, file(p)), NO_TABS);

  it("re-keys tabs at and under a renamed folder, edits kept, look-alike names left alone", () => {
    const edited = { ...three, active: "conf/deep/b.yml", files: { ...three.files, "conf/deep/b.yml": { ...three.files["conf/deep/b.yml"], content: "changed" } } };
    const moved = renameTabs(edited, "conf", "settings");
    expect(moved.order).toEqual(["settings/a.yml", "settings/deep/b.yml", "confetti.txt"]);
    expect(moved.active).toBe("settings/deep/b.yml");
    expect(moved.files["settings/deep/b.yml"].content).toBe("changed");
    expect(Object.keys(moved.files).sort()).toEqual(["confetti.txt", "settings/a.yml", "settings/deep/b.yml"]);
  });

  it("closes every tab at or under a removed folder; the active one passes to its neighbour", () => {
    const active = { ...three, active: "conf/a.yml" };
    const left = closeTabs(active, (p) => p === "conf" || p.startsWith("conf/"));
    expect(left.order).toEqual(["confetti.txt"]);
    expect(left.active).toBe("confetti.txt");
    expect(closeTabs(left, () => true)).toEqual(NO_TABS);
  });
});

describe("file facts", () => {
  it.each([
    ["first\r\nsecond\r\n", "CRLF"],
    ["first\nsecond\n", "LF"],
    ["one line", "LF"],
  ])("%j has %s line ends", (text, ends) => expect(lineEnds(text)).toBe(ends));

  it.each([
    ["pack.MCMETA", "JSON"], ["config.yml", "YAML"], ["pumpkin.toml", "TOML"], ["server.properties", "Properties"], ["start.sh", "Shell"], ["notes.txt", "plain"],
  ])("%s is edited as %s", (path, language) => expect(languageOf(path)).toBe(language));

  it.each([
    [entry("world", { isDir: true }), "folder"], [entry("a.JAR"), "archive"], [entry("pack.mrpack"), "archive"], [entry("latest.log"), "console"],
    [entry("icon.PNG", { editable: false }), "image"], [entry("a.yml"), "file"], [entry("r.0.0.mca", { editable: false }), "list"],
  ] as const)("%o is a %s", (row, kind) => expect(entryKind(row)).toBe(kind));

  it.each([[16, 16, 8], [100, 40, 5], [1024, 1024, 1], [16, 512, 1]])("a %ix%i picture is zoomed %i times", (w, h, zoom) => expect(pictureZoom(w, h)).toBe(zoom));

  it("plays listed frames that fit, drops zero times, and takes the frame time for unlisted times", () => {
    const plan = animationFrames({ frametime: 2, width: 0, height: 0, frames: [{ index: 0, time: 0 }, { index: 1, time: 5 }, { index: 9, time: 1 }] }, 16, 64);
    expect(plan).toMatchObject({ width: 16, height: 16, count: 4 });
    expect(plan.frames).toEqual([{ index: 0, ticks: 2 }, { index: 1, ticks: 5 }]);
    expect(animationFrames({ frametime: 0, width: 0, height: 0, frames: [] }, 16, 64).frames).toEqual([]);
  });
});

describe("names a path carries", () => {
  it("shows a carried ASCII byte as itself and any other as the replacement character", () => {
    expect(shownName("back\uF75Cslash.txt")).toBe("back\\slash.txt");
    expect(shownName("bad\uF7FF.txt")).toBe("bad\uFFFD.txt");
    expect(shownName("한글.txt")).toBe("한글.txt");
    expect(baseName("odd/a\uF73Ab")).toBe("a:b");
  });
});
