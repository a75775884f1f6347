// The Claude tab of a server: the bar with the pane switch, accounts, work
// folder and "new conversation", over the chat pane or the terminal pane.
import { Check, Copy, FolderOpen, MessageSquare, Sparkles, SquareTerminal, UserRound, X } from "lucide-react";
import { useEffect, useState } from "react";
import { Dialog } from "radix-ui";
import { useFocusReturn } from "../shell/focusReturn";
import { commands, type ClaudeAccounts, type ClaudeInfo } from "../bindings";
import { errorText } from "../bridge";
import { translate } from "../i18n/runtime";
import type { ServerRow } from "../servers/state";
import { EmptyState } from "../shell/EmptyState";
import { useFormError } from "../shell/formErrors";
import { AGENT_ACCOUNT_REFUSALS } from "../shell/refusals";
import { clearError, showError } from "../shell/notices";
import { readKey, writeKey } from "../storage";
import { ChatPane } from "./ChatPane";
import { TerminalPane } from "./TerminalPane";
import "./agents.css";
import { copyWithNotice } from "../shell/clipboard";

export const MODE_KEY = "drovank-claude-mode";
// the publisher's own installer, run by the user in a terminal
const INSTALL_LINE = "curl -fsSL https://claude.ai/install.sh | bash";

type Pane = "chat" | "terminal";

export function ClaudeTab({ server }: { server: ServerRow }) {
  const [info, setInfo] = useState<ClaudeInfo | null>(null);
  const [pane, setPane] = useState<Pane>(() => (readKey(MODE_KEY) === "terminal" ? "terminal" : "chat"));
  const [fresh, setFresh] = useState(0);
  const [accounts, setAccounts] = useState<ClaudeAccounts | null>(null);
  const [accountsOpen, setAccountsOpen] = useState(false);
  const [copied, setCopied] = useState(false);

  // the panes wait for the first answer: their key holds the account, and a
  // key that changes under a pane opens the agent a second time
  const [accountsRead, setAccountsRead] = useState(false);
  const reloadAccounts = () =>
    commands.claudeAccounts(server.id).then(setAccounts, (e: unknown) => showError(errorText(e))).finally(() => setAccountsRead(true));
  useEffect(() => {
    commands.claudeInfo(server.id).then(setInfo, (e: unknown) => showError(errorText(e)));
    void reloadAccounts();
  }, [server.id]);
  useEffect(() => {
    if (!copied) return;
    const t = setTimeout(() => setCopied(false), 1400);
    return () => clearTimeout(t);
  }, [copied]);

  const choose = (next: Pane) => {
    setPane(next);
    writeKey(MODE_KEY, next === "terminal" ? "terminal" : "chat");
  };

  if (info && !info.path) {
    return (
      <div className="claude-page">
        <EmptyState icon={SquareTerminal} title={translate("Claude Code가 이 컴퓨터에 없어요")}
          hint={translate("PowerShell을 열고 아래 한 줄을 붙여 넣어 설치한 뒤, 처음 한 번 claude를 실행해 로그인해주세요. 그다음 이 칸을 다시 열면 돼요.")}>
          <code className="claude-install">{INSTALL_LINE}</code>
          <button type="button" className="ghost-button" onClick={() => void copyWithNotice(INSTALL_LINE).then((copied) => copied && setCopied(true))}>
            {copied ? <Check size={14} aria-hidden="true" /> : <Copy size={14} aria-hidden="true" />} {copied ? translate("복사했어요") : translate("복사")}
          </button>
        </EmptyState>
      </div>
    );
  }

  const current = accounts?.accounts.find((a) => a.id === accounts.current);
  const currentName = current ? (current.id === "default" ? translate(current.name) : current.name) : "";
  const accountTip = currentName ? translate("Claude 계정 — {0}", [currentName]) : translate("Claude 계정");
  const folderTip = info?.workspace ? translate("작업 폴더 열기 — {0}", [info.workspace]) : translate("작업 폴더 열기");
  return (
    <div className="claude-page">
      <div className="claude-bar">
        <div className="segmented" role="radiogroup" aria-label="Claude">
          <button type="button" role="radio" aria-checked={pane === "chat"} className={pane === "chat" ? "on" : ""} onClick={() => choose("chat")}>
            <MessageSquare size={13} aria-hidden="true" /> {translate("대화")}
          </button>
          <button type="button" role="radio" aria-checked={pane === "terminal"} className={pane === "terminal" ? "on" : ""} onClick={() => choose("terminal")}>
            <SquareTerminal size={13} aria-hidden="true" /> {translate("터미널")}
          </button>
        </div>
        <small className="muted claude-note">{translate("이 서버만 맡는 Claude예요. 대화와 메모는 서버마다 따로예요.")}</small>
        <span className="spacer" />
        <button type="button" className="icon-button" aria-label={accountTip} data-tip={accountTip} onClick={() => setAccountsOpen((o) => !o)}>
          <UserRound size={16} />
        </button>
        <button type="button" className="icon-button" aria-label={folderTip} data-tip={folderTip}
          onClick={() => commands.claudeOpenFolder(server.id).catch((e: unknown) => showError(errorText(e)))}>
          <FolderOpen size={16} />
        </button>
        <button type="button" className="ghost-button" data-tip={translate("지난 대화를 잇지 않고 새로 시작해요. 메모(CLAUDE.md)는 그대로예요.")} onClick={() => setFresh((n) => n + 1)}>
          <Sparkles size={14} aria-hidden="true" /> {translate("새 대화")}
        </button>
      </div>
      {info && accountsRead && (pane === "chat" ? (
        <ChatPane key={`chat ${accounts?.current ?? ""}`} server={server} fresh={fresh} account={accounts?.current ?? "default"} onLogin={() => choose("terminal")} />
      ) : (
        <TerminalPane key={`term ${accounts?.current ?? ""}`} server={server.id} fresh={fresh} onInfo={setInfo} />
      ))}
      {accountsOpen && accounts && (
        <AccountsDialog server={server.id} accounts={accounts} onClose={() => setAccountsOpen(false)} onChanged={reloadAccounts} />
      )}
    </div>
  );
}

