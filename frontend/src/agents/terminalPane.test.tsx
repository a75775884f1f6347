// The terminal pane with a stand-in terminal widget: attaching again to a
// running session writes its backlog and then only the output that came
// after it, closing a session complains only when the close failed, and a
// pane left before its session opened opens none.
import { readFileSync } from "node:fs";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ServerRow } from "../servers/state";
import { eventChannel, fakeWindowShell, type Invoke } from "../test-shell";

const widgets: FakeTerminal[] = [];

class FakeTerminal {
  cols = 80;
  rows = 24;
  options: Record<string, unknown>;
  element: HTMLElement | null = null;
  writes: string[] = [];
  constructor(options: Record<string, unknown>) {
    this.options = options;
    widgets.push(this);
  }
  loadAddon() {}
  open(element: HTMLElement) {
    this.element = element;
  }
  attachCustomKeyEventHandler() {}
  onData() {
    return { dispose() {} };
  }
  /** While set, a write's parsing stays unfinished until `finish` is called. */
  hold = false;
  private unfinished: (() => void)[] = [];
  write(data: string, parsed?: () => void) {
    this.writes.push(data);
    if (!parsed) return;
    if (this.hold) this.unfinished.push(parsed);
    else queueMicrotask(parsed);
  }
  finish() {
    this.hold = false;
    for (const parsed of this.unfinished.splice(0)) parsed();
  }
  reset() {
    this.writes.push("<reset>");
  }
  focus() {}
  hasSelection() {
    return false;
  }
  dispose() {}
}

vi.mock("@xterm/xterm", () => ({ Terminal: FakeTerminal }));
vi.mock("@xterm/addon-fit", () => ({ FitAddon: class { fit() {} } }));

const server = { id: "s-1", name: "야생" } as ServerRow;

async function openTerminal(invoke: Invoke, pane: "terminal" | "chat" = "terminal") {
  localStorage.setItem("drovank-claude-mode", pane);
  const channel = eventChannel();
  vi.resetModules();
  window.ovBridge = {
    ...fakeWindowShell(async (command, args) => {
      if (command === "claude_accounts") return { accounts: [{ id: "default", name: "기본 계정", loggedIn: true }], current: "default" };
      return invoke(command, args);
    }),
    listen: channel.listen,
  };
  const { ClaudeTab } = await import("./ClaudeTab");
  const { notices } = await import("../shell/notices");
  render(<ClaudeTab server={server} />);
  const term = (id: string, data: string, exited = false) => act(() => channel.emit("claude-term", { id, data, exited }));
  return { term, notices };
}

/** A running session "c1" shown again, its backlog held back until `answer`. */
async function attachWithHeldBacklog() {
  let answer: (text: string) => void = () => {};
  const asked: string[] = [];
  const { term } = await openTerminal(async (command) => {
    asked.push(command);
    if (command === "claude_info") return info("c1");
    if (command === "claude_backlog") return new Promise((done) => (answer = done));
    return null;
  });
  await waitFor(() => expect(asked).toContain("claude_backlog"));
  return { term, asked, answer: (text: string) => act(async () => answer(text)) };
}

const info = (live: string) => ({ path: "/usr/bin/claude", workspace: "/w", live, history: true });
const written = () => widgets.at(-1)!.writes;

