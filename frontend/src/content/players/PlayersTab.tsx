// The players tab: everybody the server knows with their list marks, the add
// form, recent activity from the log, and access changes.
import { RefreshCw } from "lucide-react";
import { useCallback, useEffect, useId, useMemo, useState, type FormEvent } from "react";
import type { PlayerActivityEntry, PlayerEntry, PlayerSnapshot } from "../../bindings";
import { errorText } from "../../bridge";
import { msg, translate } from "../../i18n/runtime";
import type { ServerRow } from "../../servers/state";
import { confirm } from "../../shell/dialogs";
import { busy, clearError, showError } from "../../shell/notices";
import { contentApi } from "../api";
import { When } from "../format";
import { heads, useLiveState } from "../live";
import { RowMenu } from "../RowMenu";
import { validPlayerName } from "./names";
import { PlayerDetail } from "./PlayerDetail";
import { copyWithNotice } from "../../shell/clipboard";
import { LongList } from "../../shell/LongList";
import { LoadingLine } from "../../shell/Loading";

type Filter = "all" | "whitelist" | "operator" | "ban" | "recent";
type Action = "whitelist" | "operator" | "ban" | "kick";

// both live while the window does
let keptFilter: Filter = "all";
let keptAction: Exclude<Action, "kick"> = "whitelist";

// a player's row, as the stylesheet holds it (.player-row)
const PLAYER_ROW = 54;

const BAN_BODY = msg("서버에 못 들어와요. 접속 중이면 바로 끊겨요. 차단 갈래에서 풀 수 있어요.");


