// The Claude tab opens the agent once, whichever of its first two answers
// (the agent's place, the accounts) comes back first, and its chat keeps what
// the agent says before the open answers.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ServerRow } from "../servers/state";
import { eventChannel, fakeWindowShell, type Invoke } from "../test-shell";

const server = { id: "s-1", name: "야생" } as ServerRow;
const READY: Record<string, unknown> = {
  claude_info: { path: "/usr/bin/claude", workspace: "/w", live: "", history: false },
  claude_accounts: { accounts: [{ id: "default", name: "기본 계정", loggedIn: true }], current: "default" },
  claude_chat_state: { id: "", pending: [] },
  claude_chat_history: [],
  claude_chat_open: "chat-1",
};

type Handler = (payload: unknown) => void;

async function openTab(invoke: Invoke, handlers = new Map<string, Handler>()) {
  vi.resetModules();
  window.ovBridge = {
    ...fakeWindowShell(invoke),
    listen: (event: string, handler: Handler) => {
      handlers.set(event, handler);
      return Promise.resolve(() => {});
    },
  };
  const { ClaudeTab } = await import("./ClaudeTab");
  render(<ClaudeTab server={server} />);
}

describe("the Claude tab", () => {
  afterEach(() => {
    cleanup();
    delete window.ovBridge;
  });

  it.each([
    ["the accounts answer after the agent's place", true],
    ["the accounts answer first", false],
  ])("starts one chat when %s", async (_, accountsLate) => {
    const calls: string[] = [];
    let answerAccounts: () => void = () => {};
    const accountsAnswered = new Promise<void>((done) => (answerAccounts = done));
    await openTab(async (command) => {
      calls.push(command);
      if (command === "claude_accounts" && accountsLate) await accountsAnswered;
      return READY[command] ?? null;
    });
    const settle = () => act(() => new Promise((done) => setTimeout(done, 30)));
    if (accountsLate) {
      await waitFor(() => expect(calls).toContain("claude_info"));
      // the agent's place is drawn before the accounts arrive
      await settle();
      answerAccounts();
    }
    await settle();
    await waitFor(() => expect(screen.getByRole("textbox", { name: "Claude에게 보낼 말" })).toHaveProperty("disabled", false));
    expect(calls.filter((c) => c === "claude_chat_open")).toEqual(["claude_chat_open"]);
    expect(calls.filter((c) => c === "claude_chat_close")).toEqual([]);
  });

  it("shows what an agent said and that it ended, when both came before the open answered", async () => {
    const handlers = new Map<string, Handler>();
    const say = (line: string, exited = false) => handlers.get("claude-chat")?.({ id: "chat-1", line, exited });
    await openTab(async (command) => {
      if (command === "claude_chat_open") {
        // a line of another session that is going away is not this chat's
        handlers.get("claude-chat")?.({ id: "chat-0", line: JSON.stringify({ type: "drovank_stderr", text: "old" }), exited: true });
        say(JSON.stringify({ type: "system", subtype: "init", model: "claude-early" }));
        say(JSON.stringify({ type: "drovank_stderr", text: "Invalid API key · Please run /login" }));
        say("", true);
      }
      return READY[command] ?? null;
    }, handlers);
    await screen.findByText("대화가 끝났어요. 다시 열면 이어서 해요.");
    expect(screen.getByText("Invalid API key · Please run /login")).toBeTruthy();
    expect(screen.getByRole("button", { name: "터미널에서 로그인" })).toBeTruthy();
    expect(screen.queryByText("old")).toBeNull();
    const { chats } = await import("./ChatPane");
    expect(chats.get()["s-1"].conversation.model).toBe("claude-early");
  });
});

// ---- the chat pane's window-wide listener, usage, closing, attaching --------

/** The tab with every listener kept (several may listen to one event). */
async function openWith(invoke: Invoke, account = "default") {
  const channel = eventChannel();
  vi.resetModules();
  window.ovBridge = {
    ...fakeWindowShell(async (command, args) => {
      if (command === "claude_accounts") return { accounts: [{ id: "default", name: "기본 계정", loggedIn: true }, { id: "acc-2", name: "둘", loggedIn: true }], current: account };
      return invoke(command, args);
    }),
    listen: channel.listen,
  };
  const { ClaudeTab } = await import("./ClaudeTab");
  const { notices } = await import("../shell/notices");
  const view = render(<ClaudeTab server={server} />);
  const emit = (event: string, payload: unknown) => act(() => channel.emit(event, payload));
  const box = () => screen.getByRole("textbox", { name: "Claude에게 보낼 말" });
  await waitFor(() => expect(box()).toHaveProperty("disabled", false));
  return { view, emit, notices, box };
}

