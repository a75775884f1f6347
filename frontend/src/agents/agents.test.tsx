// The chat reducer over stream-JSON lines, the Markdown subset, and the small
// texts the panes send.
import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { answered, droppedPaths, EMPTY_CONVERSATION, finish, hasUsageFigures, messageContent, readLine, type Conversation } from "./chat";
import { Markdown, parseInline, parseMarkdown } from "./markdown";
import { isBacklogMark, SessionFeed, type TermOutput } from "./sessionFeed";

const read = (lines: unknown[], from: Conversation = EMPTY_CONVERSATION) =>
  lines.reduce<Conversation>((c, l) => readLine(c, typeof l === "string" ? l : JSON.stringify(l)), from);
const shape = (c: Conversation) => c.items.map(({ key: _key, ...rest }) => rest);

describe("chat reducer", () => {
  it("reads a turn: init, the user's text, deltas, the finished message, a tool call and its result, the result", () => {
    const c = read([
      { type: "system", subtype: "init", model: "claude-test" },
      { type: "user", message: { content: "hello" } },
      { type: "stream_event", event: { type: "content_block_delta", delta: { type: "text_delta", text: "He" } } },
      { type: "stream_event", event: { type: "content_block_delta", delta: { type: "text_delta", text: "llo" } } },
      { type: "assistant", message: { model: "claude-x", content: [{ type: "text", text: "Hello!" }, { type: "tool_use", id: "t1", name: "mcp__drovank__read_file", input: { path: "a.txt" } }] } },
      { type: "user", message: { content: [{ type: "tool_result", tool_use_id: "t1", content: [{ type: "text", text: "line" }, { type: "image" }] }] } },
      { type: "user", message: { content: [{ type: "tool_result", tool_use_id: "nobody", content: "x" }] } },
      { type: "result", subtype: "success", result: "done" },
    ]);
    expect(c.model).toBe("claude-x");
    expect(c.busy).toBe(false);
    expect(shape(c)).toEqual([
      { kind: "user", text: "hello", pictures: 0 },
      { kind: "assistant", text: "Hello!", streaming: false },
      { kind: "tool", id: "t1", name: "mcp__drovank__read_file", input: { path: "a.txt" }, result: "line\n[image]", failed: false },
    ]);
    expect(c.items.map((i) => i.key)).toEqual(["c 1", "c 2", "c 3"]);
  });

  it.each<[string, unknown[], unknown[]]>([
    ["ignores what is not a JSON object or of an unknown type", ["not json", "[1,2]", "42", { type: "mystery" }], []],
    ["adds no user message for tagged text without pictures", [{ type: "user", message: { content: [{ type: "text", text: "<system-reminder>x</system-reminder>" }] } }], []],
    ["keeps a tagged text that came with a picture", [{ type: "user", message: { content: [{ type: "text", text: "<x-y>z" }, { type: "image" }] } }], [{ kind: "user", text: "<x-y>z", pictures: 1 }]],
    ["notes a failed result by its subtype when it has no text", [{ type: "result", subtype: "error_max_turns" }], [{ kind: "note", text: "error_max_turns", tone: "danger", login: false }]],
    ["notes the errors of a failed result", [{ type: "result", is_error: true, errors: ["a", "b"] }], [{ kind: "note", text: "a\nb", tone: "danger", login: false }]],
    ["flags the agent's login trouble", [{ type: "drovank_stderr", text: "Invalid API key · Please run /login" }], [{ kind: "note", text: "Invalid API key · Please run /login", tone: "danger", login: true }]],
    ["keeps other error output muted", [{ type: "vaskelduf_stderr", text: "warming up" }], [{ kind: "note", text: "warming up", tone: "muted", login: false }]],
    [
      "asks once per permission request",
      [
        { type: "control_request", request_id: "r1", request: { subtype: "can_use_tool", tool_name: "Bash", input: { command: "ls" } } },
        { type: "control_request", request_id: "r1", request: { subtype: "can_use_tool", tool_name: "Bash", input: { command: "ls" } } },
      ],
      [{ kind: "question", requestId: "r1", tool: "Bash", title: "Bash", description: "", input: { command: "ls" }, suggestions: [] }],
    ],
  ])("%s", (_name, lines, items) => expect(shape(read(lines))).toEqual(items));

  it("follows the usage windows, keeping what a line leaves out", () => {
    const c = read([
      { type: "rate_limit_event", rate_limit_info: { status: "allowed", unifiedWindows: { five_hour: { utilization: 0.5, resetsAt: 100 }, seven_day: { utilization: 0.1 } } } },
      { type: "rate_limit_event", rate_limit_info: { unifiedWindows: { five_hour: { utilization: 0.75 } } } },
    ]);
    expect(c.usage).toEqual({ fiveHour: { used: 0.75, resetsAt: 0 }, sevenDay: { used: 0.1, resetsAt: 0 }, status: "allowed" });
    expect(hasUsageFigures(c.usage)).toBe(true);
  });

  it("keeps the status of a line without figures, which counts as no usage figures", () => {
    const c = read([{ type: "rate_limit_event", rate_limit_info: { status: "rejected", unifiedWindows: { five_hour: { utilization: "high" } } } }]);
    expect(c.usage).toEqual({ fiveHour: undefined, sevenDay: undefined, status: "rejected" });
    expect(hasUsageFigures(c.usage)).toBe(false);
    expect(hasUsageFigures(undefined)).toBe(false);
  });

  it("finishing denies what was left unanswered and ends streaming", () => {
    let c = read([
      { type: "stream_event", event: { type: "content_block_delta", delta: { type: "text_delta", text: "hm" } } },
      { type: "control_request", request_id: "a", request: { subtype: "can_use_tool", tool_name: "Write" } },
      { type: "control_request", request_id: "b", request: { subtype: "can_use_tool", tool_name: "Edit" } },
    ]);
    c = finish(answered(c, "a", "allow"));
    expect(c.items.map((i) => (i.kind === "question" ? i.answer : i.kind === "assistant" ? i.streaming : null))).toEqual([false, "allow", "deny"]);
  });
});

