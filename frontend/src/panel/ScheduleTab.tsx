// The schedules of a panel server: the panel runs them even while this app is off.
import { useState } from "react";
import { CalendarClock, Plus, Trash2 } from "lucide-react";
import { msg, translate } from "../i18n/runtime";
import { confirm } from "../shell/dialogs";
import { EmptyState } from "../shell/EmptyState";
import { DAY_NAMES, clock, cronText, describeCron, readRepetition, startingRepetition, writeRepetition, type CronFields, type Repetition } from "./cron";
import { rowsOf, type Json } from "./model";
import { Badge, Placeholder, dateTime, relative, runAction, useLoad } from "./shared";
import type { PanelTabContext } from "./tabs";

interface ScheduleForm extends CronFields {
  id?: number;
  name: string;
  is_active: boolean;
  only_when_online: boolean;
}

const NEW_SCHEDULE: ScheduleForm = { name: "", minute: "0", hour: "4", day_of_month: "*", month: "*", day_of_week: "*", is_active: true, only_when_online: false };

const ACTIONS = [
  { value: "command", label: msg("명령어") },
  { value: "power", label: msg("전원") },
  { value: "backup", label: msg("백업") },
] as const;

const KINDS: { kind: Repetition["kind"]; label: string }[] = [
  { kind: "daily", label: msg("매일") },
  { kind: "weekly", label: msg("매주") },
  { kind: "hours", label: msg("몇 시간마다") },
  { kind: "minutes", label: msg("몇 분마다") },
  { kind: "custom", label: msg("직접(cron)") },
];

function fields(form: CronFields): CronFields {
  return { minute: form.minute, hour: form.hour, day_of_month: form.day_of_month, month: form.month, day_of_week: form.day_of_week };
}

function TimeField({ hour, minute, onChange }: { hour: number; minute: number; onChange(hour: number, minute: number): void }) {
  return (
    <input type="time" aria-label={translate("시각")} value={clock(hour, minute)}
      onChange={(e) => {
        const [h, m] = e.target.value.split(":").map(Number);
        if (Number.isFinite(h) && Number.isFinite(m)) onChange(h, m);
      }} />
  );
}

function RepetitionChoice({ form, onChange }: { form: ScheduleForm; onChange(next: CronFields): void }) {
  // the kind is held apart so "custom" stays chosen while its fields read like another kind
  const [chosen, setChosen] = useState<Repetition>(() => readRepetition(form));
  const choose = (next: Repetition) => {
    setChosen(next);
    onChange(writeRepetition(next, fields(form)));
  };
  return (
    <div className="repetition">
      <div className="segmented" role="radiogroup">
        {KINDS.map((k) => (
          <button key={k.kind} type="button" role="radio" aria-checked={chosen.kind === k.kind} className={chosen.kind === k.kind ? "on" : ""}
            onClick={() => choose(startingRepetition(k.kind))}>
            {translate(k.label)}
          </button>
        ))}
      </div>
      <div className="repetition-body">
        {chosen.kind === "daily" && (
          <>
            {translate("매일")} <TimeField hour={chosen.hour} minute={chosen.minute} onChange={(hour, minute) => choose({ ...chosen, hour, minute })} /> {translate("에")}
          </>
        )}
        {chosen.kind === "weekly" && (
          <>
            {DAY_NAMES.map((day, i) => (
              <button key={i} type="button" className={`day${chosen.days.includes(i) ? " on" : ""}`} aria-pressed={chosen.days.includes(i)}
                onClick={() => choose({ ...chosen, days: chosen.days.includes(i) ? chosen.days.filter((d) => d !== i) : [...chosen.days, i] })}>
                {translate(day)}
              </button>
            ))}
            <TimeField hour={chosen.hour} minute={chosen.minute} onChange={(hour, minute) => choose({ ...chosen, hour, minute })} /> {translate("에")}
          </>
        )}
        {chosen.kind === "hours" && (
          <>
            <select aria-label={translate("몇 시간마다")} value={chosen.every} onChange={(e) => choose({ kind: "hours", every: Number(e.target.value) })}>
              {[1, 2, 3, 4, 6, 8, 12].map((n) => <option key={n} value={n}>{n}</option>)}
            </select>
            {translate("시간마다 (정각에)")}
          </>
        )}
        {chosen.kind === "minutes" && (
          <>
            <select aria-label={translate("몇 분마다")} value={chosen.every} onChange={(e) => choose({ kind: "minutes", every: Number(e.target.value) })}>
              {[5, 10, 15, 20, 30].map((n) => <option key={n} value={n}>{n}</option>)}
            </select>
            {translate("분마다")}
          </>
        )}
        {chosen.kind === "custom" && (
          <div className="cron-fields">
            {([["minute", msg("분")], ["hour", msg("시")], ["day_of_month", msg("일")], ["month", msg("월")], ["day_of_week", msg("요일")]] as const).map(([key, label]) => (
              <label key={key}>
                {translate(label)}
                <input value={form[key]} onChange={(e) => onChange({ ...fields(form), [key]: e.target.value })} />
              </label>
            ))}
          </div>
        )}
      </div>
      <small className="muted">{describeCron(form)} · <span className="mono">{cronText(form)}</span></small>
    </div>
  );
}

