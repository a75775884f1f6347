// The web panel sheet of the window: the built-in web server on and off, the
// way out of the home network, the addresses with their QR code, and the web
// accounts browsers sign in with.
import { Check, Cloud, Copy, Home as HomeIcon, Plug, TriangleAlert, UserPlus } from "lucide-react";
import { useEffect, useState } from "react";
import { useNavigation } from "../app/navigation";
import type { WebAccountView, WebPanelView } from "../bindings";
import { api } from "../api";
import { errorText } from "../bridge";
import { msg, translate, translateBackendText } from "../i18n/runtime";
import { serverList } from "../servers/state";
import { coreText, versionText } from "../servers/status";
import { confirm } from "../shell/dialogs";
import { useFormError } from "../shell/formErrors";
import { ACCOUNT_REFUSALS, type AccountField } from "../shell/refusals";
import { clearError, showError, showNotice } from "../shell/notices";
import { PanelSheet } from "../shell/PanelSheet";
import { answered, usePoll } from "../shell/visibility";
import { useStore } from "../store";
import { addressHost, portEntry, qrText, wayOf, type Way } from "./model";
import { copyAddress, useCopyMark, type CopyKey } from "./copy";
import { QrPicture } from "./QrPicture";
import { reloadWebPanel, webPanel } from "./state";
import "./webpanel.css";

const ADMIN = "관리자";
const VIEWERS_POLL_MS = 5000;
const MANAGER = "매니저";
// What the files and add-ons of a server let a manager do, said where one is made.
const MANAGER_RIGHTS = msg(
  "매니저는 맡은 서버의 파일과 모드·플러그인을 바꿀 수 있어서, 이 컴퓨터에서 앱을 실행한 사용자의 권한으로 프로그램을 돌릴 수 있어요. 이 컴퓨터를 맡겨도 될 만큼 믿는 사람에게만 매니저 계정을 주세요.",
);

interface Editor {
  name: string;
  password: string;
  role: string;
  servers: string[];
  fresh: boolean;
}

const newAccount = (): Editor => ({ name: "", password: "", role: ADMIN, servers: [], fresh: true });

// Each step that lets more people reach the panel asks first and names its risk.
const askWifi = () =>
  confirm(translate("같은 와이파이의 다른 사람이 볼 수 있어요"),
    translate("웹 패널은 암호화되지 않은 HTTP로 열려요. 같은 네트워크(같은 와이파이·공유기)에 있는 사람은 오가는 내용과 로그인 비밀번호를 가로챌 수 있어요. 집 와이파이처럼 믿을 수 있는 곳에서만 켜 주세요. 집 밖에서 쓰는 외부 주소는 암호화돼요."),
    translate("알고 있어요, 켤게요"));

const askTunnel = () =>
  confirm(translate("집 밖에서도 볼 수 있게 할까요?"),
    [translate("인터넷 어디서든 이 화면에 닿을 수 있게 돼요. 주소를 아는 사람은 "), translate("서버 이름과 접속자를 볼 수 있으니 링크를 아무 데나 올리지 "), translate("마세요.")].join(""),
    translate("켜기"));

const askDirect = (port: number, host: string) =>
  confirm(translate("포트포워딩으로 밖에서 쓸까요?"),
    translate("공유기 설정에서 포트 {0}을(를) 로컬({1})로 넘겨 두면 밖에서도 열려요. 앱이 대신 열어 주지는 않아요. 암호화가 없어서 로그인 비밀번호가 그대로 인터넷을 지나가고, 포트를 두드리는 봇에게도 보여요. 안전한 쪽은 Cloudflare 터널이에요.", [port, host]),
    translate("알고 있어요, 쓸게요"), true);

