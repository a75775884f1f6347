import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeWindowShell } from "../../test-shell";

const server = { id: "s1", name: "Survival", status: "stopped", ready: false, core: "Paper", version: "1.21.1", path: "/srv/s1", port: 25565, maxMemoryMib: 1024 };
const world = { name: "world", sizeMib: 12, modifiedAt: 0, hasLevelData: true, realm: "overworld", world: "world", insideParent: false };
const settings = {
  levelName: "world", seed: "42", difficulty: 2, hardcore: false, spawn: [10, 64, -5], lastPlayed: 0,
  gameRules: [{ name: "keepInventory", value: "false" }],
};

async function openSettings(calls: [string, Record<string, unknown>][]) {
  vi.resetModules();
  window.ovBridge = fakeWindowShell(async (command, args) => {
    calls.push([command, args]);
    if (command === "list_worlds") return [world];
    if (command === "read_world_settings") return settings;
    if (command === "list_bookmarks") return [];
    return null;
  });
  const { WorldsTab } = await import("./WorldsTab");
  const { dialog } = await import("../../shell/dialogs");
  render(<WorldsTab server={server as never} />);
  fireEvent.click(await screen.findByRole("button", { name: "설정 열기" }));
  await screen.findByLabelText("X");
  return dialog;
}

describe("world settings", () => {
  afterEach(() => {
    cleanup();
    delete window.ovBridge;
  });

  it("keeps a spawn field as typed while it is cleared, and sends 0 for a field left empty", async () => {
    const calls: [string, Record<string, unknown>][] = [];
    const dialog = await openSettings(calls);
    const x = screen.getByLabelText("X") as HTMLInputElement;
    // a lone minus sign reads as an empty field in a number input
    fireEvent.change(x, { target: { value: "" } });
    expect(x.value).toBe("");
    fireEvent.change(x, { target: { value: "-120" } });
    fireEvent.change(screen.getByLabelText("Y"), { target: { value: "" } });
    expect(x.value).toBe("-120");

    fireEvent.click(screen.getByRole("button", { name: "저장" }));
    await waitFor(() => expect(dialog.get()).not.toBeNull());
    expect(dialog.get()!.body).toContain("0개예요");
    await act(async () => dialog.get()!.resolve("yes"));
    await waitFor(() => expect(calls.some(([c]) => c === "save_world_settings")).toBe(true));
    const [, args] = calls.find(([c]) => c === "save_world_settings")!;
    expect(args.input).toMatchObject({ id: "s1", world: "world", spawn: [-120, 0, -5], gameRules: [] });
  });
});