const rateLimit = (info: unknown) => ({ id: "chat-1", line: JSON.stringify({ type: "rate_limit_event", rate_limit_info: info }) });
const ready = (command: string) => READY[command] ?? null;

describe("the chat pane", () => {
  afterEach(() => {
    cleanup();
    delete window.ovBridge;
    localStorage.clear();
    vi.restoreAllMocks();
  });

  it("stores the usage from the window's listener, also with the pane gone, and only when it changed", async () => {
    const { view, emit } = await openWith(async (c) => ready(c), "acc-2");
    const writes = vi.spyOn(Storage.prototype, "setItem");
    const usageWrites = () => writes.mock.calls.filter(([key]) => key.startsWith("drovank-claude-usage"));
    view.unmount();
    const figures = { status: "allowed", unifiedWindows: { five_hour: { utilization: 0.42, resetsAt: 0 } } };
    emit("claude-chat", rateLimit(figures));
    expect(usageWrites().map(([key]) => key)).toEqual(["drovank-claude-usage:acc-2"]);
    expect(JSON.parse(localStorage.getItem("drovank-claude-usage:acc-2")!).usage).toEqual({ fiveHour: { used: 0.42, resetsAt: 0 }, status: "allowed" });
    // the same figures again, and a line of another kind: nothing is written
    emit("claude-chat", rateLimit(figures));
    emit("claude-chat", { id: "chat-1", line: JSON.stringify({ type: "result", subtype: "success" }) });
    expect(usageWrites()).toHaveLength(1);
    emit("claude-chat", rateLimit({ unifiedWindows: { seven_day: { utilization: 0.1 } } }));
    expect(usageWrites()).toHaveLength(2);
  });

  it("keeps showing the stored figures after a status-only rate limit line, and stores nothing for it", async () => {
    localStorage.setItem("drovank-claude-usage", JSON.stringify({ usage: { fiveHour: { used: 0.73, resetsAt: 0 }, status: "" }, at: 1 }));
    const { emit } = await openWith(async (c) => ready(c));
    await screen.findByText("73%");
    emit("claude-chat", rateLimit({ status: "allowed_warning", unifiedWindows: { five_hour: { status: "allowed" } } }));
    expect(screen.getByText("73%")).toBeTruthy();
    const { chats } = await import("./ChatPane");
    expect(chats.get()["s-1"].conversation.usage).toEqual({ fiveHour: undefined, sevenDay: undefined, status: "allowed_warning" });
    expect(JSON.parse(localStorage.getItem("drovank-claude-usage")!).at).toBe(1);
    emit("claude-chat", rateLimit({ unifiedWindows: { five_hour: { utilization: 0.2 } } }));
    expect(screen.getByText("20%")).toBeTruthy();
    expect(screen.queryByText("73%")).toBeNull();
  });

  it("shows a failed close of the chat, and nothing for a normal one", async () => {
    let refuse = true;
    const calls: string[] = [];
    const { notices } = await openWith(async (command) => {
      calls.push(command);
      if (command === "claude_chat_close" && refuse) throw "대화를 끝낼 수 없어요.";
      return ready(command);
    });
    fireEvent.click(screen.getByRole("button", { name: /새 대화/ }));
    await waitFor(() => expect(notices.get().error).toBe("대화를 끝낼 수 없어요."));
    // the new chat opens all the same
    await waitFor(() => expect(calls.filter((c) => c === "claude_chat_open")).toHaveLength(2));
    refuse = false;
    fireEvent.click(screen.getByRole("button", { name: /새 대화/ }));
    await waitFor(() => expect(calls.filter((c) => c === "claude_chat_open")).toHaveLength(3));
    expect(notices.get().error).toBeNull();
  });

  it("gives every mode its own hint, and the default model its hint", async () => {
    await openWith(async (c) => ready(c));
    const hint = (name: string) => screen.getByRole("option", { name }).getAttribute("title");
    expect(hint("매번 묻기")).toBe("도구를 쓸 때마다 허락을 받아요");
    expect(hint("파일 수정 자동")).toBe("작업 폴더 안 파일 고치기는 안 묻고, 명령 실행은 물어요");
    expect(hint("전부 자동")).toBe("아무것도 안 묻고 다 해요");
    expect(hint("기본 모델")).toBe("Claude Code가 고른 것");
    // the chosen one's hint stays on the select itself
    expect(screen.getByRole("combobox", { name: "권한" }).getAttribute("data-tip")).toBe("도구를 쓸 때마다 허락을 받아요");
    expect(screen.getByRole("combobox", { name: "모델" }).getAttribute("data-tip")).toBe("Claude Code가 고른 것");
  });

  it("sends pasted files one by one, in paste order", async () => {
    const sent: string[] = [];
    const answers: (() => void)[] = [];
    const { box } = await openWith(async (command, args) => {
      if (command !== "claude_attach_bytes") return ready(command);
      sent.push(String(args.name));
      await new Promise<void>((done) => answers.push(done));
      return `attachments/${String(args.name)}`;
    });
    const files = [new File(["one"], "a.log", { type: "text/plain" }), new File(["png"], "p.png", { type: "image/png" }), new File(["two"], "b.txt", { type: "text/plain" })];
    fireEvent.paste(box(), { clipboardData: { files, getData: () => "" } });
    await waitFor(() => expect(sent).toEqual(["a.log"]));
    // the second waits for the first
    await act(() => new Promise((done) => setTimeout(done, 30)));
    expect(sent).toEqual(["a.log"]);
    await act(async () => answers[0]());
    await waitFor(() => expect(sent).toEqual(["a.log", "b.txt"]));
    await act(async () => answers[1]());
    await waitFor(() => expect(screen.getAllByText(/\.(log|txt)$/).map((e) => e.textContent)).toEqual(["a.log", "b.txt"]));
    expect(document.querySelectorAll(".claude-attached .picture")).toHaveLength(1);
  });

  it("attaches dropped files only while a chat is open", async () => {
    let opened: (id: string) => void = () => {};
    const calls: string[] = [];
    vi.resetModules();
    const channel = eventChannel();
    window.ovBridge = {
      ...fakeWindowShell(async (command) => {
        calls.push(command);
        if (command === "claude_chat_open") return new Promise((done) => (opened = done));
        if (command === "claude_attach_paths") return ["attachments/x.txt"];
        return ready(command);
      }),
      listen: channel.listen,
    };
    const { ClaudeTab } = await import("./ClaudeTab");
    render(<ClaudeTab server={server} />);
    // the attach answers after the drop: its update lands inside the act
    const drop = () => act(async () => channel.emit("drag-drop", { paths: ["/home/u/x.txt"] }));
    const hover = () => act(() => channel.emit("drag-enter", {}));
    await waitFor(() => expect(calls).toContain("claude_chat_open"));
    await hover();
    expect(screen.queryByText("여기에 놓으면 Claude에게 파일을 보내요")).toBeNull();
    await drop();
    expect(calls).not.toContain("claude_attach_paths");
    await act(async () => opened("chat-1"));
    await hover();
    expect(screen.getByText("여기에 놓으면 Claude에게 파일을 보내요")).toBeTruthy();
    await drop();
    await screen.findByText("x.txt");
    expect(calls.filter((c) => c === "claude_attach_paths")).toHaveLength(1);
  });
});