function TaskForm({ schedule, onDone, ctx }: { schedule: Json; onDone(): void; ctx: PanelTabContext }) {
  const [action, setAction] = useState<string>("command");
  const [payload, setPayload] = useState("");
  const [offset, setOffset] = useState("0");
  const add = async () => {
    const seconds = Number(offset);
    await runAction(
      () => ctx.request("POST", `${ctx.base}/schedules/${schedule.id}/tasks`, { action, payload, time_offset: Number.isFinite(seconds) && offset.trim() !== "" ? seconds : 0, continue_on_failure: false }),
      translate("작업을 더했어요."),
    );
    onDone();
  };
  return (
    <div className="panel-form">
      <h4>{schedule.name} · {translate("작업 추가")}</h4>
      <div className="segmented">
        {ACTIONS.map((a) => (
          <button key={a.value} type="button" className={action === a.value ? "on" : ""} onClick={() => { setAction(a.value); setPayload(a.value === "power" ? "restart" : ""); }}>
            {translate(a.label)}
          </button>
        ))}
      </div>
      {action === "power" ? (
        <div className="segmented">
          {["start", "stop", "restart", "kill"].map((p) => (
            <button key={p} type="button" className={payload === p ? "on" : ""} onClick={() => setPayload(p)}>{p}</button>
          ))}
        </div>
      ) : (
        <label>
          {action === "command" ? translate("명령어") : translate("백업에서 뺄 파일 (줄마다 하나, 비워도 돼요)")}
          <input value={payload} placeholder={action === "command" ? "say hello" : undefined} onChange={(e) => setPayload(e.target.value)} />
        </label>
      )}
      <label>
        {translate("앞 작업 뒤 몇 초")}
        <input type="number" min={0} max={900} value={offset} onChange={(e) => setOffset(e.target.value)} />
      </label>
      <div className="editor-buttons">
        <button type="button" className="btn" onClick={onDone}>{translate("취소")}</button>
        <button type="button" className="btn primary" disabled={action === "command" && !payload.trim()} onClick={() => void add()}>{translate("추가")}</button>
      </div>
    </div>
  );
}

