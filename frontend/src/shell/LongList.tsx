// A list of many items in a scrolling element of its own, drawn only near
// what is in view: the page keeps a few dozen elements however long the list
// is, so scrolling it lays out, paints and hit-tests no more than those, and
// an item that leaves the view hands its elements to the one that comes in.
import { memo, useCallback, useMemo, useRef, type ReactNode } from "react";
import { EvenPlaces, ItemPlaces, useRowWindow } from "../console/rowWindow";
import { useRowSlots } from "./rowSlots";

const never = () => false;

export interface LongListProps<T> {
  /** Drawn in the list's parent, the element that scrolls (a flex column whose `gap` the list keeps). */
  items: readonly T[];
  /** An item's height before it is drawn and measured. */
  estimate: number;
  /** Items of this one height each, none measured. */
  even?: boolean;
  /** The space between two items, as the scrolling element's own gap drew it. */
  gap: number;
  itemKey(item: T): string;
  children(item: T): ReactNode;
}

export function LongList<T>({ items, estimate, even = false, gap, itemKey, children }: LongListProps<T>) {
  // the parent is known once the list's own element is in the page, which is
  // before the list's effects run (a ref of the parent's own is set after them)
  const own = useRef<HTMLDivElement>(null);
  const scroller = useMemo(() => ({ get current() { return own.current?.parentElement ?? null; } }), []);
  // heights as drawn, by item: a new list of the same items keeps them, as
  // its items' elements stay and are not measured again
  const heights = useRef(new Map<string, number>());
  const places = useMemo(() => {
    if (even) return new EvenPlaces(items.length, estimate + gap);
    const sizes = new Float64Array(items.length);
    items.forEach((item, i) => (sizes[i] = heights.current.get(itemKey(item)) ?? estimate + gap));
    return new ItemPlaces(sizes);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the key function is read, not followed
  }, [items, estimate, gap, even]);
  const measured = useCallback((index: number, size: number) => heights.current.set(itemKey(items[index]), size), [items, itemKey]);
  const view = useRowWindow(places, scroller, 6, never, measured);
  const slots = useRowSlots(view.drawn.map((item) => item.index));
  // each item carries the gap after it; the last one's lies beyond the list's
  // end, so that what follows the list stands where the gap put it before
  return (
    <div ref={own} className="long-list" data-count={items.length} style={{ height: Math.max(0, view.total - gap), position: "relative", flex: "none" }}>
      {view.drawn.map(({ index, start }) => (
        <Placed key={slots.get(index)} item={items[index]} index={index} start={start} gap={gap}
          measure={even ? undefined : view.measure} draw={children} />
      ))}
    </div>
  );
}

interface PlacedProps<T> {
  item: T;
  index: number;
  start: number;
  gap: number;
  measure?: (el: HTMLElement | null) => void | (() => void);
  draw(item: T): ReactNode;
}

// An item in its place: a scroll that keeps it in view draws it again only
// when its place moved.
const Placed = memo(function Placed<T>({ item, index, start, gap, measure, draw }: PlacedProps<T>) {
  // an element handed to another item is measured again: observed anew, it
  // reports the height it has now even when that did not change
  const placed = useCallback((el: HTMLElement | null) => measure?.(el), [measure, index]);
  return (
    <div data-index={index} ref={measure ? placed : undefined} style={{ position: "absolute", left: 0, right: 0, top: 0, transform: `translateY(${start}px)`, paddingBottom: gap }}>
      {draw(item)}
    </div>
  );
}) as <T>(props: PlacedProps<T>) => ReactNode;
