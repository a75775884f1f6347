// A pane shows the folder asked last: the first listing of a slow host may
// answer after a folder typed since, and must not replace it.
import { act, cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, onTestFinished, vi } from "vitest";
import { fakeWindowShell } from "../test-shell";

const listing = (path: string, names: string[]) => ({
  path, parent: "/", entries: names.map((name) => ({ name, directory: false, sizeBytes: 1, modifiedAt: 0 })),
});

describe("a transfer pane", () => {
  afterEach(() => {
    cleanup();
    delete window.ovBridge;
  });

  it("keeps the folder asked last when an earlier listing answers after it", async () => {
    vi.resetModules();
    let answerHome: (value: unknown) => void = () => {};
    window.ovBridge = fakeWindowShell(async (command, args) => {
      if (command !== "sftp_list") return null;
      const side = args.side as { kind: string };
      if (side.kind === "local") return listing("/here", ["mine.txt"]);
      if (args.path === "") return new Promise((done) => (answerHome = done));
      return listing(String(args.path), ["far-1.txt", "far-2.txt"]);
    });
    const { TransferScreen } = await import("./TransferScreen");
    render(<TransferScreen hosts={[{ id: "h", name: "far" }]} panelServers={[]} />);
    const right = () => document.querySelector<HTMLElement>('[data-pane="right"]')!;
    const rows = () => [...right().querySelectorAll("[data-row]")].map((r) => r.getAttribute("data-row"));

    fireEvent.click(right().querySelector('[aria-label="눌러서 경로 치기"]')!);
    const field = right().querySelector<HTMLInputElement>(".path-field")!;
    fireEvent.change(field, { target: { value: "/srv/far" } });
    fireEvent.keyDown(field, { key: "Enter" });
    await waitFor(() => expect(right().querySelector(".pane-foot")!.textContent).toContain("2개 항목"));

    await act(async () => answerHome(listing("/home/far", ["old.txt"])));
    expect(right().querySelector(".pane-foot")!.textContent).toContain("2개 항목");
    expect(right().querySelector(".crumb.last")!.textContent).toBe("far");
    expect(rows().includes("old.txt")).toBe(false);
  });

  it("draws each row with its own name, box and mark when the order changes under the same elements", async () => {
    vi.resetModules();
    // jsdom lays nothing out: the list needs a height for rows to be in sight
    const height = vi.spyOn(Element.prototype, "clientHeight", "get").mockReturnValue(300);
    const width = vi.spyOn(Element.prototype, "clientWidth", "get").mockReturnValue(500);
    onTestFinished(() => (height.mockRestore(), width.mockRestore()));
    window.ovBridge = fakeWindowShell(async (command, args) => {
      if (command !== "sftp_list") return null;
      const side = args.side as { kind: string };
      return side.kind === "local" ? listing("/here", ["mine.txt"]) : listing("/far", ["a.txt", "b.txt", "c.txt"]);
    });
    const { TransferScreen } = await import("./TransferScreen");
    render(<TransferScreen hosts={[{ id: "h", name: "far" }]} panelServers={[]} />);
    const right = () => document.querySelector<HTMLElement>('[data-pane="right"]')!;
    const shown = () => [...right().querySelectorAll<HTMLElement>("[data-row]")].map((r) => [
      r.getAttribute("data-row"), r.querySelector(".row-name")!.textContent!.trim(), r.querySelector("input")!.getAttribute("aria-label"),
      r.classList.contains("selected"), r.querySelector<HTMLInputElement>("input")!.checked,
    ]);
    await waitFor(() => expect(shown().length).toBe(3));
    const before = [...right().querySelectorAll("[data-row]")];
    fireEvent.click(right().querySelector('[data-row="b.txt"]')!);
    fireEvent.click([...right().querySelectorAll<HTMLElement>(".sort-head")].find((b) => b.textContent!.includes("이름"))!);
    await waitFor(() => expect(shown()[0][0]).toBe("c.txt"));
    expect(shown()).toEqual([
      ["c.txt", "c.txt", "c.txt", false, false],
      ["b.txt", "b.txt", "b.txt", true, true],
      ["a.txt", "a.txt", "a.txt", false, false],
    ]);
    // the same elements now carry other rows
    expect([...right().querySelectorAll("[data-row]")]).toEqual(before);
  });

  it("finds the pane under a desktop drop by its position in physical pixels", async () => {
    vi.resetModules();
    const handlers = new Map<string, (payload: unknown) => void>();
    const transfers: Record<string, unknown>[] = [];
    window.ovBridge = {
      ...fakeWindowShell(async (command, args) => {
        if (command === "sftp_list") return (args.side as { kind: string }).kind === "local" ? listing("/here", []) : listing("/far", []);
        if (command === "sftp_transfer") transfers.push(args);
        return { sent: 1, skipped: 0, failed: 0, cancelled: false, errors: [] };
      }),
      listen: (event: string, handler: (payload: unknown) => void) => (handlers.set(event, handler), Promise.resolve(() => {})),
    };
    const ratio = vi.spyOn(window, "devicePixelRatio", "get").mockReturnValue(2);
    // jsdom lays nothing out: the right pane lies at (100, 50) in page pixels, the left one everywhere else
    const pane = (which: string) => document.querySelector(`[data-pane="${which}"]`);
    document.elementFromPoint = (x: number, y: number) => pane(x === 100 && y === 50 ? "right" : "left");
    onTestFinished(() => {
      ratio.mockRestore();
      delete (document as { elementFromPoint?: unknown }).elementFromPoint;
    });
    const { TransferScreen } = await import("./TransferScreen");
    render(<TransferScreen hosts={[{ id: "h", name: "far" }]} panelServers={[]} />);
    await waitFor(() => expect(pane("right")!.querySelector(".crumb.last")?.textContent).toBe("far"));

    await act(async () => handlers.get("drag-over")!({ position: { x: 200, y: 100 } }));
    expect(pane("right")!.classList.contains("drop-target")).toBe(true);
    await act(async () => handlers.get("drag-drop")!({ paths: ["/home/me/a.txt"], position: { x: 200, y: 100 } }));
    await waitFor(() => expect(transfers).toHaveLength(1));
    expect(transfers[0]).toMatchObject({ from: { kind: "local" }, fromDir: "/home/me", names: ["a.txt"], to: { kind: "ssh", host_id: "h" }, toDir: "/far" });
    expect(pane("right")!.classList.contains("drop-target")).toBe(false);
  });

  it("a transfer that ends after the pane moved on lists the folder the pane is on, not the one the transfer began in", async () => {
    vi.resetModules();
    const handlers = new Map<string, (payload: unknown) => void>();
    const farLists: string[] = [];
    let endTransfer: (value: unknown) => void = () => {};
    window.ovBridge = {
      ...fakeWindowShell(async (command, args) => {
        if (command === "sftp_list") {
          if ((args.side as { kind: string }).kind === "local") return listing("/here", []);
          farLists.push(String(args.path));
          return args.path === "/far/else" ? listing("/far/else", ["else.txt"]) : listing("/far", ["far.txt"]);
        }
        if (command === "sftp_transfer") return new Promise((done) => (endTransfer = done));
        return null;
      }),
      listen: (event: string, handler: (payload: unknown) => void) => (handlers.set(event, handler), Promise.resolve(() => {})),
    };
    const pane = (which: string) => document.querySelector<HTMLElement>(`[data-pane="${which}"]`)!;
    document.elementFromPoint = () => pane("right");
    onTestFinished(() => void delete (document as { elementFromPoint?: unknown }).elementFromPoint);
    const { TransferScreen } = await import("./TransferScreen");
    render(<TransferScreen hosts={[{ id: "h", name: "far" }]} panelServers={[]} />);
    const at = () => pane("right").querySelector(".crumb.last")?.textContent;
    await waitFor(() => expect(at()).toBe("far"));

    await act(async () => handlers.get("drag-drop")!({ paths: ["/home/me/a.txt"], position: { x: 1, y: 1 } }));
    fireEvent.click(pane("right").querySelector('[aria-label="눌러서 경로 치기"]')!);
    const field = pane("right").querySelector<HTMLInputElement>(".path-field")!;
    fireEvent.change(field, { target: { value: "/far/else" } });
    fireEvent.keyDown(field, { key: "Enter" });
    await waitFor(() => expect(at()).toBe("else"));

    const before = farLists.length;
    await act(async () => endTransfer({ sent: 1, skipped: 0, failed: 0, cancelled: false, errors: [] }));
    await waitFor(() => expect(farLists.length).toBeGreaterThan(before));
    expect(farLists.slice(before).every((path) => path === "/far/else")).toBe(true);
    expect(at()).toBe("else");
  });
});
