// A strip that scrolls sideways says on which side more of it lies:
// `data-more-before` and `data-more-after`, which its style turns into a fade.
// A cut letter at the edge alone does not tell a phone user to swipe.
import { useEffect, useRef, type RefObject } from "react";
import { flushSync } from "react-dom";

/** Sets the strip's two marks from where it stands now. */
export function markScrollEdges(el: HTMLElement): void {
  const hidden = el.scrollWidth - el.clientWidth;
  // a fraction of a pixel is rounding, not more to see
  el.toggleAttribute("data-more-before", hidden > 1 && el.scrollLeft > 1);
  el.toggleAttribute("data-more-after", hidden > 1 && el.scrollLeft < hidden - 1);
}

/** The strip's `--name` length in pixels (0 when unset). */
export function lengthOf(el: HTMLElement, name: string): number {
  return parseFloat(getComputedStyle(el).getPropertyValue(name)) || 0;
}

/**
 * How many of the strip's entries (`selector`) lie wholly or partly out of
 * sight on each side, where `cover` pixels at each end are taken by what
 * stands over the strip there (its cues).
 */
export function entriesOutOfSight(el: HTMLElement, selector: string, cover: { before: number; after: number }): { before: number; after: number } {
  const box = el.getBoundingClientRect();
  const left = box.left + cover.before;
  const right = box.right - cover.after;
  let before = 0;
  let after = 0;
  for (const entry of el.querySelectorAll<HTMLElement>(selector)) {
    const r = entry.getBoundingClientRect();
    if (r.width === 0 && r.height === 0) continue;
    // a fraction of a pixel is rounding, not a cut
    if (r.left < left - 1) before++;
    else if (r.right > right + 1) after++;
  }
  return { before, after };
}

/**
 * Keeps the marks as the strip scrolls, resizes, or its entries change;
 * `onMark` hears each new marking. What it sets while the strip scrolls is
 * drawn in the scroll's own frame, never a frame or more after it.
 */
export function useScrollEdges(ref: RefObject<HTMLElement | null>, onMark?: (el: HTMLElement) => void): void {
  const heard = useRef(onMark);
  heard.current = onMark;
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const mark = () => {
      markScrollEdges(el);
      heard.current?.(el);
    };
    mark();
    // (a scroll is heard before its frame is drawn: a cue left from before it
    // would stand over the entry a finger is going for)
    const scrolled = () => flushSync(mark);
    el.addEventListener("scroll", scrolled, { passive: true });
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
      el.removeEventListener("scroll", scrolled);
      sizes?.disconnect();
      entries.disconnect();
    };
  }, [ref]);
}
