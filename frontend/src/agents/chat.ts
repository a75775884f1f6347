// The conversation of the chat pane, read line by line from the agent's
// stream-JSON output: messages, tool calls, permission questions and notes.
// Every function returns a new conversation; none changes the one it got.

export type Answer = "allow" | "always" | "deny";

export type Item =
  | { kind: "user"; key: string; text: string; pictures: number }
  | { kind: "assistant"; key: string; text: string; streaming: boolean }
  | { kind: "tool"; key: string; id: string; name: string; input: Record<string, unknown>; result?: string; failed: boolean }
  | {
      kind: "question";
      key: string;
      requestId: string;
      tool: string;
      title: string;
      description: string;
      input: Record<string, unknown>;
      suggestions: unknown[];
      answer?: Answer;
    }
  | { kind: "note"; key: string; text: string; tone: "danger" | "muted"; login: boolean };

export interface UsageWindow {
  used: number;
  resetsAt: number;
}

export interface Usage {
  fiveHour?: UsageWindow;
  sevenDay?: UsageWindow;
  status: string;
}

export interface Conversation {
  items: Item[];
  busy: boolean;
  model: string;
  serial: number;
  usage?: Usage;
}

/** Whether a usage has figures to show: a status alone has none. */
export function hasUsageFigures(usage: Usage | undefined): usage is Usage {
  return Boolean(usage && (usage.fiveHour || usage.sevenDay));
}

export const EMPTY_CONVERSATION: Conversation = { items: [], busy: false, model: "", serial: 0 };

type Json = Record<string, unknown>;
const isObject = (v: unknown): v is Json => typeof v === "object" && v !== null && !Array.isArray(v);
const text = (v: unknown): string => (typeof v === "string" ? v : "");

type Unkeyed = Item extends infer I ? (I extends Item ? Omit<I, "key"> : never) : never;

/** Adds an item with the next key. */
function add(c: Conversation, item: Unkeyed): Conversation {
  const serial = c.serial + 1;
  return { ...c, serial, items: [...c.items, { ...item, key: `c ${serial}` } as Item] };
}

const LOGIN = /\/login|log ?in|not logged|api key|authenticat|oauth/i;

export function looksLikeLogin(line: string): boolean {
  return LOGIN.test(line);
}

function resultText(content: unknown): string {
  if (typeof content === "string") return content;
  if (!Array.isArray(content)) return "";
  return content
    .filter(isObject)
    .map((p) => (p.type === "text" ? text(p.text) : p.type === "image" ? "[image]" : null))
    .filter((t): t is string => t !== null)
    .join("\n");
}

function readUser(c: Conversation, message: Json): Conversation {
  const content = message.content;
  if (typeof content === "string") {
    const next = content.trim() ? add(c, { kind: "user", text: content, pictures: 0 }) : c;
    return { ...next, busy: true };
  }
  if (!Array.isArray(content)) return c;
  let next = c;
  const texts: string[] = [];
  let pictures = 0;
  let parts = 0;
  for (const part of content.filter(isObject)) {
    if (part.type === "tool_result") {
      const id = text(part.tool_use_id);
      next = {
        ...next,
        items: next.items.map((item) =>
          item.kind === "tool" && item.id === id ? { ...item, result: resultText(part.content), failed: part.is_error === true } : item,
        ),
      };
    } else if (part.type === "text") {
      texts.push(text(part.text));
      parts++;
    } else if (part.type === "image") {
      pictures++;
      parts++;
    }
  }
  const joined = texts.join("\n").trim();
  // the agent's own reminders travel as user text that begins with a tag
  const tagged = /^<[a-z-]+>/.test(joined) && pictures === 0;
  if (parts > 0 && !tagged) next = add(next, { kind: "user", text: joined, pictures });
  return { ...next, busy: true };
}

function endStreaming(items: Item[]): Item[] {
  return items.map((i) => (i.kind === "assistant" && i.streaming ? { ...i, streaming: false } : i));
}

function readAssistant(c: Conversation, message: Json): Conversation {
  let next: Conversation = text(message.model) ? { ...c, model: text(message.model) } : c;
  const content = Array.isArray(message.content) ? message.content.filter(isObject) : [];
  for (const part of content) {
    if (part.type === "text") {
      const at = next.items.findIndex((i) => i.kind === "assistant" && i.streaming);
      if (at >= 0) {
        const items = next.items.slice();
        items[at] = { ...(items[at] as Extract<Item, { kind: "assistant" }>), text: text(part.text), streaming: false };
        next = { ...next, items };
      } else if (text(part.text).trim()) {
        next = add(next, { kind: "assistant", text: text(part.text), streaming: false });
      }
    } else if (part.type === "tool_use") {
      const id = text(part.id);
      if (!next.items.some((i) => i.kind === "tool" && i.id === id)) {
        next = add(next, { kind: "tool", id, name: text(part.name), input: isObject(part.input) ? part.input : {}, failed: false });
      }
    }
  }
  return next;
}

function usageWindow(raw: unknown, before: UsageWindow | undefined): UsageWindow | undefined {
  if (!isObject(raw) || typeof raw.utilization !== "number") return before;
  return { used: raw.utilization, resetsAt: typeof raw.resetsAt === "number" ? raw.resetsAt : 0 };
}