export function WebPanelSheet() {
  const { view, accounts } = useStore(webPanel);
  const [way, setWay] = useState<Way>(() => wayOf(view));
  const [port, setPort] = useState(String(view.port));
  const [connecting, setConnecting] = useState(false);
  const [editor, setEditor] = useState<Editor | null>(null);
  const copied = useCopyMark();
  const { sheetChoice } = useNavigation();

  // every choice of the sidebar entry, also while the sheet is open, starts from the panel view and fresh values
  useEffect(() => {
    setEditor(null);
    void reloadWebPanel();
  }, [sheetChoice]);
  // every load resets the way out and the port from the stored settings
  useEffect(() => {
    setWay(wayOf(view));
    setPort(String(view.port));
  }, [view]);

  const take = (next: WebPanelView) => webPanel.set((s) => ({ ...s, view: next }));
  // who is looking changes by itself: only that is taken from the poll, so an
  // answer older than a switch just pressed changes nothing else
  usePoll(() => void api.webPanelState?.(), VIEWERS_POLL_MS, view.on && editor === null && Boolean(api.webPanelState), ([answer]) => {
    const polled = answered<WebPanelView>(answer);
    if (polled) webPanel.set((s) => (s.view.on && polled.on ? { ...s, view: { ...s.view, viewers: polled.viewers } } : s));
  }, "viewers");
  const host = addressHost(view.address);

  const start = async () => {
    const chosenPort = portEntry(port);
    if (!(await askWifi())) return;
    if (way === "tunnel" && !(await askTunnel())) return;
    if (way === "direct" && !(await askDirect(chosenPort, host))) return;
    clearError();
    if (way === "tunnel") setConnecting(true);
    try {
      take(await api.setWebPanel!(true, chosenPort));
    } catch (error) {
      showError(errorText(error));
      setConnecting(false);
      return;
    }
    try {
      if (way === "none") {
        showNotice(translate("웹 패널을 켰어요!"));
      } else if (way === "direct") {
        take(await api.setWebDirect!(true));
        showNotice(translate("웹 패널을 켰어요! 공유기에서 포트를 넘겨 두었다면 밖에서도 열려요."));
      } else {
        take(await api.setWebTunnel!(true));
        showNotice(translate("웹 패널을 켰어요! 집 밖에서도 볼 수 있어요."));
      }
    } catch (error) {
      showError(errorText(error));
      showNotice(translate("웹 패널은 켰지만 집 밖 연결은 실패했어요."));
    } finally {
      setConnecting(false);
    }
  };

  const stop = async () => {
    clearError();
    try {
      take(await api.setWebPanel!(false, view.port));
      showNotice(translate("웹 패널을 껐어요."));
    } catch (error) {
      showError(errorText(error));
    }
  };

  const switchStep = async (call: () => Promise<WebPanelView>, done: string) => {
    clearError();
    setConnecting(true);
    try {
      take(await call());
      showNotice(done);
    } catch (error) {
      showError(errorText(error));
    } finally {
      setConnecting(false);
    }
  };

  const switchTunnel = async () => {
    const on = !view.tunnel;
    if (on && !(await askTunnel())) return;
    await switchStep(() => api.setWebTunnel!(on), on ? translate("집 밖에서도 볼 수 있어요!") : translate("터널을 껐어요."));
  };

  const switchDirect = async () => {
    const on = !view.direct;
    if (on && !(await askDirect(view.port, host))) return;
    await switchStep(() => api.setWebDirect!(on), on ? translate("포트포워딩 안내를 켰어요.") : translate("포트포워딩 안내를 껐어요."));
  };

  const remove = async (account: WebAccountView) => {
    if (!(await confirm(translate("{0} 계정을 삭제할까요?", [account.name]),
      translate("이 계정으로는 더 이상 로그인할 수 없어요. 지금 로그인해 있는 사람도 모두 나가게 돼요."), translate("삭제"), true))) return;
    clearError();
    try {
      await api.deleteWebAccount!(account.name);
    } catch (error) {
      showError(errorText(error));
      return;
    }
    await reloadWebPanel();
    showNotice(translate("{0} 계정을 삭제했어요.", [account.name]));
  };

  if (editor) {
    return (
      <PanelSheet title={editor.fresh ? translate("계정 추가") : translate("계정 수정")} className="modal-panel web-panel-sheet">
        <AccountEditor editor={editor} onChange={setEditor} onCancel={() => setEditor(null)} onSaved={() => setEditor(null)} />
      </PanelSheet>
    );
  }

  const noAccount = view.accounts === 0 && accounts.length === 0;
  const startLabel = connecting ? translate("연결하는 중…") : translate("웹 패널 시작");
  return (
    <PanelSheet title={translate("웹 패널")} className="modal-panel web-panel-sheet">
      <p className="sheet-copy">{translate("폰이나 노트북 브라우저에서 이 앱의 서버를 보고 다뤄요.")}</p>
      <section className={`web-hero${view.on ? " live" : ""}`}>
        <span className="web-mark" aria-hidden="true"><Cloud size={22} /></span>
        {view.on ? (
          <div className="web-hero-body">
            <div className="web-hero-top">
              <span className="badge ok">{translate("켜짐")}</span>
              <span className="muted" data-tip={translate("지금 웹 패널을 보고 있는 브라우저")}>{translate("보는 사람 {0}명", [view.viewers])}</span>
            </div>
            <strong className="web-hero-title">{translate("웹 패널이 켜져 있어요")}</strong>
            <p className="sheet-copy">
              {translate("아래 주소를 브라우저에서 열거나 QR을 찍어주세요.")}
              {view.accounts > 0 ? ` ${translate("로그인하면 서버를 켜고 끌 수 있어요.")}` : ""}
            </p>
            <div className="web-addresses">
              <QrPicture text={qrText(view)} />
              <div className="web-address-list">
                <AddressButton mark="web-in" label={translate("내부 접속")} address={view.address} copied={copied} />
                {view.tunnel && view.tunnelAddress && (
                  <AddressButton mark="web-out" label={translate("외부 접속")} address={view.tunnelAddress} copied={copied} />
                )}
                {view.direct && (
                  <>
                    <div className="web-direct" data-tip={translate("공인 IP는 공유기 관리 화면에서 볼 수 있어요.")}>
                      <small>{translate("직접 접속")}</small>
                      <span className="mono">http://{translate("공인 IP")}:{view.port}/</span>
                    </div>
                    <p className="callout danger" role="note">
                      <TriangleAlert size={14} aria-hidden="true" />
                      {translate("공유기에서 포트 {0}을(를) {1}(으)로 넘겨 두었다면 인터넷에 열려 있어요. 암호화가 없어 비밀번호가 그대로 지나가요.", [view.port, host])}
                    </p>
                  </>
                )}
              </div>
            </div>
            <div className="web-buttons">
              <button type="button" className="ghost-button" disabled={connecting} onClick={() => void switchTunnel()}>
                {connecting ? translate("연결하는 중…") : view.tunnel ? translate("외부 공개 끄기") : translate("외부에도 공개하기")}
              </button>
              <button type="button" className="ghost-button" disabled={connecting} onClick={() => void switchDirect()}>
                {view.direct ? translate("포트포워딩 안내 끄기") : translate("포트포워딩으로 밖에서 쓰기")}
              </button>
              <button type="button" className="danger-button" onClick={() => void stop()}>{translate("웹 패널 끄기")}</button>
            </div>
          </div>
        ) : (
          <div className="web-hero-body">
            <strong className="web-hero-title">{translate("브라우저에서 서버를 보고 다뤄요")}</strong>
            <p className="sheet-copy">{translate("켜면 폰이나 노트북 브라우저로 서버 상태·접속자·TPS를 보고, 로그인하면 켜고 끄고 명령까지 보낼 수 있어요.")}</p>
            <WayChoice way={way} onChange={setWay} />
            {noAccount && (
              <button type="button" className="primary-button big" onClick={() => setEditor(newAccount())}>
                <UserPlus size={16} aria-hidden="true" /> {translate("관리자 계정 만들기")}
              </button>
            )}
            <div className="web-start">
              <label className="field web-port">
                <span>{translate("포트")}</span>
                <input type="number" min={1024} max={65535} value={port} onChange={(e) => setPort(e.target.value)}
                  onBlur={() => setPort(String(portEntry(port)))} />
              </label>
              <button type="button" className={noAccount ? "ghost-button" : "primary-button"} disabled={connecting || noAccount}
                data-tip={noAccount ? translate("먼저 관리자 계정을 만들어주세요. 로그인해야 볼 수 있어요.") : undefined}
                onClick={() => void start()}>
                {startLabel}
              </button>
            </div>
          </div>
        )}
      </section>

      <section className="setting-card web-accounts" aria-labelledby="web-accounts-title">
        <div className="web-accounts-head">
          <h2 id="web-accounts-title">{translate("계정")}</h2>
          <button type="button" className="ghost-button" onClick={() => setEditor(newAccount())}>
            <UserPlus size={14} aria-hidden="true" /> {translate("계정 추가")}
          </button>
        </div>
        <p className="sheet-copy">
          {accounts.length > 0
            ? translate("{0}개 있어요. 웹에서 이 계정으로 로그인하면 서버를 다룰 수 있어요.", [accounts.length])
            : translate("아직 없어요. 로그인해야 웹 패널을 볼 수 있어요.")}
        </p>
        {accounts.length > 0 && (
          <ul className="screen-list">
            {accounts.map((a) => (
              <li key={a.name} className="screen-row">
                <div className="row-text">
                  <strong>{a.name}</strong>
                  <small>{translateBackendText(a.role)}{roleDetail(a)}</small>
                </div>
                <button type="button" className="ghost-button" aria-label={`${translate("수정")} ${a.name}`}
                  onClick={() => setEditor({ name: a.name, password: "", role: a.role, servers: [...a.servers], fresh: false })}>
                  {translate("수정")}
                </button>
                <button type="button" className="danger-button" aria-label={`${translate("삭제")} ${a.name}`} onClick={() => void remove(a)}>
                  {translate("삭제")}
                </button>
              </li>
            ))}
          </ul>
        )}
      </section>
    </PanelSheet>
  );
}

