// Keys for the rows of a long scrolled list. Rows keyed by their own item are
// built anew each time they come into sight; keyed by a slot, the row that
// leaves hands its elements to the one that comes in, so a scrolled frame only
// changes texts and positions instead of making and styling new elements.
import { useRef } from "react";

/**
 * The slot of each shown index: an index still shown keeps its slot, a newly
 * shown one takes the lowest slot that no shown index holds.
 */
export function assignSlots(previous: ReadonlyMap<number, number>, shown: readonly number[]): Map<number, number> {
  const next = new Map<number, number>();
  const taken = new Set<number>();
  for (const index of shown) {
    const slot = previous.get(index);
    if (slot !== undefined && !taken.has(slot)) {
      next.set(index, slot);
      taken.add(slot);
    }
  }
  let free = 0;
  for (const index of shown) {
    if (next.has(index)) continue;
    while (taken.has(free)) free++;
    next.set(index, free);
    taken.add(free);
  }
  return next;
}

/** The slot of each of `shown`, kept across renders (repeating a render gives the same slots). */
export function useRowSlots(shown: readonly number[]): ReadonlyMap<number, number> {
  const slots = useRef<Map<number, number>>(new Map());
  slots.current = assignSlots(slots.current, shown);
  return slots.current;
}
