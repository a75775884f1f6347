// A strip that scrolls sideways says on which side more of it lies:
// `data-more-before` and `data-more-after`, which its style turns into a fade.
// A cut letter at the edge alone does not tell a phone user to swipe.
import { useEffect, type RefObject } from "react";

/** Sets the strip's two marks from where it stands now. */
export function markScrollEdges(el: HTMLElement): void {
  const hidden = el.scrollWidth - el.clientWidth;
  // a fraction of a pixel is rounding, not more to see
  el.toggleAttribute("data-more-before", hidden > 1 && el.scrollLeft > 1);
  el.toggleAttribute("data-more-after", hidden > 1 && el.scrollLeft < hidden - 1);
}

/** Keeps the marks as the strip scrolls, resizes, or its entries change. */
export function useScrollEdges(ref: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const mark = () => markScrollEdges(el);
    mark();
    el.addEventListener("scroll", mark, { passive: true });
    // the strip keeps its own size while its entries grow or go
    const sizes = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(mark);
    const watchSizes = () => {
      sizes?.disconnect();
      sizes?.observe(el);
      for (const child of el.children) sizes?.observe(child);
    };
    watchSizes();
    const entries = new MutationObserver(() => {
      watchSizes();
      mark();
    });
    entries.observe(el, { childList: true, subtree: true });
    return () => {
      el.removeEventListener("scroll", mark);
      sizes?.disconnect();
      entries.disconnect();
    };
  }, [ref]);
}