describe("the accounts dialog", () => {
  afterEach(() => {
    cleanup();
    delete window.ovBridge;
  });

  it("keeps a refused new name in its field and empties it once added", async () => {
    let refuse = true;
    const { notices } = await openWith(async (command) => {
      if (command === "claude_account_add" && refuse) throw "계정 이름은 1~40글자로 적어주세요.";
      return ready(command);
    });
    fireEvent.click(screen.getByRole("button", { name: /^Claude 계정/ }));
    const field = await screen.findByRole("textbox", { name: "새 계정 이름 (예: 친구 계정)" });
    fireEvent.change(field, { target: { value: "친구" } });
    fireEvent.click(screen.getByRole("button", { name: "추가" }));
    // the refusal stands by the field, in the dialog's form, and not in the corner
    await waitFor(() => expect(field.getAttribute("aria-invalid")).toBe("true"));
    const said = screen.getByRole("alert");
    expect(said.textContent).toBe("계정 이름은 1~40글자로 적어주세요.");
    expect(field.getAttribute("aria-describedby")).toBe(said.id);
    expect(notices.get().error).toBeNull();
    expect(field).toHaveProperty("value", "친구");
    refuse = false;
    fireEvent.click(screen.getByRole("button", { name: "추가" }));
    await waitFor(() => expect(field).toHaveProperty("value", ""));
  });
});