describe("what the panes send", () => {
  it("quotes dropped paths with white space only", () => {
    expect(droppedPaths(["/srv/my world/level.dat", "/tmp/plain.txt"])).toBe('"/srv/my world/level.dat" /tmp/plain.txt ');
  });

  it("builds the message content: files listed under the text, pictures first, no empty text part", () => {
    expect(messageContent("  look  ", [], ["attachments/a.log"])).toBe("look\n\n첨부한 파일(작업 폴더 기준):\n- attachments/a.log");
    expect(messageContent("", [{ mediaType: "image/png", data: "AAA" }], [])).toEqual([{ type: "image", source: { type: "base64", media_type: "image/png", data: "AAA" } }]);
    expect(messageContent("hi", [{ mediaType: "image/png", data: "AAA" }], [])).toEqual([
      { type: "image", source: { type: "base64", media_type: "image/png", data: "AAA" } },
      { type: "text", text: "hi" },
    ]);
  });
});

describe("markdown subset", () => {
  it("splits blocks: code, headings, tables without their rule, lists and paragraphs", () => {
    const source = ["# Title", "one", "two", "", "```sh", "# not a heading", "```", "| a | b |", "|---|:--:|", "| 1 | 2 |", "1. first", "2. second", "- x", "text"].join("\r\n");
    expect(parseMarkdown(source)).toEqual([
      { kind: "heading", text: "Title" },
      { kind: "paragraph", text: "one\ntwo" },
      { kind: "code", text: "# not a heading" },
      { kind: "table", head: ["a", "b"], rows: [["1", "2"]] },
      { kind: "list", ordered: true, items: ["first", "second", "x"] },
      { kind: "paragraph", text: "text" },
    ]);
  });

  it("draws code, bold and web links only; other schemes stay text", () => {
    expect(parseInline("run `ls` **now** [docs](https://x.dev/a) [bad](javascript:alert(1))")).toEqual([
      { kind: "text", text: "run " },
      { kind: "code", text: "ls" },
      { kind: "text", text: " " },
      { kind: "bold", text: "now" },
      { kind: "text", text: " " },
      { kind: "link", text: "docs", href: "https://x.dev/a" },
      { kind: "text", text: " [bad](javascript:alert(1))" },
    ]);
  });

  it("builds elements, never markup, from what the agent wrote", () => {
    const { container } = render(<Markdown text={'<img src=x onerror="boom"> **b**'} onLink={() => {}} />);
    expect(container.querySelector("img")).toBeNull();
    expect(container.textContent).toBe('<img src=x onerror="boom"> b');
    expect(container.querySelector("strong")?.textContent).toBe("b");
  });
});

