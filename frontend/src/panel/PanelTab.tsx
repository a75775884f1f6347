// The pages of the panel-only tabs: each asks the panel afresh on every visit.
import { useState } from "react";
import { Cloud, Database, Lock, Package, Plus, Users } from "lucide-react";
import type { PanelTabId } from "../app/navigation";
import { commands, type PanelStartup } from "../bindings";
import { errorText } from "../bridge";
import { translate } from "../i18n/runtime";
import { fullReload, type ServerRow } from "../servers/state";
import { confirm, prompt } from "../shell/dialogs";
import { EmptyState } from "../shell/EmptyState";
import { showError, showNotice } from "../shell/notices";
import { remoteHosts } from "../places/places";
import { useStore } from "../store";
import { nameConfirmed, panelApi, rowsOf, type Json } from "./model";
import { SchedulesTab } from "./ScheduleTab";
import { SoftwareTab } from "./SoftwareTab";
import { ActivityList, Badge, Banner, CopyButton, Placeholder, copyText, runAction, useLoad } from "./shared";
import { panelTabContext, type PanelTabContext } from "./tabs";

type PanelServer = ServerRow & { panelServer?: string; panelDaemon?: string };

function DatabasesTab({ ctx }: { ctx: PanelTabContext }) {
  const { data, reload } = useLoad(async () => rowsOf(await ctx.request("GET", `${ctx.base}/databases?include=password`)), [ctx.base], []);
  const [shown, setShown] = useState<string | null>(null);
  const add = async () => {
    const name = await prompt(translate("새 데이터베이스"), translate("이름"), "", translate("만들기"));
    if (!name) return;
    await runAction(() => ctx.request("POST", `${ctx.base}/databases`, { database: name, remote: "%" }), translate("데이터베이스를 만들었어요."), reload);
  };
  return (
    <div className="panel-tab">
      <div className="panel-head">
        <p className="muted">{translate("플러그인이 쓰는 MySQL 데이터베이스예요. 패널의 데이터베이스 호스트에 만들어져요.")}</p>
        <button type="button" className="btn primary" onClick={() => void add()}><Plus size={14} /> {translate("데이터베이스 추가")}</button>
      </div>
      {data === null ? (
        <Placeholder height={120} />
      ) : data.length === 0 ? (
        <EmptyState icon={Database} title={translate("데이터베이스가 없어요")} hint={translate("LuckPerms·CoreProtect처럼 MySQL을 쓰는 플러그인이 있으면 만들어 연결 정보를 넣어주세요.")} />
      ) : (
        <ul className="panel-rows">
          {data.map((d) => {
            const address = `${d.host?.address ?? ""}:${d.host?.port ?? ""}`;
            const password: string = d.relationships?.password?.attributes?.password ?? "";
            return (
              <li key={d.id} className="panel-row">
                <div className="grow">
                  <strong>{d.name}</strong>
                  <dl className="pairs">
                    <dt>{translate("주소")}</dt><dd className="mono">{address} <CopyButton text={address} /></dd>
                    <dt>{translate("사용자")}</dt><dd className="mono">{d.username} <CopyButton text={d.username ?? ""} /></dd>
                    <dt>{translate("비밀번호")}</dt>
                    <dd>
                      <button type="button" className="link mono" onClick={() => (shown === d.id ? copyText(password) : setShown(d.id))}>
                        {shown === d.id ? password || "—" : "••••••••"}
                      </button>
                    </dd>
                    <dt>{translate("접속 허용")}</dt><dd className="mono">{d.connections_from}</dd>
                  </dl>
                </div>
                <div className="row-buttons">
                  <button type="button" className="btn small" onClick={async () => {
                    if (await confirm(translate("비밀번호를 새로 만들까요?"), translate("플러그인 설정에 적어 둔 옛 비밀번호는 더 안 돼요."), translate("바꾸기")))
                      await runAction(() => ctx.request("POST", `${ctx.base}/databases/${d.id}/rotate-password`), translate("비밀번호를 바꿨어요."), reload);
                  }}>{translate("비밀번호 바꾸기")}</button>
                  <button type="button" className="btn small danger" onClick={async () => {
                    if (await confirm(translate("데이터베이스를 삭제할까요?"), translate("안의 자료가 모두 사라지고 되돌릴 수 없어요."), translate("삭제"), true))
                      await runAction(() => ctx.request("DELETE", `${ctx.base}/databases/${d.id}`), translate("데이터베이스를 삭제했어요."), reload);
                  }}>{translate("삭제")}</button>
                </div>
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}

function NetworkTab({ ctx }: { ctx: PanelTabContext }) {
  const { data, reload } = useLoad(async () => rowsOf(await ctx.request("GET", `${ctx.base}/network/allocations`)), [ctx.base], []);
  const path = (a: Json) => `${ctx.base}/network/allocations/${a.id}`;
  return (
    <div className="panel-tab">
      <div className="panel-head">
        <p className="muted">{translate("이 서버에 붙은 포트예요. 기본 포트가 마인크래프트 접속 주소예요.")}</p>
        <button type="button" className="btn primary" onClick={() => void runAction(() => ctx.request("POST", `${ctx.base}/network/allocations`), translate("포트를 하나 더 받았어요."), reload)}>
          <Plus size={14} /> {translate("포트 추가")}
        </button>
      </div>
      {data === null ? (
        <Placeholder height={120} />
      ) : (
        <ul className="panel-rows">
          {data.map((a) => (
            <li key={a.id} className="panel-row">
              <div className="grow">
                <div className="row-title">
                  <strong className="mono">{a.ip_alias || a.ip}:{a.port}</strong>
                  {a.is_default && <Badge tone="ok">{translate("기본")}</Badge>}
                </div>
                <small>{a.notes || translate("메모 없음")}</small>
              </div>
              <div className="row-buttons">
                <button type="button" className="btn small" onClick={async () => {
                  const notes = await prompt(translate("포트 메모"), translate("메모"), a.notes ?? "", translate("저장"));
                  if (notes !== null) await runAction(() => ctx.request("POST", path(a), { notes }), null, reload);
                }}>{translate("메모")}</button>
                {!a.is_default && (
                  <>
                    <button type="button" className="btn small" onClick={() => void runAction(() => ctx.request("POST", `${path(a)}/primary`), translate("기본 포트를 바꿨어요. 다음 시작부터 적용돼요."), reload)}>
                      {translate("기본으로")}
                    </button>
                    <button type="button" className="btn small danger" onClick={async () => {
                      if (await confirm(translate("포트를 뗄까요?"), `${a.ip}:${a.port}`, translate("떼기"), true))
                        await runAction(() => ctx.request("DELETE", path(a)), translate("포트를 뗐어요."), reload);
                    }}>{translate("삭제")}</button>
                  </>
                )}
              </div>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

const STARTING_PERMISSIONS = ["control.console", "control.start", "control.stop", "control.restart"];

function SubusersTab({ ctx }: { ctx: PanelTabContext }) {
  const { data, reload } = useLoad(async () => {
    const [users, catalogue] = await Promise.all([
      ctx.request("GET", `${ctx.base}/users`),
      ctx.request("GET", "/api/client/permissions").catch(() => null),
    ]);
    const groups = Object.entries((catalogue?.attributes?.permissions ?? {}) as Record<string, { keys?: Record<string, string> }>)
      .filter(([group]) => group !== "websocket");
    return { users: rowsOf(users), groups };
  }, [ctx.base], { users: [], groups: [] });
  const [form, setForm] = useState<{ uuid?: string; email: string; permissions: string[] } | null>(null);
  const save = async (f: NonNullable<typeof form>) => {
    const path = f.uuid ? `${ctx.base}/users/${f.uuid}` : `${ctx.base}/users`;
    await runAction(() => ctx.request("POST", path, { email: f.email, permissions: f.permissions }), translate("하위 사용자를 저장했어요."), reload);
    setForm(null);
  };
  return (
    <div className="panel-tab">
      <div className="panel-head">
        <p className="muted">{translate("패널 계정이 있는 친구를 이 서버에만 들입니다. 할 수 있는 일을 골라 주세요.")}</p>
        {!form && <button type="button" className="btn primary" onClick={() => setForm({ email: "", permissions: [...STARTING_PERMISSIONS] })}><Plus size={14} /> {translate("사용자 추가")}</button>}
      </div>
      {form && data && (
        <div className="panel-form card">
          <label>
            {translate("이메일")}
            <input autoFocus value={form.email} readOnly={Boolean(form.uuid)} onChange={(e) => setForm({ ...form, email: e.target.value })} />
          </label>
          <div className="permission-groups">
            {data.groups.map(([group, { keys }]) => (
              <fieldset key={group} className="permission-group">
                <legend>{group}</legend>
                {Object.entries(keys ?? {}).map(([key, description]) => {
                  const value = `${group}.${key}`;
                  const on = form.permissions.includes(value);
                  return (
                    <label key={key} className="check" data-tip={description}>
                      <input type="checkbox" checked={on} onChange={() => setForm({ ...form, permissions: on ? form.permissions.filter((p) => p !== value) : [...form.permissions, value] })} />
                      {key}
                    </label>
                  );
                })}
              </fieldset>
            ))}
          </div>
          <div className="editor-buttons">
            <button type="button" className="btn" onClick={() => setForm(null)}>{translate("취소")}</button>
            <button type="button" className="btn primary" disabled={!form.email.includes("@")} onClick={() => void save(form)}>{translate("저장")}</button>
          </div>
        </div>
      )}
      {data === null ? (
        <Placeholder height={120} />
      ) : data.users.length === 0 && !form ? (
        <EmptyState icon={Users} title={translate("하위 사용자가 없어요")} hint={translate("친구에게 이 서버의 콘솔이나 파일을 맡기려면 추가해주세요.")} />
      ) : (
        <ul className="panel-rows">
          {data.users.map((u) => (
            <li key={u.uuid} className="panel-row">
              <div className="grow">
                <div className="row-title"><strong>{u.username}</strong> <small>{u.email}</small></div>
                <small>{translate("권한 {0}개", [(u.permissions ?? []).length])}</small>
              </div>
              <div className="row-buttons">
                <button type="button" className="btn small" onClick={() => setForm({ uuid: u.uuid, email: u.email, permissions: [...(u.permissions ?? [])] })}>{translate("권한 고치기")}</button>
                <button type="button" className="btn small danger" onClick={async () => {
                  if (await confirm(translate("하위 사용자를 뺄까요?"), u.email, translate("빼기"), true))
                    await runAction(() => ctx.request("DELETE", `${ctx.base}/users/${u.uuid}`), translate("하위 사용자를 뺐어요."), reload);
                }}>{translate("삭제")}</button>
              </div>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

/** The start variables the egg leaves open; also the overview of a panel server. */
export function StartVariablesCard({ server }: { server: PanelServer }) {
  const { data, reload } = useLoad<PanelStartup>(() => panelApi.panelStartup!(server.id), [server.id]);
  const hosts = useStore(remoteHosts);
  const [edits, setEdits] = useState<Record<string, string>>({});
  const [saving, setSaving] = useState<string | null>(null);
  const panelName = hosts.panel.find((h) => h.id === server.panelHost)?.name || translate("패널");
  const save = async (env: string, value: string) => {
    setSaving(env);
    try {
      await panelApi.setPanelVariable!(server.id, env, value);
      showNotice(translate("{0}을(를) 바꿨어요. 다음에 시작할 때 적용돼요.", [env]));
      setEdits(({ [env]: _, ...rest }) => rest);
      reload();
    } catch (error) {
      showError(errorText(error));
    } finally {
      setSaving(null);
    }
  };
  return (
    <section className="card start-variables">
      <div className="card-head">
        <h2><Cloud size={14} /> {translate("시작 설정")}</h2>
        <small className="muted">{translate("{0}에서 정해요", [panelName])}</small>
      </div>
      {data === null ? (
        <div className="skeleton-row" />
      ) : (
        <>
          <p className="muted small">{translate("패널 서버는 Java·메모리를 패널(에그·서버 한도)이 정해요. 에그가 열어 둔 변수는 여기서 고칠 수 있고, 다음 시작부터 적용돼요.")}</p>
          <dl className="pairs">
            {data.command && (<><dt>{translate("실제로 실행될 명령")}</dt><dd className="code-text ellipsis" data-tip={data.command}>{data.command}</dd></>)}
            {data.dockerImage && (<><dt>{translate("도커 이미지")}</dt><dd className="mono">{data.dockerImage}</dd></>)}
          </dl>
          {data.variables.length === 0 ? (
            <p className="muted">{translate("이 에그에는 고칠 시작 변수가 없어요.")}</p>
          ) : (
            <ul className="variable-rows">
              {data.variables.map((v) => {
                const text = edits[v.env] ?? v.value;
                const changed = v.editable && text !== v.value;
                return (
                  <li key={v.env} className="variable-row">
                    <div data-tip={v.description}><strong>{v.name || v.env}</strong> <small className="code-text">{v.env}</small></div>
                    <input value={text} placeholder={v.defaultValue} readOnly={!v.editable}
                      onChange={(e) => setEdits({ ...edits, [v.env]: e.target.value })}
                      onKeyDown={(e) => e.key === "Enter" && changed && void save(v.env, text)} />
                    {!v.editable ? (
                      <span className="chip subtle"><Lock size={12} /> {translate("잠김")}</span>
                    ) : changed ? (
                      <button type="button" className="btn small primary" disabled={saving === v.env} onClick={() => void save(v.env, text)}>{translate("저장")}</button>
                    ) : null}
                  </li>
                );
              })}
            </ul>
          )}
        </>
      )}
    </section>
  );
}

function StartupTab({ ctx, server }: { ctx: PanelTabContext; server: PanelServer }) {
  const { data, reload } = useLoad(async () => {
    const [record, startup] = await Promise.all([ctx.request("GET", `/api/client/servers/${ctx.shortId}`), ctx.request("GET", `${ctx.base}/startup`)]);
    const current: string = record?.attributes?.docker_image ?? "";
    const images = Object.entries((startup?.meta?.docker_images ?? {}) as Record<string, string>).map(([label, image]) => ({ label, image, tip: image }));
    if (current && !images.some((i) => i.image === current)) images.unshift({ label: current, image: current, tip: translate("에그 목록에 없는 이미지") });
    return { current, images };
  }, [ctx.base]);
  const [busy, setBusy] = useState(false);
  const change = async (image: string) => {
    const chosen = data?.images.find((i) => i.image === image);
    if (!chosen || image === data?.current) return;
    if (!(await confirm(translate("도커 이미지를 바꿀까요?"), `${chosen.label} — ${translate("다음 시작부터 이 Java로 돌아요.")}`, translate("바꾸기")))) return;
    setBusy(true);
    await runAction(() => ctx.request("PUT", `${ctx.base}/settings/docker-image`, { docker_image: image }), translate("도커 이미지를 바꿨어요."), reload);
    setBusy(false);
  };
  return (
    <div className="panel-tab" tabIndex={0} aria-label={translate("시작 설정")}>
      <div className="panel-row card">
        <Package size={18} />
        <div className="grow">
          <strong>{translate("도커 이미지")}</strong>
          <small>{translate("서버가 도는 Java 판입니다. 바꾸면 다음 시작부터 적용돼요.")}</small>
        </div>
        {data === null ? (
          <Placeholder height={32} />
        ) : (
          <select aria-label={translate("도커 이미지")} value={data.current} disabled={busy || data.images.length === 0} onChange={(e) => void change(e.target.value)}>
            {data.images.map((i) => <option key={i.image} value={i.image} title={i.tip}>{i.label}</option>)}
          </select>
        )}
      </div>
      <StartVariablesCard server={server} />
    </div>
  );
}

function SettingsTab({ ctx, server }: { ctx: PanelTabContext; server: PanelServer }) {
  const { data, reload } = useLoad(async () => {
    const [record, account] = await Promise.all([
      ctx.request("GET", `/api/client/servers/${ctx.shortId}`),
      ctx.request("GET", "/api/client/account").catch(() => null),
    ]);
    return { record: record?.attributes ?? {}, username: (account?.attributes?.username as string | undefined) ?? "" };
  }, [ctx.base]);
  if (data === null) return <div className="panel-tab"><Placeholder height={120} /></div>;
  const name: string = data.record.name || server.name;
  const description: string = data.record.description ?? "";
  const sftp = data.record.sftp_details;
  const address = sftp?.ip ? `sftp://${sftp.ip}:${sftp.port}` : "";
  const user = data.username ? `${data.username}.${ctx.shortId}` : "";

  const rename = async () => {
    const answer = await prompt(translate("서버 이름 바꾸기"), translate("새 이름"), name, translate("바꾸기"));
    if (!answer || answer === name) return;
    await runAction(() => ctx.request("POST", `${ctx.base}/settings/rename`, { name: answer }), translate("패널에서 이름을 바꿨어요."), reload);
    // the list takes the panel's new name
    try {
      await commands.syncPanelServers();
    } catch {
      // the next sync brings it
    }
    await fullReload();
  };
  const describe = async () => {
    const answer = await prompt(translate("서버 설명"), translate("설명"), description, translate("저장"));
    if (answer === null) return;
    await runAction(() => ctx.request("POST", `${ctx.base}/settings/rename`, { name, description: answer }), translate("설명을 바꿨어요."), reload);
  };
  const reinstall = async () => {
    const answer = await prompt(translate("재설치할까요?"), translate("확인하려면 서버 이름을 그대로 적어주세요"), "", translate("재설치"), true);
    const confirmed = nameConfirmed(answer, name);
    if (confirmed === null) return;
    if (!confirmed) return showError(translate("서버 이름이 달라서 재설치하지 않았어요."));
    await runAction(() => ctx.request("POST", `${ctx.base}/settings/reinstall`), translate("재설치를 시작했어요."));
  };

  return (
    <div className="panel-tab">
      <div className="panel-row card">
        <div className="grow">
          <small>{translate("서버 이름")}</small>
          <strong>{name}{description ? ` · ${description}` : ""}</strong>
        </div>
        <div className="row-buttons">
          <button type="button" className="btn small" onClick={() => void rename()}>{translate("이름 바꾸기")}</button>
          <button type="button" className="btn small" onClick={() => void describe()}>{translate("설명")}</button>
        </div>
      </div>
      <section className="card">
        <h2>{translate("SFTP 접속 정보")}</h2>
        <p className="muted small">{translate("FileZilla 같은 프로그램으로 붙을 때 씁니다. 비밀번호는 패널 계정 비밀번호예요. 앱의 SFTP 칸에서는 따로 안 적어도 돼요.")}</p>
        <dl className="pairs">
          <dt>{translate("주소")}</dt><dd className="mono">{address || "—"} {address && <CopyButton text={address} />}</dd>
          <dt>{translate("사용자")}</dt><dd className="mono">{user || "—"} {user && <CopyButton text={user} />}</dd>
        </dl>
      </section>
      <div className="panel-row card danger-zone">
        <div className="grow">
          <strong>{translate("재설치")}</strong>
          <small>{translate("에그의 설치 스크립트를 다시 돌려요. 서버 파일이 바뀔 수 있어요.")}</small>
        </div>
        <button type="button" className="btn danger" onClick={() => void reinstall()}>{translate("재설치")}</button>
      </div>
    </div>
  );
}

function ActivityTab({ ctx }: { ctx: PanelTabContext }) {
  const { data } = useLoad(async () => rowsOf(await ctx.request("GET", `${ctx.base}/activity?include=actor&per_page=50`)), [ctx.base], []);
  return (
    <div className="panel-tab">
      <Banner>{translate("패널이 적어 둔 이 서버의 일이에요(최근 50개). 앱에서 한 일도 여기 남아요.")}</Banner>
      {data === null ? <Placeholder height={120} /> : <ActivityList rows={data} />}
    </div>
  );
}

export function PanelTab({ server, tab }: { server: PanelServer; tab: PanelTabId }) {
  const ctx = panelTabContext(server);
  switch (tab) {
    case "databases":
      return <DatabasesTab ctx={ctx} />;
    case "network":
      return <NetworkTab ctx={ctx} />;
    case "subusers":
      return <SubusersTab ctx={ctx} />;
    case "startup":
      return <StartupTab ctx={ctx} server={server} />;
    case "schedules":
      return <SchedulesTab ctx={ctx} />;
    case "psettings":
      return <SettingsTab ctx={ctx} server={server} />;
    case "activity":
      return <ActivityTab ctx={ctx} />;
    case "software":
      return <SoftwareTab ctx={ctx} />;
  }
}
