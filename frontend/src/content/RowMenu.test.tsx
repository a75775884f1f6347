import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { RowMenu } from "./RowMenu";

afterEach(cleanup);

describe("row menu", () => {
  it.each([
    // jsdom has no PointerEvent: a mouse event of the same type carries the button
    ["a press", (button: HTMLElement) => fireEvent(button, new MouseEvent("pointerdown", { bubbles: true, cancelable: true, button: 0 }))],
    ["Enter", (button: HTMLElement) => fireEvent.keyDown(button, { key: "Enter" })],
  ])("opens on the first %s with its entries, and an entry runs its own action", async (_, open) => {
    const rename = vi.fn();
    const remove = vi.fn();
    render(<RowMenu label="a.txt 메뉴" entries={[{ label: "이름 변경", run: rename }, false, { label: "삭제", danger: true, run: remove }]} />);
    expect(screen.queryByRole("menu")).toBeNull();
    await act(async () => void open(screen.getByRole("button", { name: "a.txt 메뉴" })));
    const items = await screen.findAllByRole("menuitem");
    expect(items.map((i) => i.textContent)).toEqual(["이름 변경", "삭제"]);
    await act(async () => void fireEvent.click(items[1]));
    expect(remove).toHaveBeenCalledTimes(1);
    expect(rename).not.toHaveBeenCalled();
  });

  it("stays shut for other buttons and keys", async () => {
    render(<RowMenu label="b 메뉴" entries={[{ label: "삭제", run: () => {} }]} />);
    const button = screen.getByRole("button", { name: "b 메뉴" });
    await act(async () => {
      fireEvent(button, new MouseEvent("pointerdown", { bubbles: true, cancelable: true, button: 2 }));
      fireEvent.keyDown(button, { key: "a" });
    });
    expect(screen.queryByRole("menu")).toBeNull();
  });
});
