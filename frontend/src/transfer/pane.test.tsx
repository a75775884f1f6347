// A pane shows the folder asked last: the first listing of a slow host may
// answer after a folder typed since, and must not replace it.
import { act, cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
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
});
