// A long list drawn only near what is in view. Item places live in flat
// arrays, or are worked out from the few items of another height, so a list
// of a hundred thousand items costs no object per item; drawn items are
// measured as the browser lays them out, and a height that differs from the
// estimate moves only the items after it.
import { useCallback, useLayoutEffect, useMemo, useReducer, useRef, type RefObject } from "react";
import { flushSync } from "react-dom";

export class ItemPlaces {
  readonly count: number;
  private readonly sizes: Float64Array;
  private readonly starts: Float64Array;
  // starts[] holds up to here; past it they wait for the next question
  private known: number;

  /**
   * `sizes` holds one height for each item, and `starts` (one more) where
   * each begins, if the caller summed them on its way; both are kept, not copied.
   */
  constructor(sizes: Float64Array, starts?: Float64Array) {
    this.count = sizes.length;
    this.sizes = sizes;
    this.starts = starts ?? new Float64Array(this.count + 1);
    this.known = starts ? this.count : 0;
  }

  private settle() {
    const { sizes, starts, count } = this;
    for (let i = this.known; i < count; i++) starts[i + 1] = starts[i] + sizes[i];
    this.known = count;
  }

  sizeOf(i: number): number {
    return this.sizes[i];
  }

  startOf(i: number): number {
    if (i > this.known) this.settle();
    return this.starts[i];
  }

  get total(): number {
    return this.startOf(this.count);
  }

  /** The item at `offset`: the last one starting at or before it. */
  indexAt(offset: number): number {
    this.settle();
    let low = 0;
    let high = this.count - 1;
    while (low < high) {
      const mid = (low + high + 1) >> 1;
      if (this.starts[mid] <= offset) low = mid;
      else high = mid - 1;
    }
    return low;
  }

  /** A new height for item `i`; the items after it move. */
  resize(i: number, size: number) {
    this.sizes[i] = size;
    this.known = Math.min(this.known, i);
  }
}

/**
 * The places of a list whose items are all one height: no memory per item, so
 * a list that grows by a page costs nothing for the rows it already had.
 */
export class EvenPlaces {
  constructor(readonly count: number, private readonly size: number) {}

  sizeOf(): number {
    return this.size;
  }

  startOf(i: number): number {
    return i * this.size;
  }

  get total(): number {
    return this.count * this.size;
  }

  indexAt(offset: number): number {
    return Math.min(Math.max(0, this.count - 1), Math.max(0, Math.floor(offset / this.size)));
  }

  // items of one height are never measured
  resize(): void {}
}

/** How many of the ascending `sorted` are at most `value`. */
export function countAtMost(sorted: readonly number[], value: number): number {
  let low = 0;
  let high = sorted.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (sorted[mid] <= value) low = mid + 1;
    else high = mid;
  }
  return low;
}

/**
 * The places of a list whose items are one height but for a few: only those
 * are held (`odd`, ascending, with `oddSizes` beside it; both kept, not
 * copied), so a list of a hundred thousand rows costs memory by its odd items.
 */
export class SparsePlaces {
  // where each odd item starts; known up to `known`, the rest on the next question
  private readonly starts: number[] = [];
  private known = 0;

  constructor(
    readonly count: number,
    private readonly size: number,
    private readonly odd: number[],
    private readonly oddSizes: number[],
  ) {}

  private settle() {
    const { odd, oddSizes, starts, size } = this;
    for (let k = this.known; k < odd.length; k++)
      starts[k] = k === 0 ? odd[0] * size : starts[k - 1] + oddSizes[k - 1] + (odd[k] - odd[k - 1] - 1) * size;
    starts.length = odd.length;
    this.known = odd.length;
  }

  // how many odd items stand before item `i`
  private before(i: number): number {
    return countAtMost(this.odd, i - 1);
  }

  sizeOf(i: number): number {
    const k = this.before(i);
    return this.odd[k] === i ? this.oddSizes[k] : this.size;
  }

