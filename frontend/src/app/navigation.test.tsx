// The history of what was shown, with the files and add-ons tabs' own state:
// entries compare that state, and a move back restores it in the tab without
// adding the states passed on the way.
import { act, cleanup, render } from "@testing-library/react";
import { useEffect, useState, type ReactNode } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { addedEntry, HISTORY_LIMIT, historyPosition, NavigationContext, recordView, sameView, tabNoter, useArrivals, type History, type Navigation, type TabDetail, type View } from "./navigation";
import { useTabHistory } from "./tabHistory";

const files = (path: string, file: string | null = null): View => ({ page: "instance", server: "s1", tab: "files", detail: { path, file } });

describe("history entries", () => {
  it.each([
    ["no path counts as the server folder", files(""), { page: "instance", server: "s1", tab: "files" } as View, true],
    ["another folder", files("a"), files("b"), false],
    ["another open file", files("a", "a/x.yml"), files("a"), false],
    ["the catalog open or not", { page: "instance", server: "s1", tab: "addons", detail: { catalog: true } } as View,
      { page: "instance", server: "s1", tab: "addons" } as View, false],
    ["another project page", { page: "instance", server: "s1", tab: "addons", detail: { catalog: true, project: "p1", hit: 1 } } as View,
      { page: "instance", server: "s1", tab: "addons", detail: { catalog: true, project: "p2", hit: 1 } } as View, false],
    ["the stored hit is not compared", { page: "instance", server: "s1", tab: "addons", detail: { catalog: true, project: "p1", hit: 1 } } as View,
      { page: "instance", server: "s1", tab: "addons", detail: { catalog: true, project: "p1", hit: 2 } } as View, true],
    ["other tabs keep no state of their own", { page: "instance", server: "s1", tab: "console", detail: { path: "a" } } as View,
      { page: "instance", server: "s1", tab: "console" } as View, true],
  ])("%s", (_what, a, b, same) => {
    expect(sameView(a, b)).toBe(same);
  });

  it("tells a new entry from a replacement, even when going back left as many entries", () => {
    const start: History = { entries: [files(""), files("a")], index: 0, moving: false };
    const branched = recordView(start, files("b"));
    expect(branched.entries.length).toBe(2);
    expect(addedEntry(start, branched)).toBe(true);
    const overview: History = { entries: [{ page: "instance", server: "s1", tab: "overview" }], index: 0, moving: false };
    expect(addedEntry(overview, recordView(overview, { page: "instance", server: "s1", tab: "console" }))).toBe(false);
    expect(addedEntry(start, recordView(start, files("")))).toBe(false);
    let full: History = { entries: [files("0")], index: 0, moving: false };
    for (let i = 1; i <= HISTORY_LIMIT; i++) full = recordView(full, files(String(i)));
    expect(addedEntry(full, recordView(full, files("next")))).toBe(true);
  });

  it("past the limit, each new entry still gets its own place, so a browser's back finds the one before it", () => {
    let h: History = { entries: [files("0")], index: 0, moving: false };
    const last = HISTORY_LIMIT + 10;
    for (let i = 1; i <= last; i++) h = recordView(h, files(String(i)));
    expect(h.entries.length).toBe(HISTORY_LIMIT);
    expect(historyPosition(h)).toBe(last);
    // the entry the browser numbered one lower
    const back = h.entries[h.index + (last - 1 - historyPosition(h))];
    expect(back.detail?.path).toBe(String(last - 1));
    // going back and branching off counts from there
    h = recordView({ ...h, index: h.index - 2 }, files("other"));
    expect(historyPosition(h)).toBe(last - 1);
    // a replacement keeps the count
    const overview: View = { page: "instance", server: "s1", tab: "overview" };
    const replaced = recordView(recordView(h, overview), { ...overview, tab: "console" });
    expect(historyPosition(replaced)).toBe(historyPosition(h) + 1);
  });

  it("a new folder is a new entry; the same state adds nothing", () => {
    let h: History = { entries: [files("")], index: 0, moving: false };
    h = recordView(h, files("world"));
    h = recordView(h, files("world"));
    h = recordView(h, files("world", "world/level.dat.yml"));
    expect(h.entries.map((e) => e.detail)).toEqual([{ path: "", file: null }, { path: "world", file: null }, { path: "world", file: "world/level.dat.yml" }]);
    expect(h.index).toBe(2);
  });
});

/**
 * A tab that keeps a folder and reaches another one in two steps, as a real
 * browse does; with `gates`, each restore waits until the test lets it go on.
 */
function FakeFiles({ restored = [], gates }: { restored?: TabDetail[]; gates?: (() => void)[] }) {
  const [path, setPath] = useState("");
  const [file, setFile] = useState<string | null>(null);
  useTabHistory("files", "s1", { path, file }, async (detail) => {
    restored.push(detail);
    if (gates) await new Promise<void>((go) => gates.push(go));
    setPath(detail.path ?? "");
    await Promise.resolve();
    setFile(detail.file ?? null);
  });
  return (
    <div>
      <span data-testid="at">{`${path}|${file ?? ""}`}</span>
      <button type="button" onClick={() => setPath("config")}>config</button>
      <button type="button" onClick={() => setFile("config/a.yml")}>open</button>
      <button type="button" onClick={() => (setPath("logs"), setFile(null))}>logs</button>
    </div>
  );
}

