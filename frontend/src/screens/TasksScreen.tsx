// Scheduled tasks: the list with its switches, run now and delete, and the
// editor whose record the back end checks on save.
import { useEffect, useState } from "react";
import { Plus, RefreshCw, Trash2 } from "lucide-react";
import type { Task } from "../bindings";
import { api } from "../api";
import { errorText } from "../bridge";
import { msg, translate } from "../i18n/runtime";
import { serverList } from "../servers/state";
import { coreText, versionText } from "../servers/status";
import { confirm } from "../shell/dialogs";
import { clearError, showError, showNotice } from "../shell/notices";
import { EmptyState } from "../shell/EmptyState";
import { useFormError } from "../shell/formErrors";
import { TASK_REFUSALS, type TaskField } from "../shell/refusals";
import { PanelSheet } from "../shell/PanelSheet";
import { useStore } from "../store";
import { firstTasks, showTasks, taskList, tasksAnswered } from "./lists";
import { intervalEntry, newTask, nextRun, nextRunText, taskSummary } from "./tasks";
import { useVisibilityInterval } from "../shell/visibility";
import { ScreenLoading } from "../shell/Loading";
import "./screens.css";

/** Saves a task; a refusal goes to `refused` (the editor's own place), else to the error notice. */
async function saveTask(task: Task, refused: (text: string) => void = showError): Promise<boolean> {
  if (!api.saveTask) return false;
  clearError();
  try {
    showTasks(await api.saveTask(task));
  } catch (error) {
    refused(errorText(error));
    return false;
  }
  showNotice(translate("{0}을(를) 저장했어요.", [task.name]));
  return true;
}

const KINDS = [
  ["command", msg("명령어 실행"), msg("서버 콘솔에 보내요")],
  ["notify", msg("알림"), msg("알림 목록에 남겨요")],
  ["backup", msg("백업"), msg("서버 폴더를 통째로 묶어요")],
] as const;

function Editor({ start, onDone }: { start: Task; onDone(): void }) {
  const [task, setTask] = useState(start);
  const { servers } = useStore(serverList);
  const error = useFormError(TASK_REFUSALS);
  const set = (next: Partial<Task>, field?: TaskField) => {
    setTask((t) => ({ ...t, ...next }));
    if (field) error.clear(field);
  };
  return (
    <form className="task-editor" onSubmit={async (e) => {
      e.preventDefault();
      error.clear();
      if (await saveTask(task, error.fail)) onDone();
    }}>
      <label className="field">
        <span>{translate("이름")}</span>
        <input type="text" autoFocus value={task.name} placeholder={translate("예: 새벽에 자동 저장")} {...error.field("name")} onChange={(e) => set({ name: e.target.value }, "name")} />
      </label>
      {error.at("name")}
      <div className="field">
        <span>{translate("무엇을 할까요")}</span>
        <div className="choice-row" role="radiogroup" {...error.field("kind")}>
          {KINDS.map(([id, label, hint]) => (
            <button key={id} type="button" role="radio" aria-checked={task.kind === id} className={`choice${task.kind === id ? " on" : ""}`} onClick={() => {
              // another kind shows other fields: what was said of the old ones goes
              set({ kind: id });
              error.clear();
            }}>
              <strong>{translate(label)}</strong>
              <small>{translate(hint)}</small>
            </button>
          ))}
        </div>
      </div>
      {error.at("kind")}
      {task.kind === "notify" ? (
        <>
          <label className="field">
            <span>{translate("알릴 내용")}</span>
            <input type="text" value={task.message} placeholder={translate("예: 백업 확인할 시간이에요")} {...error.field("message")} onChange={(e) => set({ message: e.target.value }, "message")} />
          </label>
          {error.at("message")}
        </>
      ) : (
        <>
          <label className="field">
            <span>{translate("어느 서버에")}</span>
            <select value={task.serverId} {...error.field("server")} onChange={(e) => set({ serverId: e.target.value }, "server")}>
              <option value="">{translate("서버를 선택해주세요")}</option>
              {servers.map((s) => <option key={s.id} value={s.id}>{s.name} — {coreText(s)} {versionText(s)}</option>)}
            </select>
          </label>
          {error.at("server")}
          {task.kind === "command" ? (
            <>
              <label className="field">
                <span>{translate("보낼 명령어")}</span>
                <input type="text" spellCheck={false} value={task.command} placeholder={translate("예: save-all")} {...error.field("command")} onChange={(e) => set({ command: e.target.value }, "command")} />
                <small className="muted">{translate("앞의 /는 없어도 돼요. 서버가 꺼져 있으면 건너뛰어요.")}</small>
              </label>
              {error.at("command")}
            </>
          ) : (
            <small className="muted">{translate("서버가 켜져 있으면 저장을 잠깐 멈추고 다 쓴 뒤에 묶어요. 오래된 백업은 설정에 정해 둔 기간이 지나면 알아서 지워요.")}</small>
          )}
        </>
      )}
      <label className="field">
        <span>{translate("언제")}</span>
        <select value={task.schedule} {...error.field("schedule")} onChange={(e) => {
          set({ schedule: e.target.value });
          error.clear();
        }}>
          <option value="interval">{translate("몇 분마다")}</option>
          <option value="daily">{translate("매일 정해진 시각에")}</option>
        </select>
      </label>
      {error.at("schedule")}
      {task.schedule === "daily" ? (
        <label className="field">
          <span>{translate("시각")}</span>
          <input type="time" value={task.dailyTime} {...error.field("time")} onChange={(e) => set({ dailyTime: e.target.value }, "time")} />
        </label>
      ) : (
        <label className="field">
          <span>{translate("되풀이 간격")}</span>
          <span className="with-unit">
            <input type="number" min={1} max={43200} value={task.intervalMinutes} {...error.field("interval")} onChange={(e) => set({ intervalMinutes: intervalEntry(e.target.value) }, "interval")} />
            {translate("분")}
          </span>
        </label>
      )}
      {error.at(task.schedule === "daily" ? "time" : "interval")}
      {error.general()}
      <div className="dialog-buttons">
        <button type="button" className="ghost-button" onClick={onDone}>{translate("취소")}</button>
        <button type="submit" className="primary-button" disabled={!api.saveTask}>{translate("저장")}</button>
      </div>
    </form>
  );
}