export function PlayersTab({ server }: { server: ServerRow }) {
  // null until the first answer: the tab says it is loading, not that it knows nobody
  const [players, setPlayers] = useState<PlayerEntry[] | null>(null);
  const [activity, setActivity] = useState<PlayerActivityEntry[] | null>(null);
  const [filter, setFilterState] = useState<Filter>(keptFilter);
  const [name, setName] = useState("");
  const [action, setActionState] = useState(keptAction);
  const [nameError, setNameError] = useState("");
  const nameErrorId = useId();
  const [, setHeadsSerial] = useState(0);
  const [detail, setDetail] = useState<PlayerSnapshot | null>(null);
  const live = useLiveState(server.id);
  const running = server.status === "running";
  const online = new Set((live?.players ?? []).map((p) => p.name));

  const setFilter = (f: Filter) => setFilterState((keptFilter = f));
  const setAction = (a: Exclude<Action, "kick">) => setActionState((keptAction = a));

  const open = useCallback(async () => {
    let found: PlayerEntry[] = [];
    try {
      found = (await contentApi.listPlayers?.(server.id)) ?? [];
      setPlayers(found);
    } catch (error) {
      setPlayers((kept) => kept ?? []);
      showError(String(error));
    }
    setActivity(null);
    setDetail(null);
    contentApi.listPlayerActivity?.(server.id).then(setActivity, () => setActivity([]));
    const uuids = found.map((p) => p.uuid).filter((u) => u.length === 36);
    if (uuids.length && contentApi.getPlayerHeads) {
      contentApi.getPlayerHeads(uuids).then((map) => {
        for (const [id, head] of Object.entries(map)) heads.byId.set(id, head);
        setHeadsSerial((n) => n + 1);
      }, () => {});
    }
  }, [server.id]);
  useEffect(() => void open(), [open]);

  const change = async (who: string, uuid: string, act: Action, current: boolean): Promise<boolean> => {
    if (!contentApi.togglePlayerAccess) return false;
    const undo = act !== "kick" && current;
    const titles: Record<Action, string> = {
      kick: translate("{0}을(를) 서버에서 내보낼까요?", [who]),
      ban: undo ? translate("{0}의 차단을 풀까요?", [who]) : translate("{0}을(를) 차단할까요?", [who]),
      whitelist: undo ? translate("{0}을(를) 화이트리스트에서 뺄까요?", [who]) : translate("{0}을(를) 화이트리스트에 넣을까요?", [who]),
      operator: undo ? translate("{0}의 OP를 뺄까요?", [who]) : translate("{0}에게 OP를 줄까요?", [who]),
    };
    const body = running
      ? translate("서버가 실행 중이므로 콘솔 명령으로 바로 반영해요.{0}", [act === "kick" ? "" : translate(" 서버가 목록 파일도 함께 갱신해요.")])
      : translate("정지 상태이므로 목록 파일을 직접 고쳐요.");
    const button = act === "kick" ? translate("내보내기") : act === "ban" ? (undo ? translate("차단 풀기") : translate("차단하기")) : undo ? translate("빼기") : translate("넣기");
    if (!(await confirm(titles[act], body, button, act === "kick" || act === "ban"))) return false;
    const success = act === "kick" ? translate("{0}을(를) 내보냈어요.", [who])
      : act === "ban" ? (undo ? translate("{0}의 차단을 풀었어요.", [who]) : translate("{0}을(를) 차단했어요.", [who]))
      : translate("{0}의 {1}을(를) 변경했어요.", [who, act === "whitelist" ? translate("화이트리스트") : "OP"]);
    const ok = await busy(() => contentApi.togglePlayerAccess!({ id: server.id, name: who, uuid, action: act }), success);
    if (ok) await open();
    return ok;
  };

  const showDetail = async (player: PlayerEntry) => {
    clearError();
    try {
      setDetail(await contentApi.readPlayerNbt!(server.id, player.uuid));
    } catch (error) {
      setDetail(null);
      showError(errorText(error));
    }
  };

  const banFromMenu = async (player: PlayerEntry) => {
    if (!player.banned && !(await confirm(translate("{0}을(를) 차단할까요?", [player.name]), translate(BAN_BODY), translate("차단"), true))) return;
    await change(player.name, player.uuid, "ban", player.banned);
  };

  const add = async (e?: FormEvent) => {
    e?.preventDefault();
    const typed = name.trim();
    if (!typed) return;
    // the name reaches a console command while the server runs
    if (!validPlayerName(typed)) {
      setNameError(translate("마인크래프트 이름은 영문·숫자·밑줄로 16자까지예요."));
      return;
    }
    setNameError("");
    if (action === "ban" && !(await confirm(translate("{0}을(를) 차단할까요?", [typed]), translate(BAN_BODY), translate("차단"), true))) return;
    let who = typed;
    let uuid = "";
    if (!running) {
      clearError();
      try {
        const profile = await contentApi.lookupMojangProfile!(typed);
        who = profile.name || typed;
        uuid = profile.uuid;
        setName(who);
        if (profile.head) heads.byId.set(uuid, profile.head);
      } catch {
        setNameError(translate("Mojang에서 {0}을(를) 찾지 못했어요. 이름이 맞는지 확인해주세요. 서버를 켜 두면 이름만으로도 처리할 수 있어요.", [typed]));
        return;
      }
    }
    if (await change(who, uuid, action, false)) setName("");
  };

  const known = players ?? [];
  const counts = {
    all: players?.length,
    whitelist: players && known.filter((p) => p.whitelisted).length,
    operator: players && known.filter((p) => p.operator).length,
    ban: players && known.filter((p) => p.banned).length,
    recent: activity?.length,
  };
  const shown = useMemo(() => known.filter((p) => filter === "all" || (filter === "whitelist" ? p.whitelisted : filter === "operator" ? p.operator : p.banned)), [players, filter]);
  const empty = { all: msg("아직 아는 플레이어가 없어요"), whitelist: msg("화이트리스트에 아무도 없어요"), operator: msg("OP가 없어요"), ban: msg("차단된 사람이 없어요") };
  const tabs: { id: Filter; label: string }[] = [
    { id: "all", label: msg("전체") },
    { id: "whitelist", label: msg("화이트리스트") },
    { id: "operator", label: "OP" },
    { id: "ban", label: msg("차단") },
    { id: "recent", label: msg("최근 접속") },
  ];
  const choices: { id: Exclude<Action, "kick">; label: string }[] = [
    { id: "whitelist", label: msg("화이트리스트") },
    { id: "operator", label: "OP" },
    { id: "ban", label: msg("차단") },
  ];

  return (
    <div className="content-tab players-tab">
      <div className="content-head">
        <p className="muted">
          {running
            ? translate("서버가 실행 중이라 콘솔 명령으로 바로 반영해요. 이름만 있으면 돼요.")
            : translate("서버가 정지 상태라 목록 파일을 직접 고쳐요. UUID는 이름으로 알아서 찾아요.")}
        </p>
        <button type="button" className="btn" onClick={() => void open()}><RefreshCw size={14} /> {translate("새로고침")}</button>
      </div>
      {contentApi.togglePlayerAccess && (
        <form className="player-add" onSubmit={(e) => void add(e)}>
          <label className="field">
            <input value={name} placeholder={translate("플레이어 이름")} aria-label={translate("플레이어 이름")}
              aria-invalid={nameError ? true : undefined} aria-describedby={nameError ? nameErrorId : undefined}
              onChange={(e) => {
                setName(e.target.value);
                setNameError("");
              }} />
            {nameError && <small className="field-error" id={nameErrorId} role="alert">{nameError}</small>}
          </label>
          <div className="segmented" role="radiogroup">
            {choices.map((c) => (
              <button key={c.id} type="button" role="radio" aria-checked={action === c.id} className={action === c.id ? "active" : ""} onClick={() => setAction(c.id)}>
                {c.id === "operator" ? c.label : translate(c.label)}
              </button>
            ))}
          </div>
          <button type="submit" className={`btn ${action === "ban" ? "danger" : "primary"}`} disabled={!name.trim()}>
            {action === "ban" ? translate("차단") : translate("추가")}
          </button>
        </form>
      )}
      <div className="segmented filter-tabs" role="tablist">
        {tabs.map((t) => (
          <button key={t.id} type="button" role="tab" aria-selected={filter === t.id} className={filter === t.id ? "active" : ""} onClick={() => setFilter(t.id)}>
            {t.id === "operator" ? t.label : translate(t.label)} {counts[t.id] != null && <span className="count">{counts[t.id]}</span>}
          </button>
        ))}
      </div>
      {filter === "recent" ? (
        activity === null ? (
          <LoadingLine className="content-empty" />
        ) : activity.length === 0 ? (
          <div className="content-empty">
            <strong>{translate("최근 로그에서 접속 이력을 찾지 못했어요.")}</strong>
            <small>{translate("latest.log에 들어온 사람이 찍히면 여기에 모여요.")}</small>
          </div>
        ) : (
          <div className="content-list">
            {activity.slice(0, 30).map((a) => (
              <div key={a.name} className="content-row player-row">
                <span className="face offline" />
                <strong>{a.name}</strong>
                <small className="muted">
                  {translate("접속 {0}회", [a.sessions])} · {a.lastSeenAt ? <When at={a.lastSeenAt} /> : translate("기록 없음")}
                </small>
              </div>
            ))}
          </div>
        )
      ) : players === null ? (
        <LoadingLine className="content-empty" />
      ) : shown.length === 0 ? (
        <div className="content-empty">
          <strong>{translate(empty[filter])}</strong>
          <small>{filter === "all" ? translate("서버에 누가 들어오면 여기에 나타나요. 위에서 이름을 적어 미리 넣어 둘 수도 있어요.") : translate("위에서 이름을 적고 추가해주세요.")}</small>
        </div>
      ) : (
        <div className="content-list">
          <LongList items={shown} estimate={PLAYER_ROW} even gap={6} itemKey={(p) => `${p.uuid}/${p.name}`}>{(p) => {
            const here = online.has(p.name);
            const head = heads.byId.get(p.uuid);
            return (
              <div className="content-row player-row" data-player={p.name}>
                <span className={`face ${here ? "online" : "offline"}`} data-tip={here ? translate("지금 접속 중") : translate("접속 중이 아님")}>
                  {head && <img src={head} alt="" />}
                </span>
                <strong>{p.name}</strong>
                <code className="muted uuid" data-tip={p.uuid}>{p.uuid}</code>
                <span className="chips">
                  {p.banned && <span className="chip danger">{translate("차단됨")}</span>}
                  {p.operator && <span className="chip">OP</span>}
                  {p.whitelisted && <span className="chip">{translate("화이트리스트")}</span>}
                </span>
                <RowMenu owner={`${p.uuid}/${p.name}`} label={translate("{0} 메뉴", [p.name])} entries={[
                  { label: p.whitelisted ? translate("화이트리스트에서 빼기") : translate("화이트리스트에 추가"), run: () => void change(p.name, p.uuid, "whitelist", p.whitelisted) },
                  { label: p.operator ? translate("관리자 권한 빼기") : translate("관리자 권한 주기"), run: () => void change(p.name, p.uuid, "operator", p.operator) },
                  p.banned
                    ? { label: translate("차단 풀기"), run: () => void change(p.name, p.uuid, "ban", true) }
                    : { label: translate("서버에서 차단하기"), danger: true, run: () => void banFromMenu(p) },
                  running && { label: translate("서버에서 내보내기"), run: () => void change(p.name, p.uuid, "kick", false) },
                  { label: translate("UUID 복사"), run: () => void copyWithNotice(p.uuid, translate("UUID를 복사했어요.")) },
                  Boolean(contentApi.readPlayerNbt) && { label: translate("자세히 보기"), run: () => void showDetail(p) },
                ]} />
              </div>
            );
          }}</LongList>
        </div>
      )}
      {detail && <PlayerDetail snapshot={detail} version={server.version} onClose={() => setDetail(null)} />}
    </div>
  );
}