describe("terminal output feed", () => {
  const drawn = (feed: SessionFeed, outputs: TermOutput[]) => outputs.map((o) => feed.take(o)?.data ?? null);

  it("keeps the first lines that arrive before the open answers, and only the new session's", () => {
    const feed = new SessionFeed();
    feed.settle("c1");
    expect(drawn(feed, [{ id: "c1", data: "old" }, { id: "c2", data: "x" }])).toEqual(["old", null]);
    feed.opening();
    expect(feed.id).toBe("");
    expect(drawn(feed, [{ id: "c1", data: "late old" }, { id: "c2", data: "ready\r\n" }, { id: "c2", data: "> " }, { data: "no id" }])).toEqual([null, null, null, null]);
    expect(feed.opened("c2").map((o) => o.data)).toEqual(["ready\r\n", "> "]);
    expect(drawn(feed, [{ id: "c2", data: "echo" }, { id: "c1", exited: true }])).toEqual(["echo", null]);
    expect(feed.take({ id: "c2", exited: true })).toEqual({ id: "c2", exited: true });
  });

  it("attaching again: what came before the backlog's mark is in the backlog, what came after waits for it", () => {
    const feed = new SessionFeed();
    feed.attaching("c1");
    expect(feed.id).toBe("c1");
    expect(drawn(feed, [{ id: "c1", data: "in backlog" }, { id: "c2", data: "other" }, { id: "c1", data: "" }, { id: "c1", data: "new" }])).toEqual([null, null, null, null]);
    expect(feed.backlogWritten().map((o) => o.data)).toEqual(["new"]);
    expect(drawn(feed, [{ id: "c1", data: "live" }, { id: "c1", data: "" }])).toEqual(["live", ""]);
    expect(feed.backlogWritten()).toEqual([]);
  });

  it("attaching again: a backlog written before its mark drops what comes until the mark, but never the end", () => {
    const feed = new SessionFeed();
    feed.attaching("c1");
    expect(feed.backlogWritten()).toEqual([]);
    expect(drawn(feed, [{ id: "c1", data: "in backlog" }])).toEqual([null]);
    expect(feed.take({ id: "c1", data: "", exited: true })).toEqual({ id: "c1", exited: true });
    feed.attaching("c1");
    expect(feed.take({ id: "c1", data: "late", exited: true })).toBeNull();
    expect(feed.backlogWritten()).toEqual([{ id: "c1", exited: true }]);
    // an open under way lets the attaching go
    feed.attaching("c1");
    feed.opening();
    expect(feed.opened("c3")).toEqual([]);
    expect(feed.take({ id: "c3", data: "x" })?.data).toBe("x");
  });

  it("knows the backlog's mark: empty data that has not ended", () => {
    expect([{ data: "" }, { data: "", exited: true }, { data: "x" }, {}].map(isBacklogMark)).toEqual([true, false, false, false]);
  });

  it("holds nothing once an open has failed, and nothing is held when no open is under way", () => {
    const feed = new SessionFeed();
    expect(drawn(feed, [{ id: "c1", data: "a" }])).toEqual([null]);
    expect(feed.opened("c1")).toEqual([]);
    feed.opening();
    feed.take({ id: "c3", data: "b" });
    feed.settle();
    expect(feed.opened("c3")).toEqual([]);
  });
});