  startOf(i: number): number {
    const k = this.before(i);
    if (k === 0) return i * this.size;
    this.settle();
    return this.starts[k - 1] + this.oddSizes[k - 1] + (i - this.odd[k - 1] - 1) * this.size;
  }

  get total(): number {
    return this.startOf(this.count);
  }

  /** The item at `offset`: the last one starting at or before it. */
  indexAt(offset: number): number {
    if (this.count === 0) return 0;
    this.settle();
    const { odd, oddSizes, starts, size } = this;
    // the last odd item starting at or before the offset
    const low = countAtMost(starts, offset);
    const k = low - 1;
    // the items of one height run from the one after that odd item (or the
    // list's first) to the one before the next odd item (or the list's last)
    const first = k < 0 ? 0 : odd[k] + 1;
    const last = low < odd.length ? odd[low] - 1 : this.count - 1;
    const from = k < 0 ? 0 : starts[k] + oddSizes[k];
    if (k >= 0 && offset < from) return odd[k];
    const steps = offset <= from ? 0 : size > 0 ? Math.floor((offset - from) / size) : Infinity;
    return Math.max(0, Math.min(last, first + steps, this.count - 1));
  }

  /** A new height for item `i`; the items after it move. */
  resize(i: number, size: number) {
    const k = this.before(i);
    if (this.odd[k] === i) this.oddSizes[k] = size;
    else {
      this.odd.splice(k, 0, i);
      this.oddSizes.splice(k, 0, size);
    }
    this.known = Math.min(this.known, k);
  }
}

export type Places = ItemPlaces | EvenPlaces | SparsePlaces;

export interface DrawnItem {
  index: number;
  start: number;
}

interface View {
  element: HTMLElement | null;
  /** Where the view stands, or -1 until its scroller is placed. */
  top: number;
  height: number;
  first: number;
  /** The last item drawn: -1 while the list had none. */
  last: number;
  /** The places last drawn. */
  places: Places | null;
  /** Where the scroller is to be put before the next frame, or -1. */
  moveTo: number;
}

const rangeOf = (places: Places, top: number, height: number, overscan: number): [number, number] => {
  if (places.count === 0) return [0, -1];
  const first = Math.max(0, places.indexAt(top) - overscan);
  const last = Math.min(places.count - 1, places.indexAt(top + height) + overscan);
  return [first, last];
};

/**
 * The items to draw in `scroller` now, their places, and the ref each drawn
 * item's element takes (with its index in `data-index`). `measured` hears of
 * a drawn height that differs from the item's place, after it has moved the
 * items below; a new list, or one that had no items, starts at its end while
 * `startAtEnd` says so. New places that `keepEnd` (they differ from the last
 * ones above the view only) keep the view as far from the list's end as it was.
 */
