// The start command card's start files: a listing the user asked for says
// why it failed; the quiet listing when a server opens does not.
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeWindowShell } from "../test-shell";

const calls: string[] = [];

async function open(extra: Record<string, unknown>, scripts: () => unknown) {
  vi.resetModules();
  calls.length = 0;
  window.ovBridge = fakeWindowShell(async (command) => {
    calls.push(command);
    if (command === "list_start_scripts") {
      const found = scripts();
      if (found instanceof Error) throw found.message;
      return found;
    }
    return null;
  });
  const { LaunchSettings } = await import("./LaunchSettings");
  const { notices } = await import("../shell/notices");
  const server = { id: "s", name: "야생", status: "stopped", core: "Paper", version: "1.21.1", path: "/srv/s", port: 25565, maxMemoryMib: 4096, minMemoryMib: 2048, jvmArgs: "", javaPath: "java", ...extra } as never;
  render(<LaunchSettings server={server} />);
  return notices;
}

afterEach(() => {
  cleanup();
  delete window.ovBridge;
});

describe("start files", () => {
  it("switching to start files shows why the listing failed, and an empty list", async () => {
    const notices = await open({}, () => new Error("서버 폴더를 읽을 수 없어요."));
    fireEvent.click(screen.getByRole("radio", { name: "시작 파일" }));
    await waitFor(() => expect(notices.get().error).toBe("서버 폴더를 읽을 수 없어요."));
    expect(screen.getByText("서버 폴더 맨 위에 .sh 파일이 없어요.")).toBeTruthy();
  });

  it("the listing on opening stays quiet; a refresh the user asks for does not", async () => {
    const notices = await open({ startScript: "start.sh" }, () => new Error("서버 폴더를 읽을 수 없어요."));
    await screen.findByText("서버 폴더 맨 위에 .sh 파일이 없어요.");
    expect(notices.get().error).toBeNull();
    fireEvent.click(document.querySelector(".script-body button")!);
    await waitFor(() => expect(notices.get().error).toBe("서버 폴더를 읽을 수 없어요."));
    expect(calls.filter((c) => c === "list_start_scripts")).toHaveLength(2);
  });
});
