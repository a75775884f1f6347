// The window's dialog for the remote places servers live in: SSH hosts (host
// key, server folder, test, find and import) and panel hosts.
import { useCallback, useEffect, useState } from "react";
import { Dialog } from "radix-ui";
import {
  Check, Cloud, FolderOpen, Info, Pencil, Plug, Plus, Search, Server, ShieldCheck, Trash2, X,
} from "lucide-react";
import { commands, type BoxInfo, type FoundFolder, type HostKey, type PanelHostView, type RemoteEntry, type SshHostView } from "../bindings";
import { api } from "../api";
import { errorText, hasNativeOpen, openNativeFile } from "../bridge";
import { translate, translateBackendText } from "../i18n/runtime";
import { CreatePanelServer } from "../panel/CreatePanelServer";
import { confirm } from "../shell/dialogs";
import "./sessions.css";
import { useFormError } from "../shell/formErrors";
import { showError, showNotice } from "../shell/notices";
import {
  addressReady, canSaveSsh, changeSshDraft, editPanelDraft, editSshDraft, missingPermissions, newPanelDraft, newSshDraft, panelFormReady,
  panelKeyMissing, panelKeys, pickerPath, pickerUp, portOf, sshRecord, type PanelDraft, type SshDraft,
} from "./model";

export type SessionSide = "ssh" | "panel";

export interface SessionCallbacks {
  afterImport(): void;
  afterSshChange(): void;
  afterPanelChange(): void;
}

