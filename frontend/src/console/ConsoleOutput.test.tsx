// Where the list draws its first rows: at the newest line it follows, whether
// it stood empty with a text or with no box of its own.
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ConsoleOutput } from "./ConsoleOutput";
import type { DrawnRow } from "./lines";

const lines = (count: number): DrawnRow[] =>
  Array.from({ length: count }, (_, i) => ({ line: `[12:00:00] [Server thread/INFO]: line ${i}`, stream: "stdout" }));

// the test's document lays nothing out: the list's box says it is ten rows
// high, as tall inside as the box it holds, and scrolls within that
const VIEW = 214;
const tops = new WeakMap<Element, number>();
const inner = (el: Element) => parseFloat((el.firstElementChild as HTMLElement | null)?.style.height ?? "") || 0;
beforeEach(() => {
  const box = (el: HTMLElement) => el.classList.contains("console-output");
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
    return box(this) ? VIEW : 0;
  });
  vi.spyOn(Element.prototype, "scrollHeight", "get").mockImplementation(function (this: Element) {
    return Math.max(VIEW, inner(this));
  });
  vi.spyOn(Element.prototype, "scrollTop", "get").mockImplementation(function (this: Element) {
    return tops.get(this) ?? 0;
  });
  vi.spyOn(Element.prototype, "scrollTop", "set").mockImplementation(function (this: Element, top: number) {
    tops.set(this, Math.max(0, Math.min(top, inner(this) - VIEW)));
  });
  vi.spyOn(window, "requestAnimationFrame").mockImplementation(() => 0);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const drawnLines = (container: HTMLElement) => [...container.querySelectorAll(".console-line")].map((el) => el.textContent);

describe("a list's first rows", () => {
  it.each([
    ["with its empty text", "표시할 로그가 없어요."],
    ["with no box of its own", undefined],
  ])("of a list that stood empty %s are the newest, at once", (_, emptyText) => {
    const { container, rerender } = render(<ConsoleOutput rows={[]} search="" level="all" emptyText={emptyText} />);
    rerender(<ConsoleOutput rows={lines(1000)} search="" level="all" emptyText={emptyText} />);
    const drawn = drawnLines(container);
    expect(drawn.at(-1)).toBe("[12:00:00 INFO]: line 999");
    // the ten rows in view, the one its edge cuts and twelve above: none of the oldest
    expect(drawn.length).toBeLessThanOrEqual(24);
    expect(drawn.length).toBeGreaterThanOrEqual(22);
  });
});

describe("a long list drawn for the first time", () => {
  // 30,000 rows: a trace at the oldest rows, and one in view at the newest
  const log = (): DrawnRow[] => {
    const rows = lines(30_000);
    for (const at of [0, 29_996]) {
      rows[at] = { line: "[12:00:00] [Server thread/ERROR]: boom", stream: "stdout" };
      rows[at + 1] = { line: "\tat a.b.C.d(C.java:1)", stream: "stdout" };
    }
    return rows;
  };
  const nextTask = () => act(() => new Promise((done) => setTimeout(done, 0)));
  const scrollerOf = (container: HTMLElement) => container.querySelector(".console-output") as HTMLElement;
  const blocks = (container: HTMLElement) => [...container.querySelectorAll(".console-error-block")].map((el) => el.textContent);

  it.each([
    ["with no box of its own", undefined],
    ["after its empty text, as the logs tab stands", "표시할 로그가 없어요."],
  ])("shows its newest rows grouped at once, then groups the rest and draws the rows around the view, the view kept at the newest line: %s", async (_, emptyText) => {
    const { container, rerender } = render(<ConsoleOutput rows={[]} search="" level="all" emptyText={emptyText} />);
    rerender(<ConsoleOutput rows={log()} search="" level="all" emptyText={emptyText} />);
    const scroller = scrollerOf(container);
    const first = inner(scroller);
    expect(drawnLines(container).at(-1)).toBe("[12:00:00 INFO]: line 29999");
    expect(blocks(container)).toHaveLength(1);
    expect(scroller.scrollTop).toBe(first - VIEW);
    // the first screen is what the view shows, and no more
    const shown = drawnLines(container).length;
    expect(shown).toBeLessThanOrEqual(12);

    await nextTask();
    // then the rows around it too, twelve above the view
    expect(drawnLines(container).length).toBe(shown + 12);
    // the oldest trace is a block now: its frame makes the list taller, above the view
    expect(inner(scroller)).toBeGreaterThan(first);
    expect(scroller.scrollTop).toBe(inner(scroller) - VIEW);
    expect(drawnLines(container).at(-1)).toBe("[12:00:00 INFO]: line 29999");
    act(() => {
      scroller.scrollTop = 0;
      fireEvent.scroll(scroller);
    });
    const top = container.querySelector(".console-output [data-index='0']");
    expect(top?.querySelector(".console-error-block")?.textContent).toContain("boom");
  });

  it("is grouped whole once drawn: a new list after it is too, at once", async () => {
    const { container, rerender } = render(<ConsoleOutput rows={[]} search="" level="all" />);
    const rows = log();
    rerender(<ConsoleOutput rows={rows} search="" level="all" />);
    const first = inner(scrollerOf(container));
    await nextTask();
    const whole = inner(scrollerOf(container));
    expect(whole).toBeGreaterThan(first);
    rerender(<ConsoleOutput rows={[...rows]} search="" level="all" />);
    expect(inner(scrollerOf(container))).toBe(whole);
    await nextTask();
    expect(inner(scrollerOf(container))).toBe(whole);
  });

  it("a list of up to 10,000 rows is grouped whole before it is drawn", () => {
    const { container, rerender } = render(<ConsoleOutput rows={[]} search="" level="all" />);
    const rows = log().slice(-10_000);
    rows[0] = { line: "[12:00:00] [Server thread/ERROR]: boom", stream: "stdout" };
    rerender(<ConsoleOutput rows={rows} search="" level="all" />);
    const scroller = scrollerOf(container);
    act(() => {
      scroller.scrollTop = 0;
      fireEvent.scroll(scroller);
    });
    expect(container.querySelector(".console-output [data-index='0'] .console-error-block")).not.toBeNull();
  });
});