export function useRowWindow(
  places: Places,
  scroller: RefObject<HTMLElement | null>,
  overscan: number,
  startAtEnd: () => boolean,
  measured: (index: number, size: number) => void,
  keepEnd = false,
) {
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const view = useRef<View>({ element: null, top: -1, height: 0, first: 0, last: -1, places: null, moveTo: -1 });
  const current = useRef({ places, overscan, measured });
  current.current = { places, overscan, measured };

  // a view that leaves what is drawn redraws at once, so that no frame shows
  // an empty place (React draws what a layout effect asks before the frame on
  // its own); one that stays within it keeps what is drawn
  const moved = useCallback((inEffect: boolean) => {
    const v = view.current;
    const { places: p, overscan: o } = current.current;
    const [first, last] = rangeOf(p, v.top, v.height, o);
    if (first >= v.first && last <= v.last) return;
    if (inEffect) redraw();
    else flushSync(redraw);
  }, []);

  const sizes = useRef<ResizeObserver | null>(null);
  if (!sizes.current && typeof ResizeObserver !== "undefined") {
    sizes.current = new ResizeObserver((entries) => {
      const { places: p, measured: tell } = current.current;
      const el = view.current.element;
      let shift = 0;
      let changed = false;
      for (const entry of entries) {
        const target = entry.target as HTMLElement;
        if (target === el) {
          view.current.height = target.clientHeight;
          changed = true;
          continue;
        }
        const index = Number(target.dataset.index);
        if (!(index >= 0 && index < p.count) || !target.isConnected) continue;
        const box = entry.borderBoxSize?.[0];
        const size = box ? Math.round(box.blockSize) : target.offsetHeight;
        const delta = size - p.sizeOf(index);
        if (delta === 0) continue;
        // an item above the view keeps the view where it is
        if (el && p.startOf(index) < el.scrollTop) shift += delta;
        p.resize(index, size);
        tell(index, size);
        changed = true;
      }
      if (!changed) return;
      if (el && shift !== 0) {
        el.scrollTop += shift;
        view.current.top = el.scrollTop;
      }
      flushSync(redraw);
    });
  }

  const onScroll = useCallback(() => {
    const el = view.current.element;
    if (!el) return;
    view.current.top = el.scrollTop;
    moved(false);
  }, [moved]);

  // a new scroller (the list's first rows, or after it stood empty), or one
  // whose list had no items, starts where it should; its scrolls and size are
  // followed from then on
  useLayoutEffect(() => {
    const el = scroller.current;
    const v = view.current;
    if (el !== v.element) {
      if (v.element) {
        v.element.removeEventListener("scroll", onScroll);
        sizes.current?.unobserve(v.element);
      }
      v.element = el;
      v.top = -1;
      v.moveTo = -1;
      if (!el) return;
      el.addEventListener("scroll", onScroll, { passive: true });
      sizes.current?.observe(el);
      v.height = el.clientHeight;
    }
    if (el && v.moveTo >= 0) {
      el.scrollTop = v.moveTo;
      v.moveTo = -1;
      v.top = el.scrollTop;
      moved(true);
      return;
    }
    if (!el || v.top >= 0) return;
    if (places.count > 0 && startAtEnd()) el.scrollTop = el.scrollHeight;
    v.top = el.scrollTop;
    moved(true);
  });

  useLayoutEffect(
    () => () => {
      // forgotten, so that a list shown again follows its scroller anew
      view.current.element?.removeEventListener("scroll", onScroll);
      view.current.element = null;
      sizes.current?.disconnect();
    },
    [onScroll],
  );

  const measure = useCallback((el: HTMLElement | null) => {
    if (!el) return;
    sizes.current?.observe(el);
    return () => sizes.current?.unobserve(el);
  }, []);

  const v = view.current;
  if (places !== v.places) {
    if (keepEnd && v.places && v.top >= 0) v.top = v.moveTo = Math.max(0, v.top + places.total - v.places.total);
    v.places = places;
  }
  // a list that gets its first items in a scroller it stood empty in is placed anew
  if (places.count > 0 && v.last < 0 && v.element && startAtEnd()) v.top = -1;
  // before the scroller is laid out, the window's height covers any view
  const height = v.element ? v.height : window.innerHeight;
  const top = v.top >= 0 ? v.top : startAtEnd() ? Math.max(0, places.total - height) : 0;
  const [first, last] = rangeOf(places, top, height, overscan);
  v.first = first;
  v.last = last;
  const drawn: DrawnItem[] = [];
  for (let i = first; i <= last; i++) drawn.push({ index: i, start: places.startOf(i) });
  return { total: places.total, drawn, measure };
}

const fromTop = () => false;
const unmeasured = () => {};

/** useRowWindow for `count` rows of one height, drawn from the list's top. */
export function useEvenRowWindow(count: number, size: number, scroller: RefObject<HTMLElement | null>, overscan: number) {
  const places = useMemo(() => new EvenPlaces(count, size), [count, size]);
  return useRowWindow(places, scroller, overscan, fromTop, unmeasured);
}
