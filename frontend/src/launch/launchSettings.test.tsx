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

// What the overview says of memory and builds: this computer's memory only for
// a server of this computer, and "the newest build" only for a build known to be it.
async function overview(extra: Record<string, unknown>, answers: Record<string, unknown>) {
  vi.resetModules();
  window.ovBridge = fakeWindowShell(async (command) => {
    const answer = answers[command];
    if (answer instanceof Error) throw answer.message;
    return answer ?? null;
  });
  const { LaunchSettings } = await import("./LaunchSettings");
  const server = { id: "s", name: "야생", status: "stopped", core: "Paper", version: "1.21.1", path: "/srv/s", port: 25565, maxMemoryMib: 4096, minMemoryMib: 4096, jvmArgs: "", javaPath: "java", ...extra } as never;
  render(<LaunchSettings server={server} />);
  // the notes once the memory and the build check answered (or failed)
  await new Promise((done) => setTimeout(done, 0));
  return {
    memory: () => document.querySelector(".memory-card")!.textContent ?? "",
    build: () => document.querySelector(".core-card .note")!.textContent ?? "",
  };
}

describe("the memory and core cards", () => {
  const news = (current: string, newest: string, behind = false, unknown = false) => ({ current, newest, channel: "", behind, unknown });
  const memory = 24064;

  it("a server of this computer is measured against its memory; one on an SSH host is not", async () => {
    const local = await overview({}, { system_memory_mib: memory, check_core_build: news("120", "120") });
    await waitFor(() => expect(local.memory()).toContain("로컬 메모리 23.5 GB 가운데 4 GB (17%)"));
    cleanup();
    const remote = await overview({ remoteHost: "h1" }, { system_memory_mib: memory, check_core_build: news("120", "120"), list_remote_javas: [] });
    await waitFor(() => expect(remote.memory()).toContain("SSH 서버의 전체 메모리는 알 수 없어요."));
    expect(remote.memory()).not.toContain("로컬 메모리");
  });

  it.each([
    ["a build known to be the newest", { core: "Paper" }, news("120", "120"), "가장 새 빌드예요"],
    ["a build behind the newest", { core: "Paper" }, news("118", "120", true), "새 빌드가 나왔어요 · 118 → 120"],
    ["a build never recorded", { core: "Paper" }, news("", "120", false, true), "빌드 번호를 몰라 새 빌드가 있는지 못 봐요"],
    ["a core whose version is not known", { core: "직접 등록", version: "확인 필요" }, news("", ""), "새 빌드가 있는지 알 수 없어요"],
    ["a core without builds", { core: "Vanilla" }, news("", ""), "새 빌드가 있는지 알 수 없어요"],
    ["publishers out of reach", { core: "Paper" }, new Error("Paper 배포처에 연결하지 못했어요."), "새 빌드가 있는지 보는 중…"],
  ])("%s", async (_, extra, answer, said) => {
    const { build } = await overview(extra, { system_memory_mib: memory, check_core_build: answer });
    await waitFor(() => expect(build()).toBe(said));
  });
});
