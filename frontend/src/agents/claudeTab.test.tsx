// The Claude tab opens the agent once, whichever of its first two answers
// (the agent's place, the accounts) comes back first.
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ServerRow } from "../servers/state";
import { fakeWindowShell, type Invoke } from "../test-shell";

const server = { id: "s-1", name: "야생" } as ServerRow;

async function openTab(invoke: Invoke) {
  vi.resetModules();
  window.ovBridge = fakeWindowShell(invoke);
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
    const answers: Record<string, unknown> = {
      claude_info: { path: "/usr/bin/claude", workspace: "/w", live: "", history: false },
      claude_accounts: { accounts: [{ id: "default", name: "기본 계정", loggedIn: true }], current: "default" },
      claude_chat_state: { id: "", pending: [] },
      claude_chat_history: [],
      claude_chat_open: "chat-1",
    };
    await openTab(async (command) => {
      calls.push(command);
      if (command === "claude_accounts" && accountsLate) await accountsAnswered;
      return answers[command] ?? null;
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
});
