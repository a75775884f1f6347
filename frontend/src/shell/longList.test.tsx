// A long list draws only what is near its view, yet stands as tall as all of
// it, and an item scrolled into view is drawn where the items before it end.
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { LongList } from "./LongList";

const ITEMS = Array.from({ length: 1000 }, (_, i) => `item-${i}`);

function List({ items, even = false }: { items: readonly string[]; even?: boolean }) {
  return (
    <div className="scroller" style={{ height: 300, overflowY: "auto" }}>
      <LongList items={items} even={even} estimate={40} gap={6} itemKey={(item) => item}>{(item) => <p className="row">{item}</p>}</LongList>
    </div>
  );
}

describe("a long list", () => {
  afterEach(cleanup);

  it("keeps only the items near its view in the page, at their places in a list as tall as all of them", () => {
    const { container } = render(<List items={ITEMS} />);
    const list = container.querySelector<HTMLElement>(".long-list")!;
    expect(list.dataset.count).toBe("1000");
    // each item with the gap after it, the last one's beyond the end
    expect(list.style.height).toBe(`${1000 * 46 - 6}px`);
    const drawn = [...container.querySelectorAll(".row")].map((row) => row.textContent);
    expect(drawn.length).toBeGreaterThan(0);
    expect(drawn.length).toBeLessThan(40);
    expect(drawn[0]).toBe("item-0");

    const scroller = container.querySelector<HTMLElement>(".scroller")!;
    // the test's document lays nothing out: the scroller says where it stands
    Object.defineProperty(scroller, "scrollTop", { value: 500 * 46, writable: true });
    act(() => void scroller.dispatchEvent(new Event("scroll")));
    const row = [...container.querySelectorAll<HTMLElement>("[data-index]")].find((el) => el.dataset.index === "500");
    expect(row?.textContent).toBe("item-500");
    expect(row?.style.transform).toBe(`translateY(${500 * 46}px)`);
    expect(container.querySelectorAll(".row").length).toBeLessThan(40);
  });

  it("hands the elements of rows of one height that leave the view to the rows that come in", () => {
    const { container } = render(<List items={ITEMS} even />);
    const before = [...container.querySelectorAll(".row")];
    const scroller = container.querySelector<HTMLElement>(".scroller")!;
    Object.defineProperty(scroller, "scrollTop", { value: 500 * 46, writable: true });
    act(() => void scroller.dispatchEvent(new Event("scroll")));
    const after = [...container.querySelectorAll(".row")];
    // elements drawn before, now showing the rows around item 500 at their places
    expect(after.length).toBeGreaterThan(0);
    expect(after.every((row) => before.includes(row))).toBe(true);
    const row = [...container.querySelectorAll<HTMLElement>("[data-index]")].find((el) => el.dataset.index === "500");
    expect(row?.textContent).toBe("item-500");
    expect(row?.style.transform).toBe(`translateY(${500 * 46}px)`);
  });

  it("measures an element again when it is handed to another item of a list of varied heights", () => {
    const observed: Element[] = [];
    vi.stubGlobal("ResizeObserver", class {
      observe(el: Element) {
        observed.push(el);
      }
      unobserve() {}
      disconnect() {}
    });
    try {
      const { container } = render(<List items={ITEMS} />);
      const before = [...container.querySelectorAll("[data-index]")];
      observed.length = 0;
      const scroller = container.querySelector<HTMLElement>(".scroller")!;
      Object.defineProperty(scroller, "scrollTop", { value: 500 * 46, writable: true });
      act(() => void scroller.dispatchEvent(new Event("scroll")));
      const after = [...container.querySelectorAll("[data-index]")];
      // every element now drawn was drawn before, and is observed for its new item
      expect(after.every((el) => before.includes(el))).toBe(true);
      expect(after.every((el) => observed.includes(el))).toBe(true);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("draws nothing for an empty list", () => {
    const { container } = render(<List items={[]} />);
    expect(container.querySelector<HTMLElement>(".long-list")!.style.height).toBe("0px");
    expect(container.querySelectorAll(".row")).toHaveLength(0);
  });
});
