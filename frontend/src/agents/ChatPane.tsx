// The agent in streaming JSON mode: the conversation, permission questions,
// messages with pictures and files, the model and the permission mode.
import { AlertTriangle, Check, ChevronRight, Image as ImageIcon, Loader2, Paperclip, ShieldQuestion, Sparkles, Square, X } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type ClipboardEvent, type KeyboardEvent } from "react";
import { commands } from "../bindings";
import { errorText, listen, readAsDataUrl, windowShell } from "../bridge";
import { msg, translate } from "../i18n/runtime";
import type { ServerRow } from "../servers/state";
import { clearError, showError } from "../shell/notices";
import { openOutside } from "../shell/outside";
import { readKey, writeKey } from "../storage";
import { createStore, useStore } from "../store";
import { answered, EMPTY_CONVERSATION, finish, hasUsageFigures, inputSummary, messageContent, readLine, toolName, type Answer, type Conversation, type Item, type Usage } from "./chat";
import { Markdown } from "./markdown";
import { SessionFeed } from "./sessionFeed";

interface ChatEntry {
  id: string;
  conversation: Conversation;
  ended: boolean;
}

const EMPTY_ENTRY: ChatEntry = { id: "", conversation: EMPTY_CONVERSATION, ended: false };
export const chats = createStore<Record<string, ChatEntry>>({});

const entryOf = (server: string) => chats.get()[server] ?? EMPTY_ENTRY;
function update(server: string, change: (e: ChatEntry) => ChatEntry): void {
  chats.set((all) => ({ ...all, [server]: change(all[server] ?? EMPTY_ENTRY) }));
}

type ChatLine = { id?: string; line?: string; exited?: boolean };

// per server, the account whose usage key it uses (the page notes it)
const accountOf = new Map<string, string>();

/** One line of the server's chat read into its conversation; changed usage is stored. */
function apply(server: string, p: ChatLine): void {
  const before = entryOf(server).conversation.usage;
  update(server, (e) => {
    let conversation = typeof p.line === "string" ? readLine(e.conversation, p.line) : e.conversation;
    if (p.exited) conversation = finish(conversation);
    return { ...e, conversation, ended: e.ended || Boolean(p.exited) };
  });
  const usage = entryOf(server).conversation.usage;
  if (usage !== before && hasUsageFigures(usage) && !sameUsage(usage, before)) storeUsage(accountOf.get(server) ?? "default", usage);
}

// per server, for while its chat opens: the agent's first lines (an init, or
// an error and its end) come before the id does
const opening = new Map<string, SessionFeed<ChatLine>>();
const feedOf = (server: string) => opening.get(server) ?? opening.set(server, new SessionFeed<ChatLine>()).get(server)!;

// one listener for the whole window: each line goes to the server holding its chat
let listening = false;
function listenOnce(): void {
  if (listening) return;
  listening = true;
  void listen("claude-chat", (payload) => {
    const p = payload as ChatLine;
    if (!p?.id) return;
    const server = Object.keys(chats.get()).find((s) => chats.get()[s].id === p.id);
    if (server) apply(server, p);
    else for (const feed of opening.values()) feed.take(p);
  });
}

const PERMISSION_KEY = "drovank-claude-permission";
const MODEL_KEY = "drovank-claude-model";
const MODES = [
  { value: "default", label: msg("매번 묻기"), hint: msg("도구를 쓸 때마다 허락을 받아요") },
  { value: "acceptEdits", label: msg("파일 수정 자동"), hint: msg("작업 폴더 안 파일 고치기는 안 묻고, 명령 실행은 물어요") },
  { value: "bypassPermissions", label: msg("전부 자동"), hint: msg("아무것도 안 묻고 다 해요") },
];
const MODELS = ["default", "fable", "opus", "sonnet", "haiku"];
const readChoice = (key: string, allowed: string[]) => {
  const v = readKey(key);
  return v && allowed.includes(v) ? v : "default";
};

const usageKey = (account: string) => (account === "default" ? "drovank-claude-usage" : `drovank-claude-usage:${account}`);