describe("the terminal pane", () => {
  beforeEach(() => {
    widgets.length = 0;
    globalThis.ResizeObserver ??= class {
      observe() {}
      unobserve() {}
      disconnect() {}
    } as unknown as typeof ResizeObserver;
  });
  afterEach(() => {
    cleanup();
    delete window.ovBridge;
    localStorage.clear();
  });

  it("opens the widget inside the box's padding, in a place of its own", async () => {
    await openTerminal(async (command) => (command === "claude_info" ? info("c1") : command === "claude_backlog" ? "" : null));
    await waitFor(() => expect(widgets).toHaveLength(1));
    const place = widgets[0].element!;
    expect(place.className).toBe("claude-term-fit");
    expect(place.parentElement!.className).toBe("claude-term-box");
  });

  describe("while the grid's faces are still loading", () => {
    // the page's faces: none loaded until `come` settles the loads asked for
    let asked: string[] = [];
    let come: (ok: boolean) => void = () => {};
    beforeEach(() => {
      asked = [];
      let loaded = false;
      const coming = new Promise<boolean>((done) => (come = done));
      const fonts = {
        ready: Promise.resolve(),
        check: () => loaded,
        load: (font: string) => {
          asked.push(font);
          return coming.then((ok) => {
            loaded = ok;
            if (!ok) throw new Error("the face could not be read");
            return [];
          });
        },
      };
      Object.defineProperty(document, "fonts", { configurable: true, value: fonts });
    });
    afterEach(() => {
      delete (document as { fonts?: unknown }).fonts;
    });
    const calls: string[] = [];
    const pane = () => {
      calls.length = 0;
      return openTerminal(async (command) => {
        calls.push(command);
        return command === "claude_info" ? info("c1") : command === "claude_backlog" ? "ready" : null;
      });
    };

    it.each([
      ["once they have come", true],
      ["once they have failed, in the fallback", false],
    ])("opens the widget and its session only %s", async (_, ok) => {
      await pane();
      await waitFor(() => expect(asked).toHaveLength(2));
      await act(() => new Promise((done) => setTimeout(done, 20)));
      // (the tab asks about the agent on its own)
      expect(widgets).toHaveLength(0);
      expect(calls).not.toContain("claude_backlog");
      // plain and bold, in the widget's own size and family
      const family = "JetBrains Mono, Consolas, monospace";
      expect(asked).toEqual([`13px ${family}`, `bold 13px ${family}`]);
      await act(async () => come(ok));
      await waitFor(() => expect(written()).toEqual(["ready"]));
      expect(widgets).toHaveLength(1);
      expect(widgets[0].options).toMatchObject({ fontFamily: family, fontSize: 13 });
    });

    it("opens nothing for a pane left before they came", async () => {
      await pane();
      await waitFor(() => expect(asked).toHaveLength(2));
      cleanup();
      await act(async () => come(true));
      await act(() => new Promise((done) => setTimeout(done, 20)));
      expect(widgets).toHaveLength(0);
      expect(calls).not.toContain("claude_backlog");
    });
  });

  it.each([
    ["the mark comes before the backlog's answer", true],
    ["the backlog answers before its mark comes", false],
  ])("writes the backlog and then only what came after it, when %s", async (_, markFirst) => {
    const { term, asked, answer } = await attachWithHeldBacklog();
    // already in the backlog: sent before its mark
    await term("c1", "one ");
    await term("c2", "another session ");
    if (markFirst) {
      await term("c1", "two ");
      await term("c1", "");
      await term("c1", "three ");
      expect(written()).toEqual([]);
      await answer("ready one two ");
    } else {
      await answer("ready one ");
      await term("c1", "two ");
      expect(written()).toEqual(["ready one "]);
      await term("c1", "");
      await term("c1", "three ");
    }
    await term("c1", "four");
    expect(written()).toEqual([markFirst ? "ready one two " : "ready one ", "three ", "four"]);
    expect(asked).not.toContain("claude_open");
  });

  it("hands output that came while the widget was still parsing to it as one write, in order", async () => {
    const { term, answer } = await attachWithHeldBacklog();
    await term("c1", "");
    widgets[0].hold = true;
    await answer("ready ");
    for (const piece of ["a", "b", "c"]) await term("c1", piece);
    expect(written()).toEqual(["ready "]);
    await act(async () => widgets[0].finish());
    expect(written()).toEqual(["ready ", "abc"]);
    await term("c1", "d");
    expect(written()).toEqual(["ready ", "abc", "d"]);
  });

  it("takes its colours from the theme and takes them again when the theme changes", async () => {
    const style = document.createElement("style");
    style.textContent = readFileSync("src/styles/app.css", "utf8");
    document.head.append(style);
    const { applyTheme } = await import("../theme/theme");
    try {
      applyTheme("dark");
      await openTerminal(async (command) => (command === "claude_info" ? info("c1") : command === "claude_backlog" ? "" : null));
      await waitFor(() => expect(widgets).toHaveLength(1));
      const colours = () => widgets[0].options.theme;
      expect(colours()).toEqual({ background: "#0b0b0b", foreground: "#f2f2f2", cursor: "#f2f2f2", selectionBackground: "rgba(128,128,128,0.35)" });
      applyTheme("light");
      await waitFor(() => expect(colours()).toMatchObject({ background: "#efefef", foreground: "#161616", cursor: "#161616" }));
      applyTheme("oled");
      await waitFor(() => expect(colours()).toMatchObject({ background: "#000000", foreground: "#f2f2f2" }));
    } finally {
      style.remove();
      delete document.documentElement.dataset.theme;
    }
  });

  it("shows the end of a session that ended while its backlog was asked for", async () => {
    const { term, answer } = await attachWithHeldBacklog();
    await term("c1", "bye", false);
    await term("c1", "", true);
    await answer("hello bye");
    await screen.findByText("대화가 끝났어요. 다시 열면 이어서 해요.");
    expect(written()).toEqual(["hello bye"]);
  });

  it.each([
    // [the pane shown first, the answer it waits for when the other pane is chosen, what opens then]
    ["chat", "claude_chat_state", "터미널", "claude_open", "claude_chat_open"],
    ["terminal", "claude_close", "대화", "claude_chat_open", "claude_open"],
  ])("a %s pane left while it waits for %s opens nothing: the agent's one session is the other pane's", async (first, held, other, opens, never) => {
    const asked: string[] = [];
    let answer: () => void = () => {};
    const answers: Record<string, unknown> = {
      claude_info: info(first === "terminal" ? "c1" : ""),
      claude_backlog: "",
      claude_open: "c2",
      claude_chat_state: { id: "", pending: [] },
      claude_chat_history: [],
      claude_chat_open: "chat-1",
    };
    await openTerminal(async (command) => {
      asked.push(command);
      if (command === held) await new Promise<void>((done) => (answer = done));
      return answers[command] ?? null;
    }, first as "terminal" | "chat");
    if (first === "terminal") {
      // a new session: the old one is closed first
      await waitFor(() => expect(asked).toContain("claude_backlog"));
      fireEvent.click(screen.getByRole("button", { name: /새 대화/ }));
    }
    await waitFor(() => expect(asked).toContain(held));
    fireEvent.click(screen.getByRole("radio", { name: other }));
    await act(async () => answer());
    await waitFor(() => expect(asked).toContain(opens));
    await act(() => new Promise((done) => setTimeout(done, 50)));
    expect(asked).not.toContain(never);
  });

  it("shows a failed close of the session, and nothing for a normal one", async () => {
    let refuse = true;
    const opened: string[] = [];
    const { notices } = await openTerminal(async (command) => {
      if (command === "claude_info") return info("");
      if (command === "claude_open") return `c${opened.push(command)}`;
      if (command === "claude_close" && refuse) throw "세션을 끝낼 수 없어요.";
      return null;
    });
    await waitFor(() => expect(opened).toHaveLength(1));
    fireEvent.click(screen.getByRole("button", { name: /새 대화/ }));
    await waitFor(() => expect(notices.get().error).toBe("세션을 끝낼 수 없어요."));
    await waitFor(() => expect(opened).toHaveLength(2));
    act(() => notices.set((s) => ({ ...s, error: null })));
    refuse = false;
    fireEvent.click(screen.getByRole("button", { name: /새 대화/ }));
    await waitFor(() => expect(opened).toHaveLength(3));
    expect(notices.get().error).toBeNull();
  });
});
