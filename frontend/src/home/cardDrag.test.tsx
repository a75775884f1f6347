// Dragging a card reorders the whole list at once and stores the order on
// release; short presses stay clicks, and a search text turns dragging off.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeWindowShell, type Invoke } from "../test-shell";

function row(id: string) {
  return { id, name: `서버 ${id}`, status: "stopped", ready: false, core: "Paper", version: "1.21.1", path: `/srv/${id}`, port: 25565, maxMemoryMib: 2048 };
}

const card = (id: string) => document.querySelector<HTMLElement>(`.server-card[data-server-id="${id}"]`)!;
const shownOrder = () => [...document.querySelectorAll<HTMLElement>(".cards .server-card")].map((c) => c.dataset.serverId);
const pointer = (target: EventTarget, type: string, x: number, y = 10) =>
  act(() => {
    target.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, button: 0, clientX: x, clientY: y }));
  });

async function open(reorder: (ids: unknown) => Promise<unknown>) {
  vi.resetModules();
  const sent: unknown[] = [];
  let lists = 0;
  let stored = ["a", "b", "c"];
  const invoke: Invoke = async (command, args) => {
    if (command === "list_instances") {
      lists++;
      return stored.map(row);
    }
    if (command === "reorder_instances") {
      sent.push(args.ids);
      const answer = await reorder(args.ids);
      stored = args.ids as string[];
      return answer;
    }
    return null;
  };
  window.ovBridge = fakeWindowShell(invoke);
  const { MainWindow } = await import("../app/MainWindow");
  render(<MainWindow />);
  await waitFor(() => expect(shownOrder()).toEqual(["a", "b", "c"]));
  return { sent, lists: () => lists };
}

describe("card reordering", () => {
  afterEach(() => {
    cleanup();
    delete window.ovBridge;
    delete (document as { elementFromPoint?: unknown }).elementFromPoint;
  });

  it("moves the card under the pointer, stores the whole order, and the release opens nothing", async () => {
    const { sent } = await open(async () => null);
    document.elementFromPoint = () => card("c");
    pointer(card("a"), "pointerdown", 10);
    pointer(window, "pointermove", 13);
    expect(shownOrder()).toEqual(["a", "b", "c"]);
    pointer(window, "pointermove", 40);
    expect(shownOrder()).toEqual(["b", "c", "a"]);
    // a poll answered during the drag does not put the stored order back
    const { listOnlyReload } = await import("../servers/state");
    await act(() => listOnlyReload());
    expect(shownOrder()).toEqual(["b", "c", "a"]);
    expect(card("a").className).toContain("dragging");
    expect(document.querySelector(".drag-ghost")).not.toBeNull();
    pointer(window, "pointerup", 40);
    fireEvent.click(card("a"));
    await waitFor(() => expect(sent).toEqual([["b", "c", "a"]]));
    await act(() => listOnlyReload());
    expect(shownOrder()).toEqual(["b", "c", "a"]);
    expect(document.querySelector(".drag-ghost")).toBeNull();
    await new Promise((r) => setTimeout(r, 0));
    expect(document.querySelector(".home")).not.toBeNull();
  });

  it("a refused order shows the reason and reloads the stored list", async () => {
    const { lists } = await open(async () => {
      throw "순서를 저장하지 못했어요.";
    });
    const before = lists();
    document.elementFromPoint = () => card("a");
    pointer(card("c"), "pointerdown", 10);
    pointer(window, "pointermove", 30);
    expect(shownOrder()).toEqual(["c", "a", "b"]);
    pointer(window, "pointerup", 30);
    await screen.findByRole("alert", { name: "순서를 저장하지 못했어요." });
    await waitFor(() => expect(shownOrder()).toEqual(["a", "b", "c"]));
    expect(lists()).toBeGreaterThan(before);
  });

  it.each([
    ["a press on a card's button", () => card("a").querySelector("button")!, ""],
    ["a search text", () => card("a"), "서버"],
  ])("%s starts no drag", async (_, target, search) => {
    const { sent } = await open(async () => null);
    if (search) fireEvent.change(document.querySelector<HTMLInputElement>("label.search input")!, { target: { value: search } });
    document.elementFromPoint = () => card("c");
    pointer(target(), "pointerdown", 10);
    pointer(window, "pointermove", 60);
    pointer(window, "pointerup", 60);
    expect(shownOrder()).toEqual(["a", "b", "c"]);
    expect(sent).toEqual([]);
  });
});