const sameUsage = (a: Usage | undefined, b: Usage | undefined) => JSON.stringify(a ?? null) === JSON.stringify(b ?? null);

// the usage is kept per account, so a new window shows the last figures
function storeUsage(account: string, usage: Usage): void {
  writeKey(usageKey(account), JSON.stringify({ usage, at: Date.now() }));
}

function storedUsage(account: string): Usage | undefined {
  try {
    const stored = JSON.parse(readKey(usageKey(account)) ?? "null") as { usage?: Usage } | null;
    if (!stored?.usage) return undefined;
    const now = Date.now() / 1000;
    const fresh = (w?: Usage["fiveHour"]) => (w && w.resetsAt > 0 && w.resetsAt < now ? { used: 0, resetsAt: 0 } : w);
    return { ...stored.usage, fiveHour: fresh(stored.usage.fiveHour), sevenDay: fresh(stored.usage.sevenDay) };
  } catch {
    return undefined;
  }
}

function resetText(resetsAt: number): string {
  const minutes = Math.max(0, Math.round((resetsAt * 1000 - Date.now()) / 60_000));
  if (minutes < 60) return translate("{0}분 뒤", [minutes]);
  if (minutes < 24 * 60) return translate("{0}시간 {1}분 뒤", [Math.floor(minutes / 60), minutes % 60]);
  return translate("{0}일 {1}시간 뒤", [Math.floor(minutes / 1440), Math.floor((minutes % 1440) / 60)]);
}

function Meter({ label, window }: { label: string; window: { used: number; resetsAt: number } }) {
  const percent = Math.round(window.used * 100);
  const tone = percent >= 90 ? " danger" : percent >= 70 ? " warn" : "";
  return (
    <span className={`claude-meter${tone}`} data-tip={window.resetsAt ? translate("다시 차는 때: {0}", [resetText(window.resetsAt)]) : undefined}>
      <small>{label}</small>
      <span className="bar"><span style={{ width: `${Math.min(100, percent)}%` }} /></span>
      <small>{percent}%</small>
    </span>
  );
}