export function SessionManager({ side: firstSide = "ssh", adding = false, onClose, callbacks }: {
  side?: SessionSide;
  adding?: boolean;
  onClose(): void;
  callbacks: SessionCallbacks;
}) {
  const [side, setSide] = useState<SessionSide>(firstSide);
  const [serial, setSerial] = useState(0);
  const switchTo = (next: SessionSide) => {
    setSide(next);
    setSerial((n) => n + 1);
  };
  return (
    <Dialog.Root open onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="overlay sheet-overlay" />
        <Dialog.Content className="sheet wide session-manager" aria-describedby={undefined}>
          <div className="session-top">
            <Dialog.Title className="session-title">
              <strong>{adding ? translate("새 세션") : translate("세션 관리")}</strong>
              {" · "}
              {side === "ssh" ? translate("우분투처럼 딴 컴퓨터에서 도는 서버를 SSH로 붙여요") : translate("Fenwarobisk 패널의 서버를 이 앱에서 다뤄요")}
            </Dialog.Title>
            <Dialog.Close asChild>
              <button type="button" className="icon-button" aria-label={translate("닫기")} data-tip={translate("닫기")}><X size={16} /></button>
            </Dialog.Close>
          </div>
          <div className="segmented" role="tablist">
            <button type="button" role="tab" aria-selected={side === "ssh"} className={side === "ssh" ? "on" : ""} onClick={() => switchTo("ssh")}>{translate("SSH")}</button>
            <button type="button" role="tab" aria-selected={side === "panel"} className={side === "panel" ? "on" : ""} onClick={() => switchTo("panel")}>Fenwarobisk</button>
          </div>
          <div className="session-body">
            {side === "ssh" ? (
              <SshSide key={serial} adding={adding && serial === 0} callbacks={callbacks} />
            ) : (
              <PanelSide key={serial} adding={adding && serial === 0} callbacks={callbacks} />
            )}
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

// what the back end says against an editor's host is about the whole of it
const NO_FIELDS: Record<string, never> = {};

// ---- SSH --------------------------------------------------------------------

function SshSide({ adding, callbacks }: { adding: boolean; callbacks: SessionCallbacks }) {
  const [hosts, setHosts] = useState<SshHostView[]>([]);
  const [draft, setDraft] = useState<SshDraft | null>(() => (adding ? newSshDraft() : null));
  const [probe, setProbe] = useState<HostKey | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const [tests, setTests] = useState<Record<string, BoxInfo>>({});
  const [scans, setScans] = useState<Record<string, FoundFolder[]>>({});
  const [picker, setPicker] = useState<string | null>(null);

  const reload = useCallback(async () => {
    try {
      setHosts(await commands.listSshHosts());
    } catch (error) {
      showError(errorText(error));
    }
  }, []);
  useEffect(() => void reload(), [reload]);

  // a step of the editor says its refusal inside the editor, others in the notice
  const run = async (marker: string, work: () => Promise<void>, refused: (text: string) => void = showError) => {
    if (busy) return;
    setBusy(marker);
    try {
      await work();
    } catch (error) {
      refused(errorText(error));
    } finally {
      setBusy(null);
    }
  };

  const fetchKey = (refused: (text: string) => void) => draft && run("probe", async () => {
    const key = await commands.probeSshHost(draft.address.trim(), draft.port || 22);
    setProbe(key);
    setDraft((d) => d && { ...d, fingerprint: key.fingerprint });
  }, refused);

  const save = (refused: (text: string) => void) => draft && run("save", async () => {
    await commands.saveSshHost(sshRecord(draft), draft.secret ? draft.secret : null);
    const created = !draft.existing && !draft.root.trim();
    const id = draft.id;
    setDraft(null);
    setProbe(null);
    await reload();
    callbacks.afterSshChange();
    if (!created) return showNotice(translate("SSH 서버를 저장했어요."));
    try {
      const root = await commands.ensureSshRoot(id);
      await reload();
      showNotice(translate("SSH 서버를 저장했어요. 서버 폴더는 {0}에 만들었어요.", [root]));
    } catch (error) {
      showError(errorText(error));
      setPicker(id);
    }
  }, refused);

  const test = (host: SshHostView) => run(host.id, async () => {
    const info = await commands.testSshHost(host.id);
    setTests((t) => ({ ...t, [host.id]: info }));
  });

  const scan = (host: SshHostView) => run(`scan-${host.id}`, async () => {
    const found = await commands.scanRemoteServers(host.id);
    let imported = 0;
    for (const folder of found) {
      try {
        await commands.importRemoteInstance(host.id, folder.path);
        imported++;
      } catch {
        // already registered folders and the like only lower the count
      }
    }
    setScans((s) => ({ ...s, [host.id]: found }));
    await reload();
    if (imported > 0) showNotice(translate("서버 {0}개를 가져왔어요.", [imported]));
    else if (found.length > 0) showNotice(translate("찾은 서버 {0}개가 모두 이미 등록돼 있어요.", [found.length]));
    else showNotice(translate("서버 폴더 위치 아래에서 서버를 찾지 못했어요."));
    if (imported > 0) callbacks.afterImport();
  });

  const remove = async (host: SshHostView) => {
    const ok = await confirm(
      translate("{0}을(를) 지울까요?", [host.name]),
      translate("연결과, 이 연결로 가져온 서버들을 목록에서 빼요. SSH 서버의 파일과 돌고 있는 서버는 그대로예요."),
      translate("지우기"),
      true,
    );
    if (!ok) return;
    try {
      const removed = await commands.deleteSshHost(host.id);
      await reload();
      callbacks.afterSshChange();
      callbacks.afterImport();
      if (removed > 0) showNotice(translate("연결을 지우고 서버 {0}개를 목록에서 뺐어요.", [removed]));
    } catch (error) {
      showError(errorText(error));
    }
  };

  const chooseRoot = async (host: SshHostView, path: string) => {
    try {
      const { hasSecret: _unused, ...record } = host;
      await commands.saveSshHost({ ...record, root: path }, null);
      setPicker(null);
      setScans((s) => {
        const { [host.id]: _gone, ...rest } = s;
        return rest;
      });
      await reload();
      showNotice(translate("서버 폴더 위치를 {0}(으)로 정했어요.", [path || translate("홈 폴더")]));
    } catch (error) {
      showError(errorText(error));
    }
  };

  if (draft) {
    return (
      <SshEditor
        draft={draft}
        probe={probe}
        busy={busy}
        onChange={(change) => setDraft((d) => d && changeSshDraft(d, change))}
        onProbe={(refused) => void fetchKey(refused)}
        onSave={(refused) => void save(refused)}
        onCancel={() => {
          setDraft(null);
          setProbe(null);
        }}
      />
    );
  }

  return (
    <div className="session-list">
      {hosts.map((host) => {
        const info = tests[host.id];
        const found = scans[host.id] ?? [];
        return (
          <div key={host.id} className="session-card" data-host={host.id}>
            <div className="session-card-head">
              <Server size={18} />
              <div className="grow">
                <strong>{host.name}</strong>
                <small>
                  {host.username}@{host.address}
                  {host.port !== 22 ? `:${host.port}` : ""}
                  {" · "}
                  {host.auth === "password" ? translate("비밀번호") : translate("키 파일")}
                </small>
              </div>
              <button type="button" className="btn small" disabled={busy === host.id} onClick={() => void test(host)}>
                <Plug size={14} /> {busy === host.id ? translate("붙는 중…") : translate("연결 시험")}
              </button>
              <button type="button" className="icon-button" aria-label={translate("고치기")} data-tip={translate("고치기")} onClick={() => setDraft(editSshDraft(host))}>
                <Pencil size={15} />
              </button>
              <button type="button" className="icon-button danger" aria-label={translate("지우기")} data-tip={translate("지우기")} onClick={() => void remove(host)}>
                <Trash2 size={15} />
              </button>
            </div>
            <div className={`session-root${host.root ? "" : " unset"}`}>
              <FolderOpen size={15} />
              <span>{translate("서버 폴더 위치")}</span>
              <span className="grow root-path" data-tip={host.root || undefined}>
                {host.root || translate("아직 안 정했어요 · 서버 찾기를 누르면 홈에 drovank 폴더를 만들어요")}
              </span>
              <button type="button" className="btn small" onClick={() => setPicker(picker === host.id ? null : host.id)}>
                {picker === host.id ? translate("닫기") : host.root ? translate("변경") : translate("폴더 고르기")}
              </button>
              <button type="button" className="btn small primary" disabled={busy === `scan-${host.id}`} onClick={() => void scan(host)}>
                <Search size={14} /> {busy === `scan-${host.id}` ? translate("찾는 중…") : translate("서버 찾기")}
              </button>
            </div>
            {picker === host.id && <FolderPicker host={host} onChoose={(path) => void chooseRoot(host, path)} />}
            {found.length > 0 && (
              <div className="session-found">
                <small>{translate("서버 폴더에서 찾은 서버 {0}개", [found.length])}</small>
                {found.map((f) => (
                  <div key={f.path} className="found-row">
                    <span data-tip={f.path}>{f.name}</span>
                    <small>{`${f.core} ${f.version} · :${f.port}`}</small>
                  </div>
                ))}
              </div>
            )}
            {info && <BoxInfoGrid info={info} />}
          </div>
        );
      })}
      <button type="button" className="session-card add" onClick={() => setDraft(newSshDraft())}>
        <Plus size={18} />
        <div>
          <strong>{translate("SSH 서버 추가")}</strong>
          <small>{translate("우분투처럼 딴 컴퓨터에서 도는 서버를 SSH로 붙여요. 그 컴퓨터에 아무것도 깔지 않아요.")}</small>
        </div>
      </button>
    </div>
  );
}

function BoxInfoGrid({ info }: { info: BoxInfo }) {
  const console = info.tmux ? "tmux ✓" : info.screen ? "screen ✓" : null;
  const missing = (info.missingTools ?? []).join(", ");
  return (
    <div className="box-info">
      <dl>
        <dt>{translate("운영체제")}</dt>
        <dd>{info.os || translate("알 수 없음")}</dd>
        <dt>Java</dt>
        <dd className={info.java ? "" : "warn"}>{info.java || translate("못 찾았어요 — sudo apt install openjdk-21-jre-headless")}</dd>
        <dt>{translate("콘솔")}</dt>
        <dd className={console ? "" : "warn"}>{console ?? translate("tmux·screen 없음")}</dd>
        <dt>{translate("돌고 있는 서버")}</dt>
        <dd>{translate("{0}개", [info.servers.length])}</dd>
        <dt>SFTP</dt>
        <dd className={info.sftpError ? "warn" : ""}>{info.sftpError ? translate("안 돼요 — 파일을 읽고 쓸 수 없어요") : "✓"}</dd>
        <dt>{translate("필요한 도구")}</dt>
        <dd className={missing ? "warn" : ""}>{missing || "✓"}</dd>
      </dl>
      {!console && <small className="warn">{translate("켜고 끄고 콘솔을 치려면 tmux가 필요해요: sudo apt install tmux")}</small>}
      {info.sftpError && <small className="warn">{translateBackendText(info.sftpError)}</small>}
      {missing && <small className="warn">{translate("앱이 쓰는 도구가 SSH 서버에 없어요: {0}. 보통 리눅스 도구(GNU coreutils 등)를 깔아주세요.", [missing])}</small>}
    </div>
  );
}

function FolderPicker({ host, onChoose }: { host: SshHostView; onChoose(path: string): void }) {
  const [path, setPath] = useState(host.root);
  const [entries, setEntries] = useState<RemoteEntry[]>([]);
  const [loading, setLoading] = useState(false);

  const browse = useCallback(async (asked: string) => {
    setLoading(true);
    try {
      const list = await commands.browseRemoteDir(host.id, asked);
      setEntries(list);
      setPath(pickerPath(asked, list));
    } catch (error) {
      showError(errorText(error));
    } finally {
      setLoading(false);
    }
  }, [host.id]);
  useEffect(() => void browse(host.root), [browse, host.root]);

  const up = pickerUp(path);
  const servers = entries.filter((e) => e.looksLikeServer).length;
  return (
    <div className="folder-picker">
      <div className="picker-bar">
        <button type="button" className="btn small" disabled={loading || up === null} onClick={() => up !== null && void browse(up)}>
          {translate("위 폴더")}
        </button>
        <span className="mono">{path || translate("홈 폴더")}</span>
      </div>
      <div className="picker-list">
        {loading && entries.length === 0 ? (
          <small>{translate("불러오는 중…")}</small>
        ) : entries.length === 0 ? (
          <small>{translate("하위 폴더가 없어요.")}</small>
        ) : (
          entries.map((e) => (
            <button key={e.path} type="button" className="picker-row" disabled={loading} onClick={() => void browse(e.path)}>
              <FolderOpen size={14} /> {e.name}
              {e.looksLikeServer && <span className="chip">{translate("서버")}</span>}
            </button>
          ))
        )}
      </div>
      <div className="picker-foot">
        <small>{servers > 0 ? translate("이 폴더 안에 서버 {0}개가 보여요.", [servers]) : translate("서버 폴더들을 담은 폴더로 들어간 뒤 정해주세요.")}</small>
        <button type="button" className="btn small primary" disabled={loading || !path} onClick={() => onChoose(path)}>
          {translate("여기로 정하기")}
        </button>
      </div>
    </div>
  );
}

function SshEditor({ draft, probe, busy, onChange, onProbe, onSave, onCancel }: {
  draft: SshDraft;
  probe: HostKey | null;
  busy: string | null;
  onChange(change: Partial<SshDraft>): void;
  onProbe(refused: (text: string) => void): void;
  onSave(refused: (text: string) => void): void;
  onCancel(): void;
}) {
  const ready = addressReady(draft);
  const error = useFormError(NO_FIELDS);
  const title = draft.existing ? translate("{0} 고치기", [draft.name || draft.address]) : translate("새 SSH 연결");
  const step = (done: boolean, n: string) => <span className={`step-mark${done ? " done" : ""}`}>{done ? <Check size={12} /> : n}</span>;
  const pickKey = async () => {
    try {
      const path = await openNativeFile({});
      if (path) onChange({ keyPath: path });
    } catch (error) {
      showError(errorText(error));
    }
  };
  return (
    <div className="ssh-editor">
      <h3>{title}</h3>
      <section className="step">
        <h4>{step(ready, "1")} {translate("주소")}</h4>
        <div className="field-grid">
          <label>{translate("이름")}<input value={draft.name} placeholder={translate("거실 우분투")} onChange={(e) => onChange({ name: e.target.value })} /></label>
          <label>{translate("주소")}<input value={draft.address} placeholder="192.168.0.10" spellCheck={false} onChange={(e) => onChange({ address: e.target.value })} /></label>
          <label>{translate("포트")}<input type="number" value={draft.port} onChange={(e) => onChange({ port: portOf(e.target.value) })} /></label>
          <label>{translate("사용자 이름")}<input value={draft.username} placeholder="ubuntu" spellCheck={false} onChange={(e) => onChange({ username: e.target.value })} /></label>
        </div>
      </section>
      <section className="step">
        <h4>{step(draft.fingerprint !== "", "2")} {translate("호스트 키 확인")}</h4>
        <button type="button" className="btn small" disabled={!draft.address.trim() || busy === "probe"} onClick={() => {
          error.clear();
          onProbe(error.fail);
        }}>
          <ShieldCheck size={14} />{" "}
          {busy === "probe" ? translate("확인하는 중…") : draft.fingerprint ? translate("다시 확인") : translate("호스트 키 받기")}
        </button>
        {probe && draft.fingerprint ? (
          <div className="host-key">
            <code data-fingerprint={probe.fingerprint}>{`${probe.algorithm} ${probe.fingerprint}`}</code>
            {probe.changed ? (
              <small className="warn">{translate("⚠ 전에 등록할 때와 지문이 달라요. SSH 서버를 다시 설치한 게 아니라면 저장하지 마세요.")}</small>
            ) : (
              <small>{translate("SSH 서버에서 ")}<code>ssh-keygen -lf /etc/ssh/ssh_host_ed25519_key.pub</code>{translate("로 견줘 보세요.")}</small>
            )}
          </div>
        ) : draft.fingerprint ? (
          <div className="host-key"><code data-fingerprint={draft.fingerprint}>{draft.fingerprint}</code></div>
        ) : (
          <small>{translate("비밀번호를 보내기 전에 그 컴퓨터가 맞는지 지문으로 봐요. 로그인 정보는 안 보내요.")}</small>
        )}
      </section>
      <section className="step">
        <h4>{step(false, "3")} {translate("로그인")}</h4>
        <div className="segmented small">
          <button type="button" className={draft.auth === "password" ? "on" : ""} onClick={() => onChange({ auth: "password" })}>{translate("비밀번호")}</button>
          <button type="button" className={draft.auth === "key" ? "on" : ""} onClick={() => onChange({ auth: "key" })}>{translate("키 파일")}</button>
        </div>
        {draft.auth === "key" && (
          <div className="key-path">
            <span className="mono">{draft.keyPath || translate("아직 안 골랐어요")}</span>
            <button type="button" className="btn small" disabled={!hasNativeOpen()} onClick={() => void pickKey()}>{translate("개인 키 고르기")}</button>
          </div>
        )}
        <label>
          {draft.auth === "key" ? translate("키 암호 (없으면 비워 두세요)") : translate("비밀번호")}
          <input
            type="password"
            value={draft.secret}
            autoComplete="off"
            placeholder={draft.existing ? translate("비워 두면 전에 넣은 것 그대로예요") : undefined}
            onChange={(e) => onChange({ secret: e.target.value })}
          />
        </label>
      </section>
      {error.general()}
      <div className="editor-buttons">
        <button type="button" className="btn" onClick={onCancel}>{translate("취소")}</button>
        <button
          type="button"
          className="btn primary"
          disabled={!canSaveSsh(draft) || busy === "save"}
          data-tip={draft.fingerprint ? undefined : translate("먼저 호스트 키를 확인해주세요")}
          onClick={() => {
            error.clear();
            onSave(error.fail);
          }}
        >
          {busy === "save" ? translate("저장하는 중…") : translate("저장")}
        </button>
      </div>
    </div>
  );
}

// ---- panel ------------------------------------------------------------------

interface Probe {
  servers: { identifier: string; name: string; node: string; port: number; suspended: boolean }[];
  daemon: string;
  permissions: string[];
  username: string;
  admin: boolean;
  accountKey: boolean;
}

function PanelSide({ adding, callbacks }: { adding: boolean; callbacks: SessionCallbacks }) {
  const [hosts, setHosts] = useState<PanelHostView[]>([]);
  const [form, setForm] = useState<PanelDraft | null>(() => (adding ? newPanelDraft() : null));
  const [busy, setBusy] = useState<"test" | "save" | null>(null);
  const [probe, setProbe] = useState<Probe | null>(null);
  // the host whose new-server form is open under its card
  const [creating, setCreating] = useState<string | null>(null);

  const reload = useCallback(async () => {
    try {
      setHosts(await commands.listPanelHosts());
    } catch (error) {
      showError(errorText(error));
    }
  }, []);
  useEffect(() => void reload(), [reload]);

  const test = async (refused: (text: string) => void) => {
    if (!form || !api.testPanelHost) return;
    setBusy("test");
    setProbe(null);
    try {
      const { key, appKey } = panelKeys(form);
      setProbe((await api.testPanelHost(form.url, key, appKey, form.role, form.id || null)) as Probe);
    } catch (error) {
      refused(errorText(error));
    } finally {
      setBusy(null);
    }
  };

  const save = async (refused: (text: string) => void) => {
    if (!form) return;
    setBusy("save");
    try {
      const { key, appKey } = panelKeys(form);
      const id = form.id || `panel-${Date.now().toString(36)}`;
      const hidden = hosts.find((h) => h.id === form.id)?.hidden ?? [];
      await commands.savePanelHost({ id, name: form.name, url: form.url, role: form.role, hidden }, key, appKey);
      showNotice(translate("패널을 저장했어요."));
      setForm(null);
      setProbe(null);
      await reload();
      callbacks.afterPanelChange();
    } catch (error) {
      refused(errorText(error));
    } finally {
      setBusy(null);
    }
  };

  const remove = async (host: PanelHostView) => {
    const ok = await confirm(
      translate("{0}을(를) 목록에서 지울까요?", [host.name]),
      translate("앱에서만 지워요. 이 패널에서 가져온 서버들도 목록에서 빠지고, 패널과 그 안의 서버는 그대로예요. API 키도 함께 지웁니다."),
      translate("지우기"),
      true,
    );
    if (!ok) return;
    try {
      const removed = await commands.deletePanelHost(host.id);
      showNotice(removed > 0 ? translate("{0}을(를) 지우고 서버 {1}개를 목록에서 뺐어요.", [host.name, removed]) : translate("{0}을(를) 지웠어요.", [host.name]));
      await reload();
      callbacks.afterPanelChange();
    } catch (error) {
      showError(errorText(error));
    }
  };

  const formView = form && (
    <PanelForm form={form} busy={busy} probe={probe} canTest={api.testPanelHost !== undefined}
      onChange={(change) => {
        if (change.role && change.role !== form.role) setProbe(null);
        setForm({ ...form, ...change });
      }}
      onTest={(refused) => void test(refused)} onSave={(refused) => void save(refused)} onCancel={() => { setForm(null); setProbe(null); }} />
  );

  return (
    <div className="session-list">
      {hosts.map((host) => (
        <div key={host.id} className="session-card" data-panel={host.id}>
          <div className="session-card-head">
            <Cloud size={18} />
            <div className="grow">
              <strong>{host.name} <span className="chip">{host.role === "admin" ? translate("관리자") : translate("사용자")}</span></strong>
              <small>{host.url}</small>
            </div>
            {panelKeyMissing(host) && <span className="chip warn">{translate("키 없음")}</span>}
            {host.role === "admin" && host.hasAppKey && creating !== host.id && (
              <button type="button" className="btn small" onClick={() => { setCreating(host.id); setForm(null); setProbe(null); }}>
                <Plus size={14} /> {translate("서버 만들기")}
              </button>
            )}
            <button type="button" className="icon-button" aria-label={translate("고치기")} data-tip={translate("고치기")} onClick={() => { setForm(editPanelDraft(host)); setProbe(null); setCreating(null); }}>
              <Pencil size={15} />
            </button>
            <button type="button" className="icon-button danger" aria-label={translate("지우기")} data-tip={translate("지우기")} onClick={() => void remove(host)}>
              <Trash2 size={15} />
            </button>
          </div>
          {form?.id === host.id && formView}
          {creating === host.id && form?.id !== host.id && (
            <CreatePanelServer hostId={host.id} onCancel={() => setCreating(null)}
              onDone={() => { setCreating(null); callbacks.afterPanelChange(); }} />
          )}
        </div>
      ))}
      {form && !form.id ? (
        <div className="session-card">{formView}</div>
      ) : (
        <button type="button" className="btn" onClick={() => { setForm(newPanelDraft()); setProbe(null); }}>
          <Plus size={14} /> {translate("패널 추가")}
        </button>
      )}
      {hosts.length === 0 && !form && (
        <p className="session-hint">{translate("Fenwarobisk 패널을 등록하면 그 안의 서버를 이 앱에서 켜고 끄고 콘솔을 볼 수 있어요.")}</p>
      )}
    </div>
  );
}

function PanelForm({ form, busy, probe, canTest, onChange, onTest, onSave, onCancel }: {
  form: PanelDraft;
  busy: "test" | "save" | null;
  probe: Probe | null;
  canTest: boolean;
  onChange(change: Partial<PanelDraft>): void;
  onTest(refused: (text: string) => void): void;
  onSave(refused: (text: string) => void): void;
  onCancel(): void;
}) {
  const editing = form.id !== "";
  const error = useFormError(NO_FIELDS);
  const keyHolder = editing ? translate("그대로 두려면 비워두세요") : "ptlc_…";
  const blocked = busy !== null || !panelFormReady(form);
  const missing = probe ? missingPermissions(probe.permissions) : null;
  return (
    <div className="panel-form">
      <label>{translate("이름")}<input value={form.name} placeholder={translate("우리 패널")} onChange={(e) => onChange({ name: e.target.value })} /></label>
      <label>
        {translate("패널 주소")}
        <input value={form.url} spellCheck={false} placeholder="http://192.168.0.20 · https://panel.example.com" onChange={(e) => onChange({ url: e.target.value })} />
      </label>
      <div className="role-row">
        <span>{translate("역할")}</span>
        <div className="segmented small">
          <button type="button" className={form.role === "user" ? "on" : ""} onClick={() => onChange({ role: "user" })}>{translate("사용자")}</button>
          <button type="button" className={form.role === "admin" ? "on" : ""} onClick={() => onChange({ role: "admin" })}>{translate("관리자")}</button>
        </div>
        <small>{form.role === "admin" ? translate("패널의 서버 전부를 보고, 새 서버도 만들 수 있어요.") : translate("이 키 계정의 서버(초대받은 것 포함)만 보고 다뤄요.")}</small>
      </div>
      {form.role === "admin" && (
        <label>
          {translate("Application API 키")}
          <input type="password" autoComplete="off" value={form.appKey} placeholder={editing ? keyHolder : "ptla_…"} onChange={(e) => onChange({ appKey: e.target.value })} />
        </label>
      )}
      <label>
        {form.role === "admin" ? translate("계정 API 키 (선택)") : translate("계정 API 키")}
        <input type="password" autoComplete="off" value={form.key} placeholder={keyHolder} onChange={(e) => onChange({ key: e.target.value })} />
      </label>
      <p className="hint">
        <Info size={14} />{" "}
        {form.role === "admin"
          ? translate("Application 키는 관리자 화면의 Application API에서 만들어주세요(서버 읽기·쓰기, 노드·할당·사용자·에그 읽기). 계정 키는 켜기·정지·콘솔에 쓰여요 — Application 키로는 그 일을 못 해요.")
          : translate("패널에 로그인해서 계정 화면의 API 자격 증명(API Credentials)에서 만들어주세요. 만들 때 한 번만 보여 줘요.")}
      </p>
      {probe && (
        <div className="probe-result">
          <div>
            <Check size={14} /> {translate("키가 통해요 · 서버 {0}개", [probe.servers.length])}
            {probe.username && ` · ${probe.username}${probe.admin ? translate(" (관리자)") : ""}`}
            {probe.daemon && ` · ${probe.daemon}`}
          </div>
          {!probe.accountKey && <small>{translate("계정 키가 없어서 서버를 만들고 보는 것까지만 돼요. 켜기·정지·콘솔은 계정 키를 넣으면 돼요.")}</small>}
          {probe.servers.length === 0 ? (
            <small>{translate("이 키로 닿는 서버가 없어요. 패널에서 그 서버에 권한이 있는지 확인해주세요.")}</small>
          ) : (
            probe.servers.slice(0, 8).map((s) => (
              <div key={s.identifier} className="probe-server">
                <strong>{s.name}</strong> <span className="mono">{s.identifier}</span>
                {s.node && <span>{s.node}</span>}
                {s.port > 0 && <span className="mono">:{s.port}</span>}
                {s.suspended && <span className="chip warn">{translate("정지된 서버")}</span>}
              </div>
            ))
          )}
          {missing && (
            <small>{missing.length > 0 ? translate("이 패널에서 막혀 있는 것: {0}", [missing.map((m) => translate(m)).join(", ")]) : translate("필요한 권한이 다 열려 있어요.")}</small>
          )}
        </div>
      )}
      {error.general()}
      {/* in the order of every form of the app: cancel first, the primary last */}
      <div className="editor-buttons">
        <button type="button" className="btn" disabled={busy !== null} onClick={onCancel}>{translate("취소")}</button>
        {canTest && (
          <button type="button" className="btn" disabled={blocked} onClick={() => {
            error.clear();
            onTest(error.fail);
          }}>{busy === "test" ? translate("두드리는 중…") : translate("연결 시험")}</button>
        )}
        <button type="button" className="btn primary" disabled={blocked} onClick={() => {
          error.clear();
          onSave(error.fail);
        }}>{busy === "save" ? translate("저장하는 중…") : translate("저장")}</button>
      </div>
    </div>
  );
}