function AccountsDialog({ server, accounts, onClose, onChanged }: { server: string; accounts: ClaudeAccounts; onClose(): void; onChanged(): Promise<void> }) {
  const giveFocusBack = useFocusReturn();
  const [name, setName] = useState("");
  // what the back end says against a new account stands in its form
  const nameError = useFormError(AGENT_ACCOUNT_REFUSALS);
  // whether the call went through; the list is read again after it
  const run = async (call: () => Promise<unknown>): Promise<boolean> => {
    clearError();
    try {
      await call();
    } catch (error) {
      showError(errorText(error));
      return false;
    }
    await onChanged();
    return true;
  };
  return (
    <Dialog.Root open onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="overlay sheet-overlay" />
        <Dialog.Content className="sheet narrow claude-accounts" aria-describedby={undefined} onCloseAutoFocus={giveFocusBack}>
          <Dialog.Title className="sheet-title">{translate("Claude 계정")}</Dialog.Title>
          <Dialog.Close asChild>
            <button type="button" className="icon-button sheet-close" aria-label={translate("닫기")} data-tip={translate("닫기")}><X size={16} /></button>
          </Dialog.Close>
          <p className="sheet-copy">{translate("이 서버가 쓸 계정을 골라요. 계정마다 한 번 로그인해요 — 고른 뒤 터미널에서 /login. 같은 서버면 계정을 바꿔도 대화가 이어져요.")}</p>
          <div role="radiogroup" className="claude-account-list">
            {accounts.accounts.map((a) => {
              const on = a.id === accounts.current;
              const use = () => !on && void run(() => commands.claudeAccountUse(server, a.id));
              return (
                <div key={a.id} role="radio" aria-checked={on} tabIndex={0} className={`screen-row claude-account${on ? " on" : ""}`}
                  aria-label={a.id === "default" ? translate(a.name) : a.name}
                  onClick={(e) => (e.target as HTMLElement).closest("input, button") === null && use()}
                  onKeyDown={(e) => (e.key === "Enter" || e.key === " ") && e.target === e.currentTarget && (e.preventDefault(), use())}>
                  <span className="tile">{on ? <Check size={16} aria-hidden="true" /> : <UserRound size={16} aria-hidden="true" />}</span>
                  <div className="row-text">
                    {a.id === "default" ? <strong>{translate(a.name)}</strong> : (
                      <input defaultValue={a.name} aria-label={translate("계정 이름")}
                        onBlur={(e) => {
                          const next = e.target.value.trim();
                          if (next && next !== a.name) void run(() => commands.claudeAccountRename(a.id, next));
                        }} />
                    )}
                    <small>{a.loggedIn ? translate("로그인됨") : translate("로그인 필요")}</small>
                  </div>
                  {a.id !== "default" && (
                    <button type="button" className="icon-button danger" aria-label={translate("계정 지우기")} data-tip={translate("계정 지우기 — 로그인만 지우고 대화 기록은 남아요")}
                      onClick={() => void run(() => commands.claudeAccountRemove(a.id))}>
                      <X size={14} />
                    </button>
                  )}
                </div>
              );
            })}
          </div>
          <form className="claude-account-add" onSubmit={(e) => {
            e.preventDefault();
            const next = name.trim();
            // a refused name stays in the field, with what was said of it
            if (next) void nameError.attempt(() => commands.claudeAccountAdd(next)).then(async (added) => {
              if (!added) return;
              await onChanged();
              setName("");
            });
          }}>
            <input value={name} placeholder={translate("새 계정 이름 (예: 친구 계정)")} aria-label={translate("새 계정 이름 (예: 친구 계정)")} {...nameError.field("name")}
              onChange={(e) => {
                setName(e.target.value);
                nameError.clear();
              }} />
            <button type="submit" className="primary-button" disabled={!name.trim()}>{translate("추가")}</button>
            {nameError.at("name")}
            {nameError.general()}
          </form>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