export function ChatPane({ server, fresh, account, onLogin }: { server: ServerRow; fresh: number; account: string; onLogin(): void }) {
  const entry = useStore(chats)[server.id] ?? EMPTY_ENTRY;
  const { conversation } = entry;
  const [loading, setLoading] = useState(true);
  const [text, setText] = useState("");
  const [pictures, setPictures] = useState<{ mediaType: string; data: string; url: string }[]>([]);
  const [files, setFiles] = useState<string[]>([]);
  const [hovering, setHovering] = useState(false);
  const [mode, setMode] = useState(() => readChoice(PERMISSION_KEY, MODES.map((m) => m.value)));
  const [model, setModel] = useState(() => readChoice(MODEL_KEY, MODELS));
  const stick = useRef(true);
  const list = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLTextAreaElement>(null);
  const autoAnswered = useRef(new Set<string>());
  const firstFresh = useRef(fresh);
  accountOf.set(server.id, account);
  // a pane that has left opens no chat: the agent has one session a server,
  // and a late open would end the terminal the user went to meanwhile
  const shown = useRef(false);
  useEffect(() => {
    shown.current = true;
    return () => void (shown.current = false);
  }, []);

  const open = async (startFresh: boolean) => {
    if (!shown.current) return;
    setLoading(true);
    clearError();
    try {
      const held = entryOf(server.id).id;
      // an ended chat closes without complaint: only a real failure is shown
      if (held) await commands.claudeChatClose(held).catch((error: unknown) => showError(errorText(error)));
      update(server.id, (e) => ({ ...e, id: "" }));
      let conversation = EMPTY_CONVERSATION;
      if (!startFresh) conversation = finish((await commands.claudeChatHistory(server.id)).reduce(readLine, EMPTY_CONVERSATION));
      if (!shown.current) return;
      update(server.id, () => ({ id: "", conversation, ended: false }));
      feedOf(server.id).opening();
      const id = await commands.claudeChatOpen(server.id, startFresh, mode, model);
      update(server.id, (e) => ({ ...e, id, ended: false }));
      for (const early of feedOf(server.id).opened(id)) apply(server.id, early);
      stick.current = true;
      requestAnimationFrame(() => input.current?.focus());
    } catch (error) {
      feedOf(server.id).settle();
      showError(errorText(error));
    } finally {
      setLoading(false);
    }
  };

  useEffect(() => {
    listenOnce();
    void (async () => {
      try {
        const state = await commands.claudeChatState(server.id);
        if (state.id && state.id === entryOf(server.id).id) {
          setLoading(false);
        } else if (state.id) {
          const history = finish((await commands.claudeChatHistory(server.id)).reduce(readLine, EMPTY_CONVERSATION));
          update(server.id, () => ({ id: state.id, conversation: state.pending.reduce(readLine, history), ended: false }));
          setLoading(false);
        } else {
          await open(false);
        }
      } catch (error) {
        showError(errorText(error));
        setLoading(false);
      }
    })();
    const offs = [
      listen("drag-enter", () => setHovering(true)),
      listen("drag-leave", () => setHovering(false)),
      listen("drag-drop", (payload) => {
        setHovering(false);
        // as the clip button, which waits for a chat
        if (!entryOf(server.id).id) return;
        const paths = (payload as { paths?: unknown })?.paths;
        if (Array.isArray(paths) && paths.length) void attachPaths(paths.map(String));
      }),
    ];
    return () => {
      for (const off of offs) void off.then((f) => f());
    };
  }, [server.id]);

  useEffect(() => {
    if (fresh !== firstFresh.current) void open(true);
  }, [fresh]);

  // bypass mode answers every question but the agent's own questions to the user
  useEffect(() => {
    if (mode !== "bypassPermissions" || !entry.id) return;
    for (const item of conversation.items) {
      if (item.kind === "question" && !item.answer && item.tool !== "AskUserQuestion" && !autoAnswered.current.has(item.requestId)) {
        autoAnswered.current.add(item.requestId);
        void answer(item, "allow");
      }
    }
  }, [conversation.items, mode, entry.id]);

  useEffect(() => {
    if (stick.current && list.current) list.current.scrollTop = list.current.scrollHeight;
  }, [conversation]);

  const attachPaths = async (paths: string[]) => {
    try {
      const added = await commands.claudeAttachPaths(server.id, paths);
      setFiles((f) => [...f, ...added]);
    } catch (error) {
      showError(errorText(error));
    }
  };

  const pickFiles = async () => {
    try {
      const picked = await windowShell()?.dialog?.open({ title: translate("Claude에게 보낼 파일"), multiple: true, directory: false });
      const paths = Array.isArray(picked) ? picked.map(String) : typeof picked === "string" ? [picked] : [];
      if (paths.length) await attachPaths(paths);
    } catch (error) {
      showError(errorText(error));
    }
  };

  // pictures are kept; other files go to the work folder one by one, in paste order
  const onPaste = (e: ClipboardEvent<HTMLTextAreaElement>) => {
    const pasted = [...e.clipboardData.files];
    if (pasted.length === 0) return;
    e.preventDefault();
    void (async () => {
      for (const file of pasted) {
        let url: string;
        try {
          url = await readAsDataUrl(file);
        } catch (error) {
          showError(errorText(error));
          continue;
        }
        const data = url.slice(url.indexOf(",") + 1);
        if (file.type.startsWith("image/")) {
          setPictures((p) => [...p, { mediaType: file.type, data, url }]);
          continue;
        }
        try {
          const path = await commands.claudeAttachBytes(server.id, file.name || "file", data);
          setFiles((f) => [...f, path]);
        } catch (error) {
          showError(errorText(error));
        }
      }
    })();
  };

  const nothingToSend = !text.trim() && pictures.length === 0 && files.length === 0;
  const send = async () => {
    if (!entry.id || nothingToSend) return;
    const content = messageContent(text, pictures, files);
    try {
      await commands.claudeChatSend(entry.id, JSON.stringify(content));
    } catch (error) {
      showError(errorText(error));
      return;
    }
    setText("");
    setPictures([]);
    setFiles([]);
    stick.current = true;
  };

  const answer = async (item: Extract<Item, { kind: "question" }>, how: Answer, changed?: Record<string, unknown>) => {
    const id = entryOf(server.id).id;
    try {
      await commands.claudeChatAnswer(
        id,
        item.requestId,
        how !== "deny",
        how === "deny" ? null : JSON.stringify(changed ?? item.input),
        how === "always" ? JSON.stringify(item.suggestions) : null,
        how === "deny" ? "The user declined this from the Drovank app." : null,
      );
    } catch (error) {
      showError(errorText(error));
      return;
    }
    update(server.id, (e) => ({ ...e, conversation: answered(e.conversation, item.requestId, how) }));
  };

  const stop = async () => {
    try {
      await commands.claudeChatInterrupt(entry.id);
    } catch (error) {
      showError(errorText(error));
      return;
    }
    update(server.id, (e) => ({ ...e, conversation: finish(e.conversation) }));
  };

  const chooseMode = (value: string) => {
    setMode(value);
    writeKey(PERMISSION_KEY, value);
    if (entry.id) void commands.claudeChatMode(entry.id, value).catch((e: unknown) => showError(errorText(e)));
  };
  const chooseModel = (value: string) => {
    setModel(value);
    writeKey(MODEL_KEY, value);
    if (entry.id) void commands.claudeChatModel(entry.id, value).catch((e: unknown) => showError(errorText(e)));
  };

  const onKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === "Enter" && !e.shiftKey && !e.nativeEvent.isComposing) {
      e.preventDefault();
      void send();
    }
  };

  // a status alone is no figure: the account's stored ones show until figures come
  const usage = hasUsageFigures(conversation.usage) ? conversation.usage : storedUsage(account);
  const defaultModelHint = conversation.model || translate("Claude Code가 고른 것");
  const waiting = conversation.items.some((i) => i.kind === "question" && !i.answer);
  const items = useMemo(() => conversation.items, [conversation.items]);

  return (
    <div className="claude-chat">
      <div className="claude-list" ref={list} onScroll={(e) => {
        const el = e.currentTarget;
        stick.current = el.scrollHeight - el.scrollTop - el.clientHeight < 48;
      }}>
        {!loading && items.length === 0 && (
          <div className="empty-state">
            <Sparkles size={28} aria-hidden="true" />
            <strong>{translate("{0} 에이전트에게 말을 걸어보세요", [server.name])}</strong>
            <p className="muted">{translate("서버 파일을 읽고 고치고, 로그를 보고, 플러그인을 직접 만들어 넣을 수 있어요. 파일을 바꾸거나 명령을 돌리기 전에는 여기서 먼저 물어봐요.")}</p>
          </div>
        )}
        {items.map((item) => <ChatItem key={item.key} item={item} onAnswer={answer} onLogin={onLogin} />)}
        {conversation.busy && !waiting && (
          <div className="claude-thinking"><Loader2 size={14} className="spin" aria-hidden="true" /> {translate("생각하는 중…")}</div>
        )}
      </div>
      {entry.ended ? (
        <div className="claude-ended">
          <span>{translate("대화가 끝났어요. 다시 열면 이어서 해요.")}</span>
          <button type="button" className="primary-button" onClick={() => void open(false)}>{translate("다시 열기")}</button>
        </div>
      ) : (
        <div className="claude-input">
          {hovering && Boolean(entry.id) && <div className="claude-drop">{translate("여기에 놓으면 Claude에게 파일을 보내요")}</div>}
          {(files.length > 0 || pictures.length > 0) && (
            <div className="claude-attached">
              {files.map((f) => (
                <span key={f} className="chip" data-tip={f}>
                  {f.replace(/^attachments[\\/]/, "")}
                  <button type="button" className="icon-button" aria-label={translate("빼기")} onClick={() => setFiles((all) => all.filter((x) => x !== f))}><X size={12} /></button>
                </span>
              ))}
              {pictures.map((p, i) => (
                <span key={i} className="chip picture">
                  <img src={p.url} alt="" width={36} height={36} />
                  <button type="button" className="icon-button" aria-label={translate("빼기")} onClick={() => setPictures((all) => all.filter((_, j) => j !== i))}><X size={12} /></button>
                </span>
              ))}
            </div>
          )}
          <textarea ref={input} rows={1} value={text} disabled={!entry.id || loading}
            aria-label={translate("Claude에게 보낼 말")}
            placeholder={loading ? translate("여는 중…") : translate("무엇을 도와드릴까요? (Enter 보내기 · Shift+Enter 줄바꿈 · 사진·파일 붙여넣기·끌어다 놓기)")}
            onChange={(e) => setText(e.target.value)} onKeyDown={onKey} onPaste={onPaste} />
          <div className="claude-input-bar">
            <button type="button" className="icon-button" aria-label={translate("파일 붙이기")} data-tip={translate("파일 붙이기")} disabled={!entry.id} onClick={() => void pickFiles()}>
              <Paperclip size={16} />
            </button>
            <select aria-label={translate("모델")} value={model} onChange={(e) => chooseModel(e.target.value)}
              data-tip={model === "default" ? defaultModelHint : undefined}>
              <option value="default" title={defaultModelHint}>{translate("기본 모델")}</option>
              <option value="fable">Fable</option>
              <option value="opus">Opus</option>
              <option value="sonnet">Sonnet</option>
              <option value="haiku">Haiku</option>
            </select>
            <select aria-label={translate("권한")} value={mode} onChange={(e) => chooseMode(e.target.value)} className={mode === "bypassPermissions" ? "warn" : undefined}
              data-tip={mode === "bypassPermissions" ? translate("서버 켜고 끄기·명령 실행·파일 삭제도 묻지 않고 해요.") : translate(MODES.find((m) => m.value === mode)!.hint)}>
              {MODES.map((m) => <option key={m.value} value={m.value} title={translate(m.hint)}>{translate(m.label)}</option>)}
            </select>
            {usage?.fiveHour && <Meter label={translate("5시간")} window={usage.fiveHour} />}
            {usage?.sevenDay && <Meter label={translate("7일")} window={usage.sevenDay} />}
            <span className="spacer" />
            {conversation.busy ? (
              <button type="button" className="ghost-button" data-tip={translate("하던 응답을 멈춰요")} onClick={() => void stop()}>
                <Square size={14} aria-hidden="true" /> {translate("중지")}
              </button>
            ) : (
              <button type="button" className="primary-button" disabled={!entry.id || nothingToSend} onClick={() => void send()}>{translate("보내기")}</button>
            )}
          </div>
        </div>
      )}
    </div>
  );
}

