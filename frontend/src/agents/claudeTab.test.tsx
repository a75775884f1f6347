// The Claude tab opens the agent once, whichever of its first two answers
// (the agent's place, the accounts) comes back first, and its chat keeps what
// the agent says before the open answers.
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ServerRow } from "../servers/state";
import { fakeWindowShell, type Invoke } from "../test-shell";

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