export function SchedulesTab({ ctx }: { ctx: PanelTabContext }) {
  const { data, reload } = useLoad(async () => rowsOf(await ctx.request("GET", `${ctx.base}/schedules?include=tasks`)), [ctx.base], []);
  const [form, setForm] = useState<ScheduleForm | null>(null);
  const [taskFor, setTaskFor] = useState<Json | null>(null);

  const save = async (f: ScheduleForm) => {
    const { id, ...body } = f;
    await runAction(() => ctx.request("POST", id === undefined ? `${ctx.base}/schedules` : `${ctx.base}/schedules/${id}`, body), translate("스케줄을 저장했어요."), reload);
    setForm(null);
  };
  const remove = async (s: Json) => {
    if (!(await confirm(translate("스케줄을 삭제할까요?"), s.name, translate("삭제"), true))) return;
    await runAction(() => ctx.request("DELETE", `${ctx.base}/schedules/${s.id}`), translate("스케줄을 삭제했어요."), reload);
  };

  return (
    <div className="panel-tab">
      <div className="panel-head">
        <p className="muted">{translate("패널이 정해 둔 때에 명령·전원·백업을 해요. 이 앱이 꺼져 있어도 패널이 돌려요.")}</p>
        {!form && (
          <button type="button" className="btn primary" onClick={() => setForm({ ...NEW_SCHEDULE })}>
            <Plus size={14} /> {translate("스케줄 추가")}
          </button>
        )}
      </div>
      {form && (
        <div className="panel-form card">
          <label>
            {translate("이름")}
            <input autoFocus value={form.name} onChange={(e) => setForm({ ...form, name: e.target.value })} />
          </label>
          {/* another schedule's form reads its own kind afresh */}
          <RepetitionChoice key={form.id ?? "new"} form={form} onChange={(next) => setForm({ ...form, ...next })} />
          <label className="check"><input type="checkbox" checked={form.is_active} onChange={(e) => setForm({ ...form, is_active: e.target.checked })} />{translate("켜 두기")}</label>
          <label className="check"><input type="checkbox" checked={form.only_when_online} onChange={(e) => setForm({ ...form, only_when_online: e.target.checked })} />{translate("서버가 켜져 있을 때만")}</label>
          <div className="editor-buttons">
            <button type="button" className="btn" onClick={() => setForm(null)}>{translate("취소")}</button>
            <button type="button" className="btn primary" disabled={!form.name.trim()} onClick={() => void save(form)}>{translate("저장")}</button>
          </div>
        </div>
      )}
      {data === null ? (
        <Placeholder height={120} />
      ) : data.length === 0 && !form ? (
        <EmptyState icon={CalendarClock} title={translate("스케줄이 없어요")} hint={translate("정기 재시작·정기 백업을 패널에 맡기려면 스케줄을 추가해주세요.")} />
      ) : (
        <ul className="panel-rows">
          {data.map((s) => {
            const cron: CronFields = { minute: s.cron?.minute ?? s.minute, hour: s.cron?.hour ?? s.hour, day_of_month: s.cron?.day_of_month ?? s.day_of_month, month: s.cron?.month ?? s.month, day_of_week: s.cron?.day_of_week ?? s.day_of_week };
            const tasks = rowsOf(s.relationships?.tasks).sort((a, b) => (a.sequence_id ?? 0) - (b.sequence_id ?? 0));
            return (
              <li key={s.id} className="panel-row schedule" data-schedule={s.id}>
                <div className="grow">
                  <div className="row-title">
                    <strong>{s.name}</strong>
                    {!s.is_active && <Badge>{translate("꺼짐")}</Badge>}
                    {s.is_processing && <Badge tone="warn">{translate("도는 중")}</Badge>}
                  </div>
                  <span className="repetition-text" data-tip={`cron: ${cronText(cron)}`}>{describeCron(cron)}</span>
                  <small>{translate("다음")} {s.next_run_at ? dateTime(s.next_run_at) : "—"} · {translate("지난")} {s.last_run_at ? relative(s.last_run_at) : "—"}</small>
                  {tasks.length > 0 && (
                    <ol className="task-list">
                      {tasks.map((t) => (
                        <li key={t.id}>
                          <Badge>{translate(ACTIONS.find((a) => a.value === t.action)?.label ?? t.action)}</Badge>
                          <span className="mono">{t.payload}</span>
                          {t.time_offset > 0 && <small>+{t.time_offset}s</small>}
                          <button type="button" className="icon-button small danger" aria-label={translate("작업 삭제")} data-tip={translate("작업 삭제")}
                            onClick={() => void runAction(() => ctx.request("DELETE", `${ctx.base}/schedules/${s.id}/tasks/${t.id}`), null, reload)}>
                            <Trash2 size={13} />
                          </button>
                        </li>
                      ))}
                    </ol>
                  )}
                  {taskFor?.id === s.id && <TaskForm schedule={s} ctx={ctx} onDone={() => { setTaskFor(null); reload(); }} />}
                </div>
                <div className="row-buttons">
                  <button type="button" className="btn small" onClick={() => setTaskFor(s)}>{translate("작업 추가")}</button>
                  <button type="button" className="btn small" onClick={() => void runAction(() => ctx.request("POST", `${ctx.base}/schedules/${s.id}/execute`), translate("스케줄을 지금 돌렸어요."), reload)}>{translate("지금 실행")}</button>
                  <button type="button" className="btn small" onClick={() => setForm({ id: s.id, name: s.name, ...cron, is_active: Boolean(s.is_active), only_when_online: Boolean(s.only_when_online) })}>{translate("고치기")}</button>
                  <button type="button" className="btn small danger" onClick={() => void remove(s)}>{translate("삭제")}</button>
                </div>
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}
