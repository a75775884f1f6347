// The console tab: live lines with level filter and search, and the command
// field with completion and history.
import { useEffect, useMemo, useState, useSyncExternalStore, type FormEvent, type KeyboardEvent } from "react";
import { api } from "../api";
import { ConsoleOutput } from "../console/ConsoleOutput";
import { completeCommand, type CommandBook, type Hint } from "../console/complete";
import { commandText, readHistory, remember, storeHistory } from "../console/history";
import type { LevelFilter } from "../console/lines";
import { sendServerCommand, useRconMode } from "../console/rcon";
import { consoleLineStore } from "../console/store";
import { onlinePlayers } from "../content/live";
import { msg, translate } from "../i18n/runtime";
import type { ServerRow } from "../servers/state";
import { busy } from "../shell/notices";
import { canPlayit, PlayitChip } from "../webpanel/Playit";

const LEVELS: { id: LevelFilter; label: string }[] = [
  { id: "all", label: msg("전체") },
  { id: "error", label: msg("오류") },
  { id: "warn", label: msg("경고") },
  { id: "info", label: msg("정보") },
];

const EMPTY_BOOK: CommandBook = { nodes: [], flat: [] };

export function ConsoleTab({ server }: { server: ServerRow }) {
  // drawn as the store holds them, redrawn under each new version
  const version = useSyncExternalStore(consoleLineStore.subscribe, () => consoleLineStore.version(server.id));
  const rows = consoleLineStore.live(server.id);
  const [level, setLevel] = useState<LevelFilter>("all");
  const [search, setSearch] = useState("");
  const [input, setInput] = useState("");
  const [history, setHistory] = useState(readHistory);
  const [position, setPosition] = useState(-1);
  const [frozen, setFrozen] = useState<Hint[] | null>(null);
  const [highlight, setHighlight] = useState(0);
  const [book, setBook] = useState<CommandBook>(EMPTY_BOOK);
  // over RCON a server the app did not start takes commands too
  const rcon = useRconMode(server.id);
  const open = server.status === "running" || rcon;
  const canSend = Boolean(api.sendConsoleCommand);

  useEffect(() => {
    if (!api.serverCommands) return;
    let live = true;
    api.serverCommands(server.id).then(
      (found: CommandBook) => live && setBook(found),
      () => live && setBook(EMPTY_BOOK),
    );
    return () => {
      live = false;
    };
  }, [server.id, server.status]);

  const computed = useMemo(() => completeCommand(input, book, onlinePlayers(server.id), server.core === "Pumpkin"), [input, book, server.id, server.core]);
  const hints = frozen ?? computed;
  const withText = hints.filter((h) => h.text);

  const send = async (e?: FormEvent) => {
    e?.preventDefault();
    setPosition(-1);
    const command = commandText(input);
    if (!command || !api.sendConsoleCommand) return;
    setFrozen(null);
    setHighlight(0);
    const ok = await busy(() => sendServerCommand(server.id, command));
    if (!ok) return;
    setInput("");
    const next = remember(history, command);
    setHistory(next);
    storeHistory(next);
  };

  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Tab" && withText.length > 0) {
      e.preventDefault();
      const at = frozen ? (highlight + 1) % withText.length : Math.min(highlight, withText.length - 1);
      setFrozen(withText);
      setHighlight(at);
      setInput(withText[at].text);
    } else if ((e.key === "ArrowUp" || e.key === "ArrowDown") && withText.length > 0) {
      e.preventDefault();
      const step = e.key === "ArrowUp" ? -1 : 1;
      setFrozen(withText);
      setHighlight((h) => (h + step + withText.length) % withText.length);
    } else if ((e.key === "ArrowUp" || e.key === "ArrowDown") && history.length > 0) {
      e.preventDefault();
      const next = e.key === "ArrowUp" ? Math.min(position + 1, history.length - 1) : position - 1;
      setPosition(next);
      setInput(next >= 0 ? history[next] : "");
    }
  };

  return (
    <div className="console-tab">
      <div className="console-head">
        <div className="segmented" role="radiogroup">
          {LEVELS.map((l) => (
            <button key={l.id} type="button" role="radio" aria-checked={level === l.id} className={level === l.id ? "on" : ""} onClick={() => setLevel(l.id)}>
              {translate(l.label)}
            </button>
          ))}
        </div>
        <span className="spacer" />
        {canPlayit && <PlayitChip server={server} />}
        <input className="console-search" value={search} placeholder={translate("로그에서 찾기")} onChange={(e) => setSearch(e.target.value)} />
      </div>
      <ConsoleOutput rows={rows} version={version} search={search} level={level} />
      {canSend && (
        <form className="console-input" onSubmit={send}>
          {open && hints.length > 0 && (
            <div className="hint-list" role="listbox">
              {hints.map((h, i) => (
                <button
                  key={i}
                  type="button"
                  role="option"
                  aria-selected={i === highlight}
                  disabled={!h.text}
                  className={`hint${i === highlight ? " on" : ""}`}
                  onMouseDown={(e) => {
                    e.preventDefault();
                    const list = hints.filter((x) => x.text);
                    setFrozen(list);
                    setHighlight(list.indexOf(h));
                    setInput(h.text);
                  }}
                >
                  <code>{h.text}</code>
                  <small>{h.hint}</small>
                </button>
              ))}
            </div>
          )}
          <input
            value={input}
            disabled={!open}
            placeholder={translate("명령어를 입력하세요 · Tab 자동 완성")}
            onChange={(e) => {
              setInput(e.target.value);
              setPosition(-1);
              setFrozen(null);
              setHighlight(0);
            }}
            onKeyDown={onKey}
          />
          <button type="submit" className="btn primary" disabled={!open}>
            {translate("보내기")}
          </button>
        </form>
      )}
    </div>
  );
}
