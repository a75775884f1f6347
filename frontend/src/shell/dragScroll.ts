// Right-button drag scrolling: holding the right button over a scrollable area
// and moving drags its content along; the context menu after such a drag is
// swallowed, a plain right click keeps it. GTK's web view raises the context
// menu at the press already, which would end the drag before it began: over a
// scrollable area (text fields and selected text aside) that early menu is
// swallowed too.

const THRESHOLD = 5;
const scrollable = /^(auto|scroll|overlay)$/;

function editable(el: Element): boolean {
  return Boolean(el.closest("input, textarea, select, [contenteditable=''], [contenteditable=true]"));
}

/** The nearest element from `start` up whose content overflows it by more than 1 px in a direction it scrolls. */
export function scrollAreaOf(start: Element | null): Element | null {
  for (let el = start; el; el = el.parentElement) {
    const style = getComputedStyle(el);
    const page = el === document.scrollingElement;
    const across = el.scrollWidth - el.clientWidth > 1 && (page || scrollable.test(style.overflowX || style.overflow));
    const down = el.scrollHeight - el.clientHeight > 1 && (page || scrollable.test(style.overflowY || style.overflow));
    if (across || down) return el;
  }
  return null;
}

/** Listens on the page until the returned stop is called. */
export function installDragScroll(target: Window = window): () => void {
  let drag: { area: Element; x: number; y: number; left: number; top: number; moving: boolean } | null = null;
  let swallowMenu = false;

  const end = () => {
    if (drag?.moving) {
      swallowMenu = true;
      document.body.classList.remove("drag-scrolling");
    }
    drag = null;
  };
  const down = (e: MouseEvent) => {
    if (e.button !== 2) return;
    swallowMenu = false;
    const at = e.target instanceof Element ? e.target : null;
    // a right click on selected text is for copying it
    const selecting = Boolean(globalThis.getSelection?.()?.toString());
    const area = at && !editable(at) && !selecting ? scrollAreaOf(at) : null;
    drag = area ? { area, x: e.clientX, y: e.clientY, left: area.scrollLeft, top: area.scrollTop, moving: false } : null;
  };
  const move = (e: MouseEvent) => {
    if (!drag) return;
    if ((e.buttons & 2) === 0) return end();
    const dx = e.clientX - drag.x;
    const dy = e.clientY - drag.y;
    if (!drag.moving && Math.abs(dx) + Math.abs(dy) < THRESHOLD) return;
    if (!drag.moving) {
      drag.moving = true;
      document.body.classList.add("drag-scrolling");
    }
    drag.area.scrollLeft = drag.left - dx;
    drag.area.scrollTop = drag.top - dy;
    e.preventDefault();
  };
  const up = (e: MouseEvent) => {
    if (e.button === 2) end();
  };
  const menu = (e: MouseEvent) => {
    // still held: the menu came with the press
    if (drag) return e.preventDefault();
    if (!swallowMenu) return;
    swallowMenu = false;
    e.preventDefault();
  };

  target.addEventListener("mousedown", down, true);
  target.addEventListener("mousemove", move, true);
  target.addEventListener("mouseup", up, true);
  target.addEventListener("contextmenu", menu, true);
  return () => {
    end();
    swallowMenu = false;
    target.removeEventListener("mousedown", down, true);
    target.removeEventListener("mousemove", move, true);
    target.removeEventListener("mouseup", up, true);
    target.removeEventListener("contextmenu", menu, true);
  };
}