export function TasksScreen() {
  const tasks = useStore(taskList);
  const answered = useStore(tasksAnswered);
  useEffect(() => void firstTasks(), []);
  const { servers } = useStore(serverList);
  const [editing, setEditing] = useState<Task | null>(null);
  const nameOf = (id: string) => servers.find((s) => s.id === id)?.name;
  // the scheduler ticks every 30 s: the list follows, so that each row's next run stays true
  useVisibilityInterval(() => api.listTasks?.().then(showTasks, () => {}), 30_000, editing === null);

  const remove = async (task: Task) => {
    if (!(await confirm(translate("{0}을(를) 삭제할까요?", [task.name]), translate("이 작업은 더 이상 되풀이되지 않아요. 이미 한 일은 그대로 남아요."), translate("삭제"), true))) return;
    try {
      showTasks(await api.deleteTask!(task.id));
    } catch (error) {
      showError(errorText(error));
    }
  };
  const runNow = async (task: Task) => {
    clearError();
    try {
      showNotice(await api.runTaskNow!(task.id));
    } catch (error) {
      showError(errorText(error));
      return;
    }
    api.listTasks?.().then(showTasks, (e: unknown) => showError(errorText(e)));
  };

  const add = (
    <button type="button" className="primary-button" onClick={() => setEditing(newTask())}>
      <Plus size={14} aria-hidden="true" /> {translate("작업 추가")}
    </button>
  );
  return (
    <PanelSheet title={translate("작업")} className="modal-panel tasks-screen">
      <div className="screen-head">
        <p className="sheet-copy">{translate("정해 둔 때가 되면 앱이 알아서 해요.")}</p>
        {!editing && add}
      </div>
      {editing ? (
        <Editor start={editing} onDone={() => setEditing(null)} />
      ) : tasks.length === 0 && !answered ? (
        <ScreenLoading />
      ) : tasks.length === 0 ? (
        <EmptyState icon={RefreshCw} title={translate("아직 작업이 없어요.")} hint={translate("정해 둔 때에 명령을 보내거나 백업을 하거나 알림을 띄워요. 예: 매일 새벽 4시에 백업.")}>
          {add}
        </EmptyState>
      ) : (
        <ul className="screen-list">
          {tasks.map((task) => (
            <li key={task.id} className="screen-row">
              <input type="checkbox" role="switch" aria-label={task.name} checked={task.enabled} onChange={() => void saveTask({ ...task, enabled: !task.enabled })} />
              <div className="row-text">
                <strong>{task.name}</strong>
                <small>
                  {taskSummary(task, nameOf)}
                  {nextRun(task) !== null && <> · <time className="next-run">{nextRunText(task)}</time></>}
                </small>
              </div>
              <button type="button" className="ghost-button" disabled={!api.runTaskNow} onClick={() => void runNow(task)}>{translate("지금 하기")}</button>
              <button type="button" className="ghost-button" onClick={() => setEditing({ ...task })}>{translate("고치기")}</button>
              <button type="button" className="icon-button danger" aria-label={translate("삭제")} data-tip={translate("삭제")} disabled={!api.deleteTask} onClick={() => void remove(task)}>
                <Trash2 size={14} />
              </button>
            </li>
          ))}
        </ul>
      )}
    </PanelSheet>
  );
}