function ChatItem({ item, onAnswer, onLogin }: {
  item: Item;
  onAnswer(item: Extract<Item, { kind: "question" }>, how: Answer, changed?: Record<string, unknown>): void;
  onLogin(): void;
}) {
  switch (item.kind) {
    case "user":
      return (
        <div className="claude-msg user">
          {item.pictures > 0 && <small><ImageIcon size={12} aria-hidden="true" /> {translate("사진 {0}장", [item.pictures])}</small>}
          <p>{item.text}</p>
        </div>
      );
    case "assistant":
      return <div className={`claude-msg assistant${item.streaming ? " streaming" : ""}`}><Markdown text={item.text} onLink={openOutside} /></div>;
    case "tool": {
      const result = item.result ?? "";
      return (
        <details className="claude-tool">
          <summary>
            {item.result === undefined ? <Loader2 size={13} className="spin" aria-hidden="true" /> : item.failed ? <AlertTriangle size={13} aria-hidden="true" /> : <Check size={13} aria-hidden="true" />}
            <ChevronRight size={12} aria-hidden="true" /> <strong>{toolName(item.name)}</strong> <span className="mono">{inputSummary(item.input)}</span>
          </summary>
          <pre>{JSON.stringify(item.input, null, 2)}</pre>
          {item.result !== undefined && <pre>{result ? (result.length > 6000 ? `${result.slice(0, 6000)}\n…` : result) : translate("(빈 결과)")}</pre>}
        </details>
      );
    }
    case "question":
      return item.tool === "AskUserQuestion" && Array.isArray(item.input.questions)
        ? <AskUser item={item} onAnswer={onAnswer} />
        : <Question item={item} onAnswer={onAnswer} />;
    case "note":
      return (
        <div className={`claude-note-line ${item.tone}`}>
          <span>{item.text}</span>
          {item.login && <button type="button" className="ghost-button" onClick={onLogin}>{translate("터미널에서 로그인")}</button>}
        </div>
      );
  }
}

