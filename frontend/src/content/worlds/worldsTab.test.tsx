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

afterEach(() => {
  cleanup();
  delete window.ovBridge;
});

describe("world settings", () => {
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

describe("the bookmark form", () => {
  it("says a refusal by the field it names, inside the form; editing the field takes it away, and a save goes through with its notice", async () => {
    vi.resetModules();
    let refusal: string | null = "북마크 이름은 1~60자로 입력해주세요.";
    const saved: unknown[] = [];
    window.ovBridge = fakeWindowShell(async (command, args) => {
      if (command === "list_worlds") return [world];
      if (command === "list_bookmarks") return [];
      if (command === "save_bookmark") {
        if (refusal) throw new Error(refusal);
        saved.push(args);
      }
      return null;
    });
    const { WorldsTab } = await import("./WorldsTab");
    const { notices } = await import("../../shell/notices");
    render(<WorldsTab server={server as never} />);
    fireEvent.click(await screen.findByRole("tab", { name: "좌표" }));
    const name = await screen.findByRole("textbox", { name: "이름 (예: 네더 요새)" });
    const dimension = screen.getByRole("combobox", { name: "차원" });
    fireEvent.change(name, { target: { value: "fort" } });
    fireEvent.click(screen.getByRole("button", { name: "저장" }));
    const said = await screen.findByRole("alert");
    expect(said.textContent).toBe("북마크 이름은 1~60자로 입력해주세요.");
    expect(said.closest("form.bookmark-form")).not.toBeNull();
    expect(name.getAttribute("aria-invalid")).toBe("true");
    expect(name.getAttribute("aria-describedby")).toBe(said.id);
    expect(dimension.getAttribute("aria-invalid")).toBeNull();
    expect(notices.get().error).toBeNull();
    // another field's edit leaves it; its own takes it away
    fireEvent.change(dimension, { target: { value: "nether" } });
    expect(screen.getByRole("alert").textContent).toBe("북마크 이름은 1~60자로 입력해주세요.");
    fireEvent.change(name, { target: { value: "fort 2" } });
    expect(screen.queryByRole("alert")).toBeNull();
    // a refusal about no one field stands in the form too, marking no field
    refusal = "좌표를 저장할 수 없어요: disk full";
    fireEvent.click(screen.getByRole("button", { name: "저장" }));
    expect((await screen.findByRole("alert")).textContent).toBe(refusal);
    expect(name.getAttribute("aria-invalid")).toBeNull();
    refusal = null;
    fireEvent.click(screen.getByRole("button", { name: "저장" }));
    await waitFor(() => expect(notices.get().text).toBe("fort 2를 저장했어요."));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(saved).toMatchObject([{ input: { name: "fort 2", dimension: "nether" } }]);
  });
});
