// Importing in the window: folders and archives are chosen with the native
// dialogs; a copy or an unpacking runs with the sheet closed and a toast that
// follows the "archive-import" events. A browser is offered none of it.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { WindowBridge } from "../bridge";
import { fakeWindowShell, type Invoke } from "../test-shell";

async function loadWith(shell?: WindowBridge) {
  vi.resetModules();
  if (shell) window.ovBridge = shell;
  const sheet = await import("./ImportSheet");
  const { notices } = await import("../shell/notices");
  const { NoticeStack } = await import("../shell/NoticeStack");
  return { ...sheet, notices, NoticeStack };
}

describe("the import sheet", () => {
  const calls: [string, Record<string, unknown>][] = [];
  let release: () => void = () => {};
  const invoke: Invoke = async (command, args) => {
    calls.push([command, args]);
    // the import waits until the test lets it finish
    if (command.startsWith("import_instance")) await new Promise<void>((done) => (release = done));
    return command.startsWith("import_instance") ? { id: "i-1", name: "야생" } : null;
  };

  beforeEach(() => {
    calls.length = 0;
  });
  afterEach(() => {
    cleanup();
    delete window.ovBridge;
  });

  it("is offered in the window with its dialogs only", async () => {
    expect((await loadWith()).canImport).toBe(false);
    expect((await loadWith(fakeWindowShell(invoke))).canImport).toBe(false);
    expect((await loadWith(fakeWindowShell(invoke, async () => null))).canImport).toBe(true);
  });

  it("registers a chosen folder where it is and closes once that worked", async () => {
    const open = vi.fn(async () => "/srv/야생");
    const { ImportSheet, notices } = await loadWith(fakeWindowShell(invoke, open));
    const onClose = vi.fn();
    render(<ImportSheet onClose={onClose} />);
    fireEvent.click(screen.getByRole("button", { name: /서버 폴더 선택/ }));
    await waitFor(() => expect(calls).toContainEqual(["import_instance", { folder: "/srv/야생", copy: false }]));
    expect(open).toHaveBeenCalledWith({ title: "서버 폴더 선택", directory: true, multiple: false });
    expect(onClose).not.toHaveBeenCalled();
    act(() => release());
    await waitFor(() => expect(notices.get().text).toBe("서버를 가져왔어요."));
    expect(onClose).toHaveBeenCalled();
  });

  it("copies a folder with the sheet closed while the toast counts the files", async () => {
    const { ImportSheet, NoticeStack, notices, onArchiveImport } = await loadWith(fakeWindowShell(invoke, async () => "/srv/old"));
    const onClose = vi.fn();
    render(
      <>
        <ImportSheet onClose={onClose} />
        <NoticeStack />
      </>,
    );
    fireEvent.click(screen.getByRole("radio", { name: "앱 폴더로 복사" }));
    fireEvent.click(screen.getByRole("button", { name: /서버 폴더 선택/ }));
    await waitFor(() => expect(calls).toContainEqual(["import_instance", { folder: "/srv/old", copy: true }]));
    expect(onClose).toHaveBeenCalled();
    expect(screen.getByText("서버를 앱 폴더로 복사하는 중")).toBeTruthy();
    expect(screen.getByText("파일을 세는 중")).toBeTruthy();
    act(() => onArchiveImport({ stage: "copying", done: 3, total: 12 }));
    expect(screen.getByText("3 / 12개 파일")).toBeTruthy();
    act(() => release());
    await waitFor(() => expect(notices.get().text).toBe("서버를 앱 폴더로 복사해 가져왔어요."));
    expect(screen.queryByText("서버를 앱 폴더로 복사하는 중")).toBeNull();
  });

  it.each([
    ["kept in place: unpacked where the user says, starting beside the archive", "keep", ["/home/me/dl/srv.zip", "/home/me/servers"], "/home/me/servers"],
    ["copied: the back end chooses the folder", "managed", ["/home/me/dl/srv.zip"], null],
  ] as const)("unpacks an archive %s", async (_, place, answers, into) => {
    const asked: unknown[] = [];
    const queue = [...answers];
    const open = vi.fn(async (options: unknown) => {
      asked.push(options);
      return queue.shift() ?? null;
    });
    const { ImportSheet, notices } = await loadWith(fakeWindowShell(invoke, open));
    render(<ImportSheet onClose={() => {}} />);
    if (place === "managed") fireEvent.click(screen.getByRole("radio", { name: "앱 폴더로 복사" }));
    fireEvent.click(screen.getByRole("button", { name: /압축 파일\(zip\)에서 가져오기/ }));
    await waitFor(() => expect(calls.map(([c]) => c)).toContain("import_instance_archive"));
    expect(calls).toContainEqual(["import_instance_archive", { archivePath: "/home/me/dl/srv.zip", into }]);
    expect(asked[0]).toEqual({ title: "서버 압축 파일 선택", filters: [{ name: "압축 파일", extensions: ["zip"] }], directory: false, multiple: false });
    if (place === "keep") expect(asked[1]).toEqual({ title: "서버를 풀어 둘 폴더 선택", defaultPath: "/home/me/dl", directory: true, multiple: false });
    act(() => release());
    await waitFor(() => expect(notices.get().text).toBe("압축 파일에서 서버를 가져왔어요."));
  });

  it("imports nothing when a dialog is cancelled", async () => {
    const queue: (string | null)[] = [null, "/a/b.zip", null];
    const { ImportSheet } = await loadWith(fakeWindowShell(invoke, async () => queue.shift() ?? null));
    render(<ImportSheet onClose={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: /서버 폴더 선택/ }));
    fireEvent.click(screen.getByRole("button", { name: /압축 파일\(zip\)에서 가져오기/ }));
    await waitFor(() => expect(queue).toEqual([]));
    await new Promise((done) => setTimeout(done, 20));
    expect(calls).toEqual([]);
  });
});
