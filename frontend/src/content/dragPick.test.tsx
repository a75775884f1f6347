import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { useDragPick } from "./dragPick";

afterEach(cleanup);

const KEYS = ["a", "b", "c", "d"];

// rows as the files and add-ons tabs lay them out: a press and an enter on the
// row, a checkbox that lets a drag swallow the click ending it
function Rows() {
  const [picked, setPicked] = useState<Set<string>>(new Set());
  const drag = useDragPick(KEYS, picked, setPicked, { near: 24, step: 12 });
  return (
    <div data-testid="list">
      {KEYS.map((key, index) => (
        <div key={key} data-testid={`row-${key}`} onPointerDown={(e) => drag.down(index, e)} onPointerEnter={() => drag.enter(index)}>
          <input type="checkbox" aria-label={key} checked={picked.has(key)}
            onClick={(e) => drag.swallowed() && e.preventDefault()}
            onChange={() => setPicked((old) => {
              const next = new Set(old);
              if (next.has(key)) next.delete(key);
              else next.add(key);
              return next;
            })} />
        </div>
      ))}
    </div>
  );
}

// jsdom has no PointerEvent: a mouse event of the same type carries the button
const press = (el: Element) => fireEvent(el, new MouseEvent("pointerdown", { bubbles: true, cancelable: true, button: 0 }));
const release = () => fireEvent(window, new MouseEvent("pointerup", { bubbles: true }));
const checked = () => KEYS.filter((k) => (screen.getByLabelText(k) as HTMLInputElement).checked);

describe("picking rows by dragging", () => {
  it("picks the range dragged over and swallows the click that ends the drag", async () => {
    render(<Rows />);
    await act(async () => {
      press(screen.getByLabelText("a"));
      fireEvent.pointerEnter(screen.getByTestId("row-c"));
      release();
      fireEvent.click(screen.getByLabelText("a"));
    });
    expect(checked()).toEqual(["a", "b", "c"]);
  });

  it("lets a plain click toggle after a drag whose ending click landed between the rows", async () => {
    render(<Rows />);
    await act(async () => {
      press(screen.getByLabelText("a"));
      fireEvent.pointerEnter(screen.getByTestId("row-b"));
      release();
      // press and release on different rows: the click goes to their common parent
      fireEvent.click(screen.getByTestId("list"));
    });
    expect(checked()).toEqual(["a", "b"]);
    await act(async () => {
      press(screen.getByLabelText("d"));
      release();
      fireEvent.click(screen.getByLabelText("d"));
    });
    expect(checked()).toEqual(["a", "b", "d"]);
  });
});
