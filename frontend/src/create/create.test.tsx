// Creating from a jar in the window: the native open dialog picks the file
// and the back end gets its path. A browser has no such road.
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { WindowBridge } from "../bridge";
import { fakeWindowShell as windowShell, type Invoke } from "../test-shell";

async function loadWith(shell: WindowBridge) {
  vi.resetModules();
  window.ovBridge = shell;
  const sheet = await import("./CreateSheet");
  const { notices } = await import("../shell/notices");
  return { ...sheet, notices };
}

describe("create from a jar in the window", () => {
  const calls: [string, Record<string, unknown>][] = [];
  const invoke: Invoke = async (command, args) => {
    calls.push([command, args]);
    if (command === "suggest_server_name") return "서버 3";
    if (command === "create_instance_from_jar") return { id: "instance-1" };
    return null;
  };

  beforeEach(() => {
    calls.length = 0;
  });
  afterEach(() => {
    cleanup();
    delete window.ovBridge;
  });

  it("is offered only when the window's bridge has its open dialog", async () => {
    expect((await loadWith(windowShell(invoke))).canCreateFromJar).toBe(false);
    expect((await loadWith(windowShell(invoke, async () => null))).canCreateFromJar).toBe(true);
  });

  it("is not offered in a browser, whose sheet says where it can be done", async () => {
    vi.resetModules();
    const { CreateSheet, canCreateFromJar } = await import("./CreateSheet");
    expect(canCreateFromJar).toBe(false);
    render(<CreateSheet onClose={() => {}} />);
    expect(screen.getByText("내 파일로 서버를 만드는 일은 Drovank 창에서만 할 수 있어요.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: /직접 선택/ })).toBeNull();
  });

  it("asks the native dialog for a jar and creates from the chosen path", async () => {
    const open = vi.fn(async () => "/home/me/Downloads/server.jar");
    const { CreateSheet, notices } = await loadWith(windowShell(invoke, open));
    const onClose = vi.fn();
    render(<CreateSheet onClose={onClose} />);
    await waitFor(() => expect(calls.map(([c]) => c)).toContain("suggest_server_name"));
    fireEvent.click(screen.getByRole("button", { name: /직접 선택/ }));
    await waitFor(() => expect(notices.get().text).toBe("서버 3을 생성했어요."));
    expect(open).toHaveBeenCalledWith({
      title: "서버 코어 파일 선택",
      filters: [{ name: "서버 코어", extensions: ["jar"] }],
      multiple: false,
      directory: false,
    });
    expect(calls).toContainEqual(["create_instance_from_jar", { jarPath: "/home/me/Downloads/server.jar" }]);
    expect(onClose).toHaveBeenCalled();
  });

  it("creates nothing when the dialog is cancelled, and shows a failing dialog's text", async () => {
    const open = vi.fn<(options: unknown) => Promise<unknown>>(async () => null);
    const { CreateSheet, notices } = await loadWith(windowShell(invoke, open));
    render(<CreateSheet onClose={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: /직접 선택/ }));
    await waitFor(() => expect(open).toHaveBeenCalledTimes(1));
    open.mockRejectedValueOnce("파일 대화 상자를 열 수 없어요.");
    fireEvent.click(screen.getByRole("button", { name: /직접 선택/ }));
    await waitFor(() => expect(notices.get().error).toBe("파일 대화 상자를 열 수 없어요."));
    expect(calls.map(([c]) => c)).not.toContain("create_instance_from_jar");
  });
});