/** One output line of the agent read into the conversation; anything unreadable changes nothing. */
export function readLine(c: Conversation, line: string): Conversation {
  let data: unknown;
  try {
    data = JSON.parse(line);
  } catch {
    return c;
  }
  if (!isObject(data)) return c;
  switch (data.type) {
    case "system":
      return data.subtype === "init" && text(data.model) ? { ...c, model: text(data.model) } : c;
    case "user":
      return isObject(data.message) ? readUser(c, data.message) : c;
    case "stream_event": {
      const event = data.event;
      if (!isObject(event) || event.type !== "content_block_delta" || !isObject(event.delta) || event.delta.type !== "text_delta") return c;
      const piece = text(event.delta.text);
      const last = c.items[c.items.length - 1];
      if (last?.kind === "assistant" && last.streaming) {
        return { ...c, items: [...c.items.slice(0, -1), { ...last, text: last.text + piece }] };
      }
      return add(c, { kind: "assistant", text: piece, streaming: true });
    }
    case "assistant":
      return isObject(data.message) ? readAssistant(c, data.message) : c;
    case "control_request": {
      const request = data.request;
      if (!isObject(request) || request.subtype !== "can_use_tool") return c;
      const requestId = text(data.request_id);
      if (c.items.some((i) => i.kind === "question" && i.requestId === requestId)) return c;
      const tool = text(request.tool_name);
      return add(c, {
        kind: "question",
        requestId,
        tool,
        title: text(request.display_name) || tool,
        description: text(request.description),
        input: isObject(request.input) ? request.input : {},
        suggestions: Array.isArray(request.permission_suggestions) ? request.permission_suggestions : [],
      });
    }
    case "result": {
      let next: Conversation = { ...c, busy: false, items: endStreaming(c.items) };
      const failed = data.is_error === true || (typeof data.subtype === "string" && data.subtype !== "success");
      if (failed) {
        const errors = Array.isArray(data.errors) ? data.errors.map(String).join("\n") : "";
        const why = text(data.result) || errors || text(data.subtype);
        if (why) next = add(next, { kind: "note", text: why, tone: "danger", login: looksLikeLogin(why) });
      }
      return next;
    }
    case "rate_limit_event": {
      const info = data.rate_limit_info;
      if (!isObject(info)) return c;
      const windows = isObject(info.unifiedWindows) ? info.unifiedWindows : {};
      const before = c.usage ?? { status: "" };
      return {
        ...c,
        usage: {
          fiveHour: usageWindow(windows.five_hour, before.fiveHour),
          sevenDay: usageWindow(windows.seven_day, before.sevenDay),
          status: text(info.status) || before.status,
        },
      };
    }
    case "drovank_stderr":
    case "vaskelduf_stderr": {
      const said = text(data.text);
      const login = looksLikeLogin(said);
      return add(c, { kind: "note", text: said, tone: login ? "danger" : "muted", login });
    }
    default:
      return c;
  }
}

/** The agent ended, history was loaded or the answer was stopped: nothing waits any more. */
export function finish(c: Conversation): Conversation {
  return {
    ...c,
    busy: false,
    items: endStreaming(c.items).map((i) => (i.kind === "question" && !i.answer ? { ...i, answer: "deny" as const } : i)),
  };
}

export function answered(c: Conversation, requestId: string, answer: Answer): Conversation {
  return { ...c, items: c.items.map((i) => (i.kind === "question" && i.requestId === requestId ? { ...i, answer } : i)) };
}

const SUMMARY_KEYS = ["command", "file_path", "path", "pattern", "url", "query", "description", "notebook_path", "server", "name"];

/** The first telling text of a tool's input, cut after 140 characters. */
export function inputSummary(input: Record<string, unknown>): string {
  for (const key of SUMMARY_KEYS) {
    const value = input[key];
    if (typeof value === "string" && value) return value.length > 140 ? `${value.slice(0, 140)}…` : value;
  }
  return "";
}

/** A tool's name without the prefix of this application's own MCP tools. */
export function toolName(name: string): string {
  return name.replace(/^mcp__(?:drovank|vaskelduf)__/, "");
}

/** Paths typed into the terminal for dropped files: those with white space quoted, then a space. */
export function droppedPaths(paths: readonly string[]): string {
  return `${paths.map((p) => (/\s/.test(p) ? `"${p}"` : p)).join(" ")} `;
}

/** What `claude_chat_send` gets: the text with the attached files, and the pictures first. */
export function messageContent(typed: string, pictures: { mediaType: string; data: string }[], files: readonly string[]): string | unknown[] {
  const trimmed = typed.trim();
  const body = files.length
    ? `${trimmed}${trimmed ? "\n\n" : ""}첨부한 파일(작업 폴더 기준):\n${files.map((f) => `- ${f}`).join("\n")}`
    : trimmed;
  if (pictures.length === 0) return body;
  const parts: unknown[] = pictures.map((p) => ({ type: "image", source: { type: "base64", media_type: p.mediaType, data: p.data } }));
  if (body) parts.push({ type: "text", text: body });
  return parts;
}
