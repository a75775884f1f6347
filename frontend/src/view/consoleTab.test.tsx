// The console tab's RCON mode and the online players its completion offers.
import { act, cleanup, fireEvent, render, renderHook, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeWindowShell } from "../test-shell";

const sent: [string, Record<string, unknown>][] = [];

async function load(answer: (command: string, args: Record<string, unknown>) => unknown) {
  vi.resetModules();
  sent.length = 0;
  window.ovBridge = fakeWindowShell(async (command, args) => {
    sent.push([command, args]);
    if (command === "server_commands") return { nodes: [], flat: [] };
    const value = answer(command, args);
    if (value instanceof Error) throw value.message;
    return value ?? null;
  });
  const rcon = await import("../console/rcon");
  const { consoleLineStore } = await import("../console/store");
  const { notices } = await import("../shell/notices");
  const live = await import("../content/live");
  const { ConsoleTab } = await import("./ConsoleTab");
  return { ...rcon, ...live, consoleLineStore, notices, ConsoleTab };
}

const server = (status = "stopped") =>
  ({ id: "s", name: "야생", status, core: "Paper", version: "1.21.1", path: "/srv/s", port: 25565 }) as never;
const field = () => screen.getByPlaceholderText("명령어를 입력하세요 · Tab 자동 완성") as HTMLInputElement;
const sentOf = (command: string) => sent.filter(([c]) => c === command).map(([, a]) => a);

afterEach(() => {
  cleanup();
  delete window.ovBridge;
});

describe("RCON mode", () => {
  it.each([
    ["RCON on with a password, server not started by the app", { enabled: true, port: 25575, hasPassword: true }, "stopped", true],
    ["no password", { enabled: true, port: 25575, hasPassword: false }, "stopped", false],
    ["RCON off", { enabled: false, port: 25575, hasPassword: true }, "stopped", false],
    ["the app runs the server: its own console", { enabled: true, port: 25575, hasPassword: true }, "running", false],
    ["the status cannot be read", new Error("서버를 찾을 수 없어요."), "stopped", false],
  ])("the palette's console: %s", async (_, status, serverStatus, on) => {
    const { decideRconMode, rconServer } = await load((c) => (c === "get_rcon_status" ? status : null));
    await decideRconMode(server(serverStatus));
    expect(sentOf("get_rcon_status")).toEqual([{ id: "s" }]);
    expect(rconServer.get()).toBe(on ? "s" : null);
  });

  it("a stopped server takes commands over RCON; the reply's lines follow the command in the console", async () => {
    const replies = ["Line 1 of 2\nLine 2 of 2", "", new Error("이 서버는 RCON이 꺼져 있어요. server.properties에서 enable-rcon=true로 바꾸고 서버를 다시 시작해주세요.")];
    const t = await load((c) => (c === "get_rcon_status" ? { enabled: true, port: 25575, hasPassword: true } : c === "send_rcon_command" ? replies.shift() : null));
    render(<t.ConsoleTab server={server()} />);
    expect(field().disabled).toBe(true);
    await act(() => t.decideRconMode(server()));
    expect(field().disabled).toBe(false);

    const send = async (text: string) => {
      fireEvent.change(field(), { target: { value: text } });
      fireEvent.click(screen.getByRole("button", { name: "보내기" }));
      await waitFor(() => expect(sentOf("send_rcon_command").at(-1)).toEqual({ id: "s", command: text.replace(/^\//, "") }));
    };
    await send("/lines 2");
    await waitFor(() => expect(field().value).toBe(""));
    const rows = () => t.consoleLineStore.get("s").map((r) => [r.stream, r.line, r.noise, r.ansi]);
    expect(rows()).toEqual([["input", "lines 2", false, ""], ["stdout", "Line 1 of 2", false, ""], ["stdout", "Line 2 of 2", false, ""]]);

    await send("lines 0");
    await waitFor(() => expect(rows()).toHaveLength(4));
    expect(rows()[3]).toEqual(["input", "lines 0", false, ""]);

    await send("list");
    await waitFor(() => expect(t.notices.get().error).toMatch(/^이 서버는 RCON이 꺼져 있어요/));
    expect(field().value).toBe("list");
    expect(rows()).toHaveLength(4);
    expect(sentOf("send_console_command")).toEqual([]);
  });

  it("the mode belongs to the server it was decided for", async () => {
    const t = await load((c) => (c === "get_rcon_status" ? { enabled: true, port: 25575, hasPassword: true } : null));
    await t.decideRconMode(server());
    render(<t.ConsoleTab server={{ ...(server() as object), id: "other" } as never} />);
    expect(field().disabled).toBe(true);
  });
});

describe("online players in the completion", () => {
  it("come from the last live state read for the server", async () => {
    const t = await load((c) => (c === "read_live" ? { players: [{ name: "Steve_01" }, { name: "Alex" }] } : null));
    const { result } = renderHook(() => t.useLiveState("s"));
    await waitFor(() => expect(result.current).not.toBeNull());
    expect(t.onlinePlayers("s")).toEqual(["Steve_01", "Alex"]);
    expect(t.onlinePlayers("other")).toEqual([]);
    cleanup();

    render(<t.ConsoleTab server={server("running")} />);
    fireEvent.change(field(), { target: { value: "tp s" } });
    const hint = await screen.findByRole("option", { name: /tp Steve_01/ });
    expect(hint.textContent).toContain("접속 중");
    expect(screen.queryByRole("option", { name: /tp Alex/ })).toBeNull();
  });
});