function Harness({ children }: { children: ReactNode }) {
  // the tab opened by its tab button: no state of its own yet
  const opened: View = { page: "instance", server: "s1", tab: "files" };
  const [view, setView] = useState<View>(opened);
  const [history, setHistory] = useState<History>({ entries: [opened], index: 0, moving: false });
  const { arrival, arrive, latest } = useArrivals();
  // the window records every view it shows
  useEffect(() => setHistory((h) => recordView(h, view)), [view]);
  const nav = { view, arrival, noteTab: tabNoter(latest, setView) } as Navigation;
  const move = (delta: number) => {
    setHistory({ ...history, index: history.index + delta, moving: true });
    arrive();
    setView(history.entries[history.index + delta]);
  };
  // a move, and a note the tab made while drawing a state from before it
  const backOverLateNote = () => {
    const seen = latest();
    move(-1);
    nav.noteTab("files", view.detail ?? {}, seen);
  };
  const current = history;
  return (
    <NavigationContext.Provider value={nav}>
      {children}
      <span data-testid="entries">{current.entries.map((e) => `${e.detail?.path ?? ""}|${e.detail?.file ?? ""}`).join(" ")}</span>
      <span data-testid="index">{current.index}</span>
      <button type="button" onClick={() => move(-1)}>back</button>
      <button type="button" onClick={() => move(1)}>forward</button>
      <button type="button" onClick={backOverLateNote}>back over a late note</button>
    </NavigationContext.Provider>
  );
}

afterEach(cleanup);

describe("a tab's state in the history", () => {
  it("records the folder and file, and a move back restores them without new entries", async () => {
    const restored: TabDetail[] = [];
    const screen = render(<Harness><FakeFiles restored={restored} /></Harness>);
    const click = async (name: string) => act(async () => screen.getByRole("button", { name }).click());
    const text = (id: string) => screen.getByTestId(id).textContent;
    await click("config");
    await click("open");
    await click("logs");
    expect(text("entries")).toBe("| config| config|config/a.yml logs|");
    await click("back");
    expect(text("at")).toBe("config|config/a.yml");
    await click("back");
    expect(text("at")).toBe("config|");
    await click("forward");
    expect(text("at")).toBe("config|config/a.yml");
    expect(restored).toEqual([{ path: "config", file: "config/a.yml" }, { path: "config", file: null }, { path: "config", file: "config/a.yml" }]);
    expect(text("entries")).toBe("| config| config|config/a.yml logs|");
    expect(text("index")).toBe("2");
    // a change after going back starts a new branch
    await click("back");
    await click("logs");
    expect(text("entries")).toBe("| config| logs|");
    // the first entry was made before the tab said anything: its fresh start
    await click("back");
    await click("back");
    expect(text("at")).toBe("|");
  });

  it("moves that come while a restore runs end where the last one points, and add no entries", async () => {
    const gates: (() => void)[] = [];
    const screen = render(<Harness><FakeFiles gates={gates} /></Harness>);
    const click = async (name: string) => act(async () => screen.getByRole("button", { name }).click());
    const text = (id: string) => screen.getByTestId(id).textContent;
    const release = async () => act(async () => gates.shift()!());
    await click("config");
    await click("open");
    await click("logs");
    const entries = "| config| config|config/a.yml logs|";
    expect(text("entries")).toBe(entries);

    // two moves back before the first restore ends: the late first one does not win
    await click("back");
    await click("back");
    expect(gates.length).toBe(1);
    await release();
    expect(text("at")).toBe("config|config/a.yml");
    await release();
    expect(text("at")).toBe("config|");
    expect(gates.length).toBe(0);
    expect([text("entries"), text("index")]).toEqual([entries, "1"]);

    // forward and straight back: the place drawn before the restore is still wanted
    await click("forward");
    await click("back");
    await release();
    await release();
    expect(text("at")).toBe("config|");
    expect([text("entries"), text("index")]).toEqual([entries, "1"]);
    expect(gates.length).toBe(0);
  });

  it("a note the tab drew from before a move does not undo the move", async () => {
    const screen = render(<Harness><FakeFiles /></Harness>);
    const click = async (name: string) => act(async () => screen.getByRole("button", { name }).click());
    const text = (id: string) => screen.getByTestId(id).textContent;
    await click("config");
    await click("open");
    await click("back over a late note");
    expect([text("at"), text("index"), text("entries")]).toEqual(["config|", "1", "| config| config|config/a.yml"]);
  });

  it("a move that lands as a restore ends is the last word, not the move that waited before it", async () => {
    const gates: (() => void)[] = [];
    const screen = render(<Harness><FakeFiles gates={gates} /></Harness>);
    const click = async (name: string) => act(async () => screen.getByRole("button", { name }).click());
    const text = (id: string) => screen.getByTestId(id).textContent;
    await click("config");
    await click("open");
    await click("logs");

    await click("back");
    await click("back");
    // the first restore ends, and the third move comes before the page is drawn again
    await act(async () => {
      gates.shift()!();
      await new Promise((done) => setTimeout(done, 0));
      screen.getByRole("button", { name: "back" }).click();
    });
    while (gates.length > 0) await act(async () => gates.shift()!());
    expect([text("at"), text("index"), text("entries")]).toEqual(["|", "0", "| config| config|config/a.yml logs|"]);
  });
});