function Question({ item, onAnswer }: { item: Extract<Item, { kind: "question" }>; onAnswer(item: Extract<Item, { kind: "question" }>, how: Answer): void }) {
  const title = toolName(item.title);
  if (item.answer) {
    const said = item.answer === "deny" ? translate("거부했어요") : item.answer === "always" ? translate("이 대화 동안 허용했어요") : translate("허용했어요");
    return <div className="claude-question answered">{title} · {said}</div>;
  }
  const summary = inputSummary(item.input);
  return (
    <div className="claude-question" role="group" aria-label={translate("{0}을(를) 써도 될까요?", [title])}>
      <strong><ShieldQuestion size={15} aria-hidden="true" /> {translate("{0}을(를) 써도 될까요?", [title])}</strong>
      {item.description && <p>{item.description}</p>}
      {summary && <pre>{summary}</pre>}
      <div className="card-buttons">
        <button type="button" className="ghost-button" onClick={() => onAnswer(item, "deny")}>{translate("거부")}</button>
        {item.suggestions.length > 0 && <button type="button" className="ghost-button" onClick={() => onAnswer(item, "always")}>{translate("이 대화 동안 허용")}</button>}
        <button type="button" className="primary-button" onClick={() => onAnswer(item, "allow")}>{translate("허용")}</button>
      </div>
    </div>
  );
}