function roleDetail(a: WebAccountView): string {
  if (a.role !== MANAGER) return ` · ${translate("모든 서버")}`;
  return ` · ${a.servers.length > 0 ? translate("{0}개 서버", [a.servers.length]) : translate("맡은 서버 없음")}`;
}

const WAYS: { way: Way; icon: typeof HomeIcon; label: string; hint: string }[] = [
  { way: "none", icon: HomeIcon, label: msg("같은 와이파이만"), hint: msg("집 안 기기에서만 열려요.") },
  { way: "tunnel", icon: Cloud, label: msg("Cloudflare 터널 (권장)"), hint: msg("인터넷 어디서나 · 암호화됨 · 켤 때마다 주소가 바뀜") },
  { way: "direct", icon: Plug, label: msg("포트포워딩 (직접)"), hint: msg("공유기에서 포트를 로컬로 넘겨 두면 밖에서도 열려요 · 주소 안 바뀜 · 암호화 없음") },
];

function WayChoice({ way, onChange }: { way: Way; onChange(way: Way): void }) {
  return (
    <fieldset className="web-ways">
      <legend>{translate("밖에서 여는 길")}</legend>
      {WAYS.map((w) => (
        <label key={w.way} className={`web-way${way === w.way ? " on" : ""}`}>
          <input type="radio" name="web-way" value={w.way} checked={way === w.way} onChange={() => onChange(w.way)} />
          <span className="web-way-icon" aria-hidden="true">
            <w.icon size={16} />
            {w.way === "direct" && <TriangleAlert size={11} className="warn-mark" />}
          </span>
          <span className="web-way-text">
            <strong>{translate(w.label)}</strong>
            <small>{translate(w.hint)}</small>
          </span>
        </label>
      ))}
    </fieldset>
  );
}

