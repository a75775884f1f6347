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

  it("keeps its button when its row comes to show another entry, and drops a menu left open for the one before", async () => {
    const runs: string[] = [];
    const menu = (owner: string) => (
      <RowMenu owner={owner} label={`${owner} 메뉴`} entries={[{ label: "삭제", run: () => runs.push(owner) }]} />
    );
    const { rerender } = render(menu("a.txt"));
    const shut = screen.getByRole("button");
    rerender(menu("b.txt"));
    // the same element, only its label changed
    expect(screen.getByRole("button", { name: "b.txt 메뉴" })).toBe(shut);

    await act(async () => void fireEvent.keyDown(shut, { key: "Enter" }));
    expect(await screen.findByRole("menu")).toBeTruthy();
    rerender(menu("c.txt"));
    expect(screen.queryByRole("menu")).toBeNull();
    expect(screen.getByRole("button", { name: "c.txt 메뉴" }).getAttribute("aria-expanded")).toBe("false");
    // the entry that scrolled back is not handed its menu again either
    rerender(menu("b.txt"));
    expect(screen.queryByRole("menu")).toBeNull();

    await act(async () => void fireEvent.keyDown(screen.getByRole("button"), { key: "Enter" }));
    await act(async () => void fireEvent.click(await screen.findByRole("menuitem")));
    expect(runs).toEqual(["b.txt"]);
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
