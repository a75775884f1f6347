// Picking rows by dragging over them: the press decides whether the range
// picks or unpicks, on top of the picked set as it was at the press; near the
// list's top or bottom edge the list scrolls; a drag swallows its last click.
import { useEffect, useRef, type PointerEvent as ReactPointerEvent } from "react";

export function useDragPick(keys: readonly string[], picked: ReadonlySet<string>, setPicked: (next: Set<string>) => void,
  edge: { near: number; step: number }) {
  const drag = useRef<{ from: number; pick: boolean; base: Set<string>; moved: boolean } | null>(null);
  const swallowClick = useRef(false);

  useEffect(() => {
    const up = () => {
      if (drag.current?.moved) swallowClick.current = true;
      drag.current = null;
    };
    // a drag's last click lands on the rows' common parent when it ends on
    // another row; left set, it would eat the next plain click
    const fresh = () => {
      swallowClick.current = false;
    };
    window.addEventListener("pointerup", up);
    window.addEventListener("pointercancel", up);
    window.addEventListener("pointerdown", fresh, true);
    return () => {
      window.removeEventListener("pointerup", up);
      window.removeEventListener("pointercancel", up);
      window.removeEventListener("pointerdown", fresh, true);
    };
  }, []);

  return {
    down(index: number, e: ReactPointerEvent) {
      if (e.button !== 0) return;
      drag.current = { from: index, pick: !picked.has(keys[index]), base: new Set(picked), moved: false };
    },
    enter(index: number) {
      const d = drag.current;
      if (!d || index === d.from) return;
      d.moved = true;
      window.getSelection()?.removeAllRanges();
      const [lo, hi] = d.from < index ? [d.from, index] : [index, d.from];
      const next = new Set(d.base);
      for (const key of keys.slice(lo, hi + 1)) {
        if (d.pick) next.add(key);
        else next.delete(key);
      }
      setPicked(next);
    },
    /** Scrolls the list while a drag runs near its edge. */
    move(list: HTMLElement | null, e: ReactPointerEvent) {
      if (!drag.current || !list) return;
      const box = list.getBoundingClientRect();
      if (e.clientY - box.top < edge.near) list.scrollTop -= edge.step;
      else if (box.bottom - e.clientY < edge.near) list.scrollTop += edge.step;
    },
    /** True once for the click that ends a drag. */
    swallowed() {
      if (!swallowClick.current) return false;
      swallowClick.current = false;
      return true;
    },
  };
}