function AddressButton({ mark, label, address, copied }: { mark: CopyKey; label: string; address: string; copied: ReturnType<typeof useCopyMark> }) {
  return (
    // named by what it shows, the label and the address
    <button type="button" className="web-address" onClick={() => void copyAddress(address, mark, copied)}>
      <small>{label}</small>
      <span className="mono">{address}</span>
      {copied.mark === mark ? <Check size={14} aria-hidden="true" /> : <Copy size={14} aria-hidden="true" />}
    </button>
  );
}

function AccountEditor({ editor, onChange, onCancel, onSaved }: { editor: Editor; onChange(e: Editor): void; onCancel(): void; onSaved(): void }) {
  const { servers } = useStore(serverList);
  const [saving, setSaving] = useState(false);
  const error = useFormError(ACCOUNT_REFUSALS);
  const set = (patch: Partial<Editor>, field?: AccountField) => {
    onChange({ ...editor, ...patch });
    if (field) error.clear(field);
  };
  const tick = (id: string, on: boolean) => set({ servers: on ? [...editor.servers, id] : editor.servers.filter((s) => s !== id) });

  const save = async (e: React.FormEvent) => {
    e.preventDefault();
    setSaving(true);
    const saved = await error.attempt(() => api.saveWebAccount!(editor.name, editor.password, editor.role, editor.servers));
    setSaving(false);
    if (!saved) return;
    onSaved();
    await reloadWebPanel();
    showNotice(translate("{0} 계정을 저장했어요!", [editor.name]));
  };

  return (
    <form className="account-editor" onSubmit={(e) => void save(e)}>
      <p className="sheet-copy">{translate("이 계정으로 웹에서 로그인해요.")}</p>
      <label className="field">
        <span>{translate("이름")}</span>
        <input autoFocus={editor.fresh} disabled={!editor.fresh} value={editor.name} placeholder={translate("예: 친구")}
          autoComplete="off" {...error.field("name")} onChange={(e) => set({ name: e.target.value }, "name")} />
      </label>
      {error.at("name")}
      <label className="field">
        <span>{translate("비밀번호")}</span>
        <input type="password" autoFocus={!editor.fresh} value={editor.password} autoComplete="new-password"
          placeholder={editor.fresh ? translate("8자 이상") : translate("비워 두면 현재 비밀번호를 유지해요")}
          {...error.field("password")} onChange={(e) => set({ password: e.target.value }, "password")} />
      </label>
      {error.at("password")}
      <fieldset className="web-roles" {...error.field("role")}>
        <legend>{translate("권한")}</legend>
        {[{ value: ADMIN, label: msg("관리자 · 모든 서버") }, { value: MANAGER, label: msg("매니저 · 맡긴 서버만") }].map((r) => (
          <label key={r.value} className={`web-way${editor.role === r.value ? " on" : ""}`}>
            <input type="radio" name="web-role" value={r.value} checked={editor.role === r.value} onChange={() => set({ role: r.value }, "role")} />
            <span>{translate(r.label)}</span>
          </label>
        ))}
      </fieldset>
      {error.at("role")}
      {editor.role === MANAGER && (
        <p className="callout warn" role="note">
          <TriangleAlert size={14} aria-hidden="true" />
          {translate(MANAGER_RIGHTS)}
        </p>
      )}
      {editor.role === MANAGER && (
        <fieldset className="web-servers">
          <legend>{translate("맡길 서버")}</legend>
          {servers.length === 0 ? (
            <p className="muted">{translate("등록된 서버가 없어요.")}</p>
          ) : (
            servers.map((s) => (
              <label key={s.id} className="web-server">
                <input type="checkbox" checked={editor.servers.includes(s.id)} onChange={(e) => tick(s.id, e.target.checked)} />
                <span>{s.name}</span>
                <small>{coreText(s)} {versionText(s)}</small>
              </label>
            ))
          )}
        </fieldset>
      )}
      {error.general()}
      <div className="dialog-buttons">
        <button type="button" className="ghost-button" onClick={onCancel}>{translate("취소")}</button>
        <button type="submit" className="primary-button" disabled={saving}>{translate("저장")}</button>
      </div>
    </form>
  );
}

