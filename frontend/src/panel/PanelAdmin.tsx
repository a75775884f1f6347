// The panel administration page: an administrator host's servers, users, nodes
// and eggs through the Application API, and every host's own servers, keys and
// activity through the Client API.
import { useEffect, useMemo, useState } from "react";
import { Blocks, Cloud, Plus, RefreshCw, X } from "lucide-react";
import { commands } from "../bindings";
import { errorText } from "../bridge";
import { useNavigation } from "../app/navigation";
import { msg, translate } from "../i18n/runtime";
import { reloadRemoteHosts, remoteHosts, syncPanelsNow, type PanelHostRow } from "../places/places";
import { fullReload } from "../servers/state";
import { confirm, prompt } from "../shell/dialogs";
import { EmptyState } from "../shell/EmptyState";
import { showError, showNotice } from "../shell/notices";
import { useStore } from "../store";
import { CreatePanelServer } from "./CreatePanelServer";
import {
  LIMIT_FIELDS, cpuText, figureText, limitsBody, limitsForm, madeKey, nameConfirmed, nameOrId, nodeMeter, pageThrough, panelRequest, portParts, rowsOf, sizeText, userBody,
  adminRowActions, type Json, type LimitsForm, type PanelRequest, type UserForm,
} from "./model";
import { ActivityList, Badge, Banner, Placeholder, dateTime, relative, runAction, useLoad } from "./shared";
import { copyWithNotice } from "../shell/clipboard";

type Section = "overview" | "servers" | "users" | "nodes" | "eggs" | "account";

const SECTIONS: { id: Section; label: string; admin: boolean }[] = [
  { id: "overview", label: msg("개요"), admin: false },
  { id: "servers", label: msg("서버"), admin: false },
  { id: "users", label: msg("사용자"), admin: true },
  { id: "nodes", label: msg("노드"), admin: true },
  { id: "eggs", label: msg("에그"), admin: true },
  { id: "account", label: msg("내 계정"), admin: false },
];

interface PageContext {
  host: PanelHostRow;
  admin: boolean;
  request: PanelRequest;
  /** The server list may have changed: the hosts and the list are read again. */
  listChanged(): void;
}

function Meter({ label, used, size, over }: { label: string; used: number; size: number; over: number }) {
  const m = nodeMeter(used, size, over);
  return (
    <div className={`meter ${m.heat}`}>
      <div className="meter-label"><small>{label}</small><span className="mono">{m.text}</span></div>
      <div className="meter-bar"><span style={{ width: `${Math.round(m.fill * 100)}%` }} /></div>
    </div>
  );
}

function Overview({ ctx }: { ctx: PageContext }) {
  const { data } = useLoad(async () => {
    if (!ctx.admin) {
      if (!ctx.host.hasKey) return { servers: 0, users: 0, nodes: [] as Json[], suspended: 0 };
      return { servers: (await pageThrough(ctx.request, "/api/client?include=allocations")).length, users: 0, nodes: [] as Json[], suspended: 0 };
    }
    const [servers, users, nodes] = await Promise.all([
      pageThrough(ctx.request, "/api/application/servers"),
      pageThrough(ctx.request, "/api/application/users"),
      pageThrough(ctx.request, "/api/application/nodes"),
    ]);
    return { servers: servers.length, users: users.length, nodes, suspended: servers.filter((s) => s.suspended).length };
  }, [ctx.host.id]);
  if (!data) return <Placeholder height={140} />;
  return (
    <div className="panel-section">
      <div className="summary">
        <div className="tile"><small>{translate("서버")}</small><strong>{data.servers}</strong></div>
        {ctx.admin && (
          <>
            <div className="tile"><small>{translate("사용자")}</small><strong>{data.users}</strong></div>
            <div className="tile"><small>{translate("노드")}</small><strong>{data.nodes.length}</strong></div>
            <div className="tile"><small>{translate("정지된 서버")}</small><strong>{data.suspended}</strong></div>
          </>
        )}
      </div>
      {data.nodes.map((n) => (
        <div key={n.id} className="card node-block" data-node={n.id}>
          <div className="row-title">
            <strong>{n.name}</strong> <small className="mono">{n.fqdn}</small>
            {n.maintenance_mode && <Badge tone="warn">{translate("점검 중")}</Badge>}
          </div>
          <Meter label={translate("메모리 할당")} used={n.allocated_resources?.memory ?? 0} size={n.memory ?? 0} over={n.memory_overallocate ?? 0} />
          <Meter label={translate("디스크 할당")} used={n.allocated_resources?.disk ?? 0} size={n.disk ?? 0} over={n.disk_overallocate ?? 0} />
        </div>
      ))}
    </div>
  );
}

