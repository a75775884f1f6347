// Where the list draws its first rows: at the newest line it follows, whether
// it stood empty with a text or with no box of its own.
import { cleanup, render } from "@testing-library/react";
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
