// "In sight and reached by a tap": the element lies inside the viewport and a
// tap at its middle lands on it, not on something drawn over it.
import assert from "node:assert/strict";

/**
 * Where the element stands as the next frame draws it (a scroll just made is
 * heard by the page before that): `inside` the viewport, `reached` at its
 * middle, and its box.
 */
export function sightOf(locator) {
  return locator.evaluate(async (el) => {
    await new Promise((done) => requestAnimationFrame(() => done()));
    const r = el.getBoundingClientRect();
    const inside = r.width > 0 && r.left >= 0 && r.top >= 0 && r.right <= innerWidth + 0.5 && r.bottom <= innerHeight + 0.5;
    const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return {
      inside,
      reached: Boolean(top) && (top === el || el.contains(top)),
      box: { x: r.left, y: r.top, width: r.width, height: r.height },
      view: { width: innerWidth, height: innerHeight },
    };
  });
}

/** Scrolls the element into view and asserts that it is in sight and reached by a tap. */
export async function assertInSight(locator, what) {
  await locator.scrollIntoViewIfNeeded();
  const { inside, reached, box, view } = await sightOf(locator);
  assert.ok(inside, `${what} within ${view.width}x${view.height}: ${JSON.stringify(box)}`);
  assert.ok(reached, `a tap on ${what} reaches it`);
}