async function unhide(ctx: PageContext, identifier: string) {
  await runAction(() => commands.panelUnhide(ctx.host.id, identifier), translate("서버 목록에 다시 넣었어요."), ctx.listChanged);
}

function UserServers({ ctx }: { ctx: PageContext }) {
  const { data } = useLoad(() => (ctx.host.hasKey ? pageThrough(ctx.request, "/api/client?include=allocations") : Promise.resolve([])), [ctx.host.id]);
  return (
    <div className="panel-section">
      <Banner>{translate("내 서버와 초대받은 서버는 서버 목록에 저절로 들어가요(5분마다 맞춤). 목록에서 뺀 것은 여기서 되돌려요.")}</Banner>
      {data === null ? <Placeholder height={120} /> : (
        <ul className="panel-rows">
          {data.map((s) => (
            <li key={s.identifier} className="panel-row">
              <div className="grow">
                <div className="row-title">
                  <strong>{s.name}</strong>
                  {!s.server_owner && <Badge>{translate("초대받음")}</Badge>}
                  {s.is_suspended && <Badge tone="danger">{translate("정지됨")}</Badge>}
                </div>
                <small className="mono">{figureText(s.identifier)} · {figureText(s.node)} · {sizeText(s.limits?.memory)}</small>
              </div>
              {ctx.host.hidden.includes(s.identifier) && (
                <button type="button" className="btn small" onClick={() => void unhide(ctx, s.identifier)}>{translate("목록에 다시 넣기")}</button>
              )}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

const LIMIT_LABELS: Record<(typeof LIMIT_FIELDS)[number], string> = {
  memory: msg("메모리 MB"), disk: msg("디스크 MB"), cpu: msg("CPU % (0=제한 없음)"), swap: msg("스왑 MB"), io: msg("IO"), databases: msg("데이터베이스 수"), allocations: msg("포트 수"), backups: msg("백업 수"),
};

function LimitsEditor({ ctx, server, onDone }: { ctx: PageContext; server: Json; onDone(): void }) {
  const [form, setForm] = useState<LimitsForm>(() => limitsForm(server));
  const save = async () => {
    const built = limitsBody(server, form);
    // a cleared field is refused here, before anything is sent
    if ("error" in built) return showError(built.error);
    await runAction(() => ctx.request("PATCH", `/api/application/servers/${server.id}/build`, built.body), translate("한도를 바꿨어요. 다음 시작부터 적용돼요."));
    onDone();
  };
  return (
    <div className="panel-form card limits-form">
      <h4>{server.name} · {translate("한도")}</h4>
      <div className="field-grid four">
        {LIMIT_FIELDS.map((f) => (
          <label key={f}>
            {translate(LIMIT_LABELS[f])}
            <input type="number" min={0} name={f} value={form[f]} onChange={(e) => setForm({ ...form, [f]: e.target.value })} />
          </label>
        ))}
      </div>
      <div className="editor-buttons">
        <button type="button" className="btn" onClick={onDone}>{translate("취소")}</button>
        <button type="button" className="btn primary" onClick={() => void save()}>{translate("저장")}</button>
      </div>
    </div>
  );
}

function AdminServers({ ctx }: { ctx: PageContext }) {
  const { data, reload } = useLoad(async () => {
    const [servers, users, nodes] = await Promise.all([
      pageThrough(ctx.request, "/api/application/servers"),
      pageThrough(ctx.request, "/api/application/users").catch(() => [] as Json[]),
      pageThrough(ctx.request, "/api/application/nodes").catch(() => [] as Json[]),
    ]);
    return { servers, users, nodes };
  }, [ctx.host.id]);
  const [search, setSearch] = useState("");
  const [limits, setLimits] = useState<Json | null>(null);
  const [creating, setCreating] = useState(false);
  if (creating) {
    return <CreatePanelServer hostId={ctx.host.id} onCancel={() => setCreating(false)} onDone={() => { setCreating(false); reload(); ctx.listChanged(); }} />;
  }
  const owner = (s: Json) => data?.users.find((u) => u.id === s.user)?.username;
  const shown = (data?.servers ?? []).filter((s) => [s.name, s.identifier, owner(s) ?? ""].join(" ").toLowerCase().includes(search.trim().toLowerCase()));
  const path = (s: Json) => `/api/application/servers/${s.id}`;

  const suspend = async (s: Json) => {
    if (s.suspended) return runAction(() => ctx.request("POST", `${path(s)}/unsuspend`), translate("정지를 풀었어요."), reload);
    if (await confirm(translate("서버를 정지(suspend)할까요?"), translate("{0}이(가) 꺼지고 주인도 켤 수 없게 돼요.", [s.name]), translate("정지"), true))
      await runAction(() => ctx.request("POST", `${path(s)}/suspend`), translate("정지했어요."), reload);
  };
  const reinstall = async (s: Json) => {
    if (await confirm(translate("재설치할까요?"), translate("{0}의 설치 스크립트를 다시 돌려요. 서버 파일이 바뀔 수 있어요.", [s.name]), translate("재설치"), true))
      await runAction(() => ctx.request("POST", `${path(s)}/reinstall`), translate("재설치를 시작했어요."), reload);
  };
  const remove = async (s: Json) => {
    const answer = await prompt(translate("서버를 삭제할까요?"), translate("되돌릴 수 없어요. 확인하려면 서버 이름 {0}을(를) 그대로 적어주세요", [s.name]), "", translate("삭제"), true);
    const confirmed = nameConfirmed(answer, s.name);
    if (confirmed === null) return;
    if (!confirmed) return showError(translate("서버 이름이 달라서 삭제하지 않았어요."));
    if (await runAction(() => ctx.request("DELETE", path(s)), translate("서버를 삭제했어요."), reload)) ctx.listChanged();
  };

  return (
    <div className="panel-section">
      <div className="panel-head">
        <input className="search-input" placeholder={translate("이름·주인으로 찾기")} value={search} onChange={(e) => setSearch(e.target.value)} />
        <button type="button" className="btn primary" onClick={() => setCreating(true)}><Plus size={14} /> {translate("서버 만들기")}</button>
      </div>
      {limits && <LimitsEditor key={limits.id} ctx={ctx} server={limits} onDone={() => { setLimits(null); reload(); }} />}
      {data === null ? <Placeholder height={160} /> : (
        <ul className="panel-rows">
          {shown.map((s) => {
            const hidden = ctx.host.hidden.includes(s.identifier);
            const nodeName = data.nodes.find((n) => n.id === s.node)?.name;
            const can = adminRowActions(s);
            return (
              <li key={s.id} className="panel-row" data-server={s.identifier}>
                <div className="grow">
                  <div className="row-title">
                    <strong>{figureText(s.name)}</strong>
                    {s.suspended && <Badge tone="danger">{translate("정지됨")}</Badge>}
                    {hidden && <Badge>{translate("목록에서 뺌")}</Badge>}
                  </div>
                  <small className="mono">
                    {figureText(s.identifier)} · {translate("주인")} {nameOrId(owner(s), s.user)} · {nameOrId(nodeName, s.node)} · {sizeText(s.limits?.memory)} · {translate("디스크")} {sizeText(s.limits?.disk)} · CPU {cpuText(s.limits?.cpu)}
                  </small>
                </div>
                <div className="row-buttons">
                  {hidden && <button type="button" className="btn small" onClick={() => void unhide(ctx, s.identifier)}>{translate("목록에 다시 넣기")}</button>}
                  <button type="button" className="btn small" disabled={!can.limits} onClick={() => setLimits(s)}>{translate("한도 고치기")}</button>
                  <button type="button" className="btn small" disabled={!can.suspend} onClick={() => void suspend(s)}>{s.suspended ? translate("정지 풀기") : translate("정지(suspend)")}</button>
                  <button type="button" className="btn small danger" disabled={!can.reinstall} onClick={() => void reinstall(s)}>{translate("재설치")}</button>
                  <button type="button" className="btn small danger" disabled={!can.remove} onClick={() => void remove(s)}>{translate("삭제")}</button>
                </div>
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}

const NEW_USER: UserForm = { username: "", email: "", first_name: "", last_name: "", password: "", root_admin: false };

function UsersSection({ ctx }: { ctx: PageContext }) {
  const { data, reload } = useLoad(() => pageThrough(ctx.request, "/api/application/users"), [ctx.host.id]);
  const [form, setForm] = useState<UserForm | null>(null);
  const save = async (f: UserForm) => {
    const request = f.id === undefined ? () => ctx.request("POST", "/api/application/users", userBody(f)) : () => ctx.request("PATCH", `/api/application/users/${f.id}`, userBody(f));
    await runAction(request, f.id === undefined ? translate("사용자를 만들었어요.") : translate("사용자를 고쳤어요."));
    reload();
    setForm(null);
  };
  return (
    <div className="panel-section">
      <div className="panel-head">
        <p className="muted">{translate("패널 계정들이에요. 비밀번호를 비워 두면 패널이 설정 메일을 보내요(메일이 설정돼 있을 때).")}</p>
        {!form && <button type="button" className="btn primary" onClick={() => setForm({ ...NEW_USER })}><Plus size={14} /> {translate("사용자 추가")}</button>}
      </div>
      {form && (
        <div className="panel-form card">
          <div className="field-grid">
            <label>{translate("아이디")}<input value={form.username} onChange={(e) => setForm({ ...form, username: e.target.value })} /></label>
            <label>{translate("이메일")}<input value={form.email} onChange={(e) => setForm({ ...form, email: e.target.value })} /></label>
            <label>{translate("이름")}<input value={form.first_name} onChange={(e) => setForm({ ...form, first_name: e.target.value })} /></label>
            <label>{translate("성")}<input value={form.last_name} onChange={(e) => setForm({ ...form, last_name: e.target.value })} /></label>
            <label>
              {form.id === undefined ? translate("비밀번호") : translate("새 비밀번호(비우면 그대로)")}
              <input type="password" value={form.password} onChange={(e) => setForm({ ...form, password: e.target.value })} />
            </label>
          </div>
          <label className="check"><input type="checkbox" checked={form.root_admin} onChange={(e) => setForm({ ...form, root_admin: e.target.checked })} />{translate("패널 관리자")}</label>
          <div className="editor-buttons">
            <button type="button" className="btn" onClick={() => setForm(null)}>{translate("취소")}</button>
            <button type="button" className="btn primary" disabled={!form.username.trim() || !form.email.includes("@")} onClick={() => void save(form)}>{translate("저장")}</button>
          </div>
        </div>
      )}
      {data === null ? <Placeholder height={140} /> : (
        <ul className="panel-rows">
          {data.map((u) => (
            <li key={u.id} className="panel-row">
              <div className="grow">
                <div className="row-title">
                  <strong>{figureText(u.username)}</strong>
                  {u.root_admin && <Badge tone="warn">{translate("관리자")}</Badge>}
                  {u["2fa"] && <Badge>2FA</Badge>}
                </div>
                <small>{figureText(u.email)} · {translate("가입")} {relative(u.created_at)}</small>
              </div>
              <div className="row-buttons">
                <button type="button" className="btn small" onClick={() => setForm({ id: u.id, username: u.username ?? "", email: u.email ?? "", first_name: u.first_name ?? "", last_name: u.last_name ?? "", password: "", root_admin: Boolean(u.root_admin) })}>
                  {translate("고치기")}
                </button>
                <button type="button" className="btn small danger" onClick={async () => {
                  if (await confirm(translate("사용자를 삭제할까요?"), translate("{0}을(를) 지워요. 서버를 가진 사용자는 패널이 거절해요.", [u.username]), translate("삭제"), true))
                    await runAction(() => ctx.request("DELETE", `/api/application/users/${u.id}`), translate("사용자를 삭제했어요."), reload);
                }}>{translate("삭제")}</button>
              </div>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function NodeAllocations({ ctx, node }: { ctx: PageContext; node: Json }) {
  const path = `/api/application/nodes/${node.id}/allocations`;
  const { data, reload } = useLoad(() => pageThrough(ctx.request, path), [node.id]);
  const add = async () => {
    const ip = await prompt(translate("포트 할당 추가"), translate("IP (모든 곳이면 0.0.0.0)"), "0.0.0.0", translate("다음"));
    if (!ip) return;
    const ports = await prompt(translate("포트 할당 추가"), translate("포트 (쉼표로 여럿, 25565-25570처럼 범위도)"), "", translate("추가"));
    if (!ports) return;
    await runAction(() => ctx.request("POST", path, { ip, ports: portParts(ports) }), translate("포트를 더했어요."), reload);
  };
  if (data === null) return <Placeholder height={80} />;
  return (
    <div className="allocations">
      <div className="panel-head">
        <small>{translate("모두 {0}개 · 빈 것 {1}개", [data.length, data.filter((a) => !a.assigned).length])}</small>
        <button type="button" className="btn small" onClick={() => void add()}><Plus size={13} /> {translate("추가")}</button>
      </div>
      <div className="chips">
        {data.map((a) => (
          <span key={a.id} className={`chip mono${a.assigned ? " used" : ""}`} data-tip={a.assigned ? translate("서버가 쓰는 중") : translate("비어 있음")}>
            {a.alias || a.ip}:{a.port}
            {!a.assigned && (
              <button type="button" className="chip-x" aria-label={translate("삭제")} onClick={() => void runAction(() => ctx.request("DELETE", `${path}/${a.id}`), null, reload)}>
                <X size={11} />
              </button>
            )}
          </span>
        ))}
      </div>
    </div>
  );
}

function NodesSection({ ctx }: { ctx: PageContext }) {
  const { data } = useLoad(() => pageThrough(ctx.request, "/api/application/nodes"), [ctx.host.id]);
  const [open, setOpen] = useState<number | null>(null);
  if (data === null) return <Placeholder height={140} />;
  return (
    <ul className="panel-rows">
      {data.map((n) => (
        <li key={n.id} className="panel-row column">
          <div className="panel-row-line">
            <div className="grow">
              <div className="row-title"><strong>{n.name}</strong> <small className="mono">{n.fqdn}</small></div>
              <small>{translate("메모리")} {sizeText(n.memory)} · {translate("디스크")} {sizeText(n.disk)} · {translate("데몬 포트")} {figureText(n.daemon_listen)}</small>
            </div>
            <button type="button" className="btn small" onClick={() => setOpen(open === n.id ? null : n.id)}>{open === n.id ? translate("접기") : translate("포트 할당")}</button>
          </div>
          {open === n.id && <NodeAllocations ctx={ctx} node={n} />}
        </li>
      ))}
    </ul>
  );
}

function EggsSection({ ctx }: { ctx: PageContext }) {
  const { data } = useLoad(() => pageThrough(ctx.request, "/api/application/nests?include=eggs"), [ctx.host.id]);
  if (data === null) return <Placeholder height={140} />;
  return (
    <ul className="panel-rows">
      {data.map((n) => (
        <li key={n.id} className="panel-row column">
          <strong>{n.name}</strong>
          <small>{n.description}</small>
          <div className="chips">{rowsOf(n.relationships?.eggs).map((e) => <span key={e.id} className="chip" data-tip={e.description}>{e.name}</span>)}</div>
        </li>
      ))}
    </ul>
  );
}

function AccountSection({ ctx }: { ctx: PageContext }) {
  const { data, reload } = useLoad(async () => {
    if (!ctx.host.hasKey) return null;
    const [account, keys, activity] = await Promise.all([
      ctx.request("GET", "/api/client/account"),
      ctx.request("GET", "/api/client/account/api-keys"),
      ctx.request("GET", "/api/client/account/activity?per_page=30"),
    ]);
    return { account: account?.attributes ?? {}, keys: rowsOf(keys), activity: rowsOf(activity).slice(0, 30) };
  }, [ctx.host.id]);
  if (!ctx.host.hasKey) return <Banner tone="warn">{translate("계정 API 키가 없어요. 세션 관리에서 계정 키를 넣으면 내 계정·API 키·활동을 볼 수 있어요.")}</Banner>;
  if (data === null) return <Placeholder height={140} />;
  const make = async () => {
    const description = await prompt(translate("새 API 키"), translate("설명"), "Drovank", translate("만들기"));
    if (!description) return;
    try {
      const answer = await ctx.request("POST", "/api/client/account/api-keys", { description, allowed_ips: [] });
      const key = madeKey(answer);
      // a key without its secret cannot be used: say so and copy nothing
      if (key === null) showError(translate("키를 만들지 못했어요. 패널이 비밀 값을 돌려주지 않았어요."));
      else {
        await copyWithNotice(key, translate("키를 만들고 복사했어요. 지금만 보이니 안전한 곳에 적어 두세요."));
      }
      reload();
    } catch (error) {
      showError(errorText(error));
    }
  };
  return (
    <div className="panel-section">
      <div className="panel-row card">
        <div className="grow">
          <div className="row-title"><strong>{data!.account.username}</strong>{data!.account.admin && <Badge tone="warn">{translate("관리자")}</Badge>}</div>
          <small>{data!.account.email}</small>
        </div>
      </div>
      <div className="panel-head">
        <h3>{translate("API 키")}</h3>
        <button type="button" className="btn primary" onClick={() => void make()}><Plus size={14} /> {translate("키 만들기")}</button>
      </div>
      <ul className="panel-rows">
        {data!.keys.map((k) => (
          <li key={k.identifier} className="panel-row">
            <div className="grow">
              <strong>{k.description || k.identifier}</strong>
              <small className="mono">{k.identifier}… · {translate("마지막 사용")} {k.last_used_at ? relative(k.last_used_at) : translate("없음")} · {dateTime(k.created_at)}</small>
            </div>
            <button type="button" className="btn small danger" onClick={async () => {
              if (await confirm(translate("API 키를 지울까요?"), translate("이 키를 쓰는 곳(이 앱일 수도 있어요)이 더는 못 붙어요."), translate("지우기"), true))
                await runAction(() => ctx.request("DELETE", `/api/client/account/api-keys/${k.identifier}`), translate("키를 지웠어요."), reload);
            }}>{translate("삭제")}</button>
          </li>
        ))}
      </ul>
      <h3>{translate("최근 활동")}</h3>
      <ActivityList rows={data!.activity} />
    </div>
  );
}

function SectionBody({ section, ctx }: { section: Section; ctx: PageContext }) {
  switch (section) {
    case "overview":
      return <Overview ctx={ctx} />;
    case "servers":
      return ctx.admin ? <AdminServers ctx={ctx} /> : <UserServers ctx={ctx} />;
    case "users":
      return <UsersSection ctx={ctx} />;
    case "nodes":
      return <NodesSection ctx={ctx} />;
    case "eggs":
      return <EggsSection ctx={ctx} />;
    case "account":
      return <AccountSection ctx={ctx} />;
  }
}

export function PanelAdmin() {
  const nav = useNavigation();
  const { panel } = useStore(remoteHosts);
  const [hostId, setHostId] = useState<string | null>(null);
  const [section, setSection] = useState<Section>("overview");
  const host = panel.find((h) => h.id === hostId) ?? panel[0];
  const admin = host?.role === "admin";
  const sections = SECTIONS.filter((s) => admin || !s.admin);
  const shownSection = sections.some((s) => s.id === section) ? section : "overview";
  const ctx: PageContext | null = useMemo(
    () => host ? { host, admin, request: panelRequest(host.id), listChanged: () => void Promise.all([reloadRemoteHosts(), fullReload()]) } : null,
    [host, admin],
  );
  useEffect(() => {
    if (hostId && !panel.some((h) => h.id === hostId)) setHostId(null);
  }, [panel, hostId]);

  const sync = async () => {
    const result = await syncPanelsNow();
    if (result) showNotice(translate("서버 목록을 맞췄어요 · 더함 {0} · 뺌 {1}", [result.added, result.removed]));
  };

  return (
    <div className="panel-admin">
      <div className="topbar">
        <div className="topbar-title">
          <h1>Fenwarobisk</h1>
          <p className="subtitle">{translate("패널의 서버·사용자·노드를 여기서 다뤄요.")}</p>
        </div>
        <div className="topbar-actions">
          <button type="button" className="btn" onClick={() => void sync()}><RefreshCw size={14} /> {translate("서버 목록 맞추기")}</button>
        </div>
      </div>
      {!host || !ctx ? (
        <EmptyState icon={Cloud} title={translate("등록한 패널이 없어요")} hint={translate("서버 목록 위의 새 세션 추가에서 Fenwarobisk 패널을 등록해주세요.")}>
          <button type="button" className="btn primary" onClick={() => { nav.goHome(); nav.openSessions("panel", true); }}>{translate("새 세션 추가")}</button>
        </EmptyState>
      ) : (
        <div className="panel-admin-body">
          {panel.length > 1 && (
            <div className="segmented" role="tablist">
              {panel.map((h) => (
                <button key={h.id} type="button" role="tab" aria-selected={h.id === host.id} className={h.id === host.id ? "on" : ""} onClick={() => setHostId(h.id)}>{h.name}</button>
              ))}
            </div>
          )}
          <div className="host-line">
            <Blocks size={14} />
            <span className="mono">{host.url}</span>
            <Badge tone={admin ? "warn" : ""}>{admin ? translate("관리자") : translate("사용자")}</Badge>
            {admin && !host.hasKey && <Badge tone="warn">{translate("계정 키 없음 — 켜고 끄기는 안 돼요")}</Badge>}
          </div>
          <div className="segmented sections" role="tablist">
            {sections.map((s) => (
              <button key={s.id} type="button" role="tab" aria-selected={s.id === shownSection} className={s.id === shownSection ? "on" : ""} onClick={() => setSection(s.id)}>
                {translate(s.label)}
              </button>
            ))}
          </div>
          <SectionBody key={`${host.id}:${shownSection}`} section={shownSection} ctx={ctx} />
        </div>
      )}
    </div>
  );
}