interface Asked {
  question: string;
  multiSelect?: boolean;
  options?: { label: string; description?: string }[];
}

function AskUser({ item, onAnswer }: { item: Extract<Item, { kind: "question" }>; onAnswer(item: Extract<Item, { kind: "question" }>, how: Answer, changed?: Record<string, unknown>): void }) {
  const questions = (item.input.questions as Asked[]).filter((q) => q && typeof q.question === "string");
  const [chosen, setChosen] = useState<Record<string, string[]>>({});
  const pick = (q: Asked, label: string) =>
    setChosen((c) => {
      const now = c[q.question] ?? [];
      const next = q.multiSelect ? (now.includes(label) ? now.filter((l) => l !== label) : [...now, label]) : [label];
      return { ...c, [q.question]: next };
    });
  const ready = questions.every((q) => (chosen[q.question] ?? []).length > 0);
  const done = Boolean(item.answer);
  return (
    <div className="claude-question">
      {questions.map((q) => (
        <div key={q.question} className="claude-ask">
          <strong>{q.question}</strong>
          <div className="card-buttons">
            {(q.options ?? []).map((o) => (
              <button key={o.label} type="button" disabled={done} aria-pressed={(chosen[q.question] ?? []).includes(o.label)}
                className={(chosen[q.question] ?? []).includes(o.label) ? "primary-button" : "ghost-button"} onClick={() => pick(q, o.label)}>
                {o.label}{o.description ? <small> · {o.description}</small> : null}
              </button>
            ))}
          </div>
        </div>
      ))}
      {!done && (
        <div className="card-buttons">
          <button type="button" className="ghost-button" onClick={() => onAnswer(item, "deny")}>{translate("건너뛰기")}</button>
          <button type="button" className="primary-button" disabled={!ready}
            onClick={() => onAnswer(item, "allow", { ...item.input, answers: Object.fromEntries(Object.entries(chosen).map(([k, v]) => [k, v.join(", ")])) })}>
            {translate("답하기")}
          </button>
        </div>
      )}
    </div>
  );
}
