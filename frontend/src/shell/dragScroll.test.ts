// Right-button drag scrolling over a scrollable area.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installDragScroll, scrollAreaOf } from "./dragScroll";

function box(overflow: string, content: number, size = 100): HTMLElement {
  const el = document.createElement("div");
  el.style.overflow = overflow;
  Object.defineProperty(el, "scrollHeight", { value: content, configurable: true });
  Object.defineProperty(el, "clientHeight", { value: size, configurable: true });
  return el;
}

const mouse = (el: Element, type: string, y: number, held = true) =>
  el.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, button: 2, buttons: held ? 2 : 0, clientX: 50, clientY: y }));
const menuShown = (el: Element) => el.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, button: 2 }));

let stop: () => void;
let area: HTMLElement;
let inner: HTMLElement;
beforeEach(() => {
  area = box("auto", 500);
  inner = document.createElement("p");
  area.appendChild(inner);
  document.body.appendChild(area);
  stop = installDragScroll();
});
afterEach(() => {
  stop();
  document.body.replaceChildren();
});

describe("right-button drag scrolling", () => {
  it.each([
    ["auto", 500, true],
    ["scroll", 102, true],
    ["auto", 101, false],
    ["hidden", 500, false],
    ["visible", 500, false],
  ])("overflow %s with content %i scrolls: %s", (overflow, content, found) => {
    const el = box(overflow as string, content as number);
    document.body.appendChild(el);
    expect(scrollAreaOf(el) === el).toBe(found);
  });

  it("moves the content with the pointer once past 5 px, and swallows the menu after the drag", () => {
    mouse(inner, "mousedown", 200);
    mouse(inner, "mousemove", 197);
    expect(area.scrollTop).toBe(0);
    expect(document.body.classList.contains("drag-scrolling")).toBe(false);
    mouse(inner, "mousemove", 160);
    expect(area.scrollTop).toBe(40);
    expect(document.body.classList.contains("drag-scrolling")).toBe(true);
    mouse(inner, "mouseup", 160, false);
    expect(document.body.classList.contains("drag-scrolling")).toBe(false);
    expect(menuShown(inner)).toBe(false);
    // the next plain right click keeps its menu
    mouse(inner, "mousedown", 160);
    mouse(inner, "mouseup", 160, false);
    expect(menuShown(inner)).toBe(true);
  });

  it("swallows a menu that comes with the press over a scrollable area, not over a text field, selected text or plain page", () => {
    mouse(inner, "mousedown", 200);
    expect(menuShown(inner)).toBe(false);
    mouse(inner, "mouseup", 200, false);
    const field = document.createElement("textarea");
    area.appendChild(field);
    mouse(field, "mousedown", 200);
    expect(menuShown(field)).toBe(true);
    mouse(field, "mouseup", 200, false);
    inner.textContent = "[12:00] 서버 시작";
    getSelection()!.selectAllChildren(inner);
    mouse(inner, "mousedown", 200);
    expect(menuShown(inner)).toBe(true);
    mouse(inner, "mouseup", 200, false);
    getSelection()!.removeAllRanges();
    const plain = document.createElement("span");
    document.body.appendChild(plain);
    mouse(plain, "mousedown", 200);
    expect(menuShown(plain)).toBe(true);
  });

  it("ends with the stop", () => {
    stop();
    mouse(inner, "mousedown", 200);
    mouse(inner, "mousemove", 100);
    expect(area.scrollTop).toBe(0);
  });
});
