// The logs tab: the server's log files read with the console's drawing, the
// daily summaries and the event timeline, crash reports with their suspects,
// the audit entries, and sharing a masked log after its preview. Log and
// crash text is drawn as text, never as markup.
import { useEffect, useState } from "react";
import { CheckCircle2, ChevronDown, ChevronRight, Share2 } from "lucide-react";
import type { AuditEntry, CrashReport, DailySummary, LogFile, ParsedLogEntry, TimelineEvent } from "../bindings";
import { api } from "../api";
import { errorText } from "../bridge";
import { formatDateTime, formatRelativeTime, translate, translateBackendText } from "../i18n/runtime";
import { ConsoleOutput } from "../console/ConsoleOutput";
import type { LevelFilter } from "../console/lines";
import type { ServerRow } from "../servers/state";
import { confirm } from "../shell/dialogs";
import { clearError, showError, showNotice } from "../shell/notices";
import { EmptyState } from "../shell/EmptyState";
import { LoadingLine } from "../shell/Loading";
import { answered, usePoll } from "../shell/visibility";
import { keepDrawnEntries, pickerFiles, shareQuestion, TIMELINE_KINDS } from "./logs";
import { copyText } from "../shell/clipboard";
import "./logs.css";

type Sub = "read" | "events" | "crash" | "audit";

// the chosen file stays while the window is open
let chosenFile = "latest.log";

function listOf<T>(value: T[] | null | undefined): T[] {
  return Array.isArray(value) ? value : [];
}

export function LogsTab({ server }: { server: ServerRow }) {
  const [sub, setSub] = useState<Sub>("read");
  const [file, setFile] = useState(chosenFile);
  const [level, setLevel] = useState<LevelFilter>("all");
  const [search, setSearch] = useState("");
  // null until the first answer: the tab says it is loading, not that there is nothing
  const [entries, setEntries] = useState<ParsedLogEntry[] | null>(null);
  const [files, setFiles] = useState<LogFile[]>([]);
  const [summaries, setSummaries] = useState<DailySummary[]>([]);
  const [timeline, setTimeline] = useState<TimelineEvent[] | null>(null);
  const [timelineFile, setTimelineFile] = useState("latest.log");
  const [kind, setKind] = useState("전체");
  const [crashes, setCrashes] = useState<CrashReport[] | null>(null);
  const [opened, setOpened] = useState<string | null>(null);
  const [audit, setAudit] = useState<AuditEntry[] | null>(null);
  const [sharing, setSharing] = useState(false);

  const loadEntries = (name: string) =>
    api.listLogEntries?.(server.id, "", "전체", name).then((l: ParsedLogEntry[]) => setEntries(listOf(l)), (e: unknown) => {
      setEntries([]);
      showError(errorText(e));
    });
  const loadAudit = () => api.listAuditEntries?.(server.id).then((l: AuditEntry[]) => setAudit(listOf(l)), (e: unknown) => {
    setAudit([]);
    showError(errorText(e));
  });
  const loadTimeline = (name: string, k: string) => {
    setTimelineFile(name);
    setKind(k);
    setTimeline(null);
    api.readLogTimeline?.(server.id, name, k).then((l: TimelineEvent[]) => setTimeline(listOf(l)), (e: unknown) => {
      setTimeline([]);
      showError(errorText(e));
    });
  };
  const loadCrashes = (notify: boolean) =>
    api.listCrashReports?.(server.id).then((l: CrashReport[]) => setCrashes(listOf(l)), (e: unknown) => {
      setCrashes((kept) => kept ?? []);
      if (notify) showError(errorText(e));
    });

  useEffect(() => {
    (async () => {
      await api.listLogFiles?.(server.id).then((l: LogFile[]) => setFiles(listOf(l)), (e: unknown) => showError(errorText(e)));
      void loadCrashes(false);
      api.summarizeLogs?.(server.id).then((l: DailySummary[]) => setSummaries(listOf(l)), () => {});
      api.readLogTimeline?.(server.id, "latest.log", "전체").then((l: TimelineEvent[]) => setTimeline(listOf(l)), () => setTimeline([]));
      void loadEntries(chosenFile);
      void loadAudit();
    })();
  }, [server.id]);

  // a running server's latest.log grows, and its logs move aside: the lines and the files are read again together.
  // A refresh keeps the rows it shares with those drawn: they stay as they are, a selection in them too
  usePoll(() => {
    void api.listLogEntries?.(server.id, "", "전체", file);
    void api.listLogFiles?.(server.id);
  }, 3000, sub === "read" && file === "latest.log" && server.status === "running", ([lines, listed]) => {
    const l = answered<ParsedLogEntry[]>(lines);
    if (l) setEntries((drawn) => keepDrawnEntries(drawn ?? [], listOf(l)));
    const f = answered<LogFile[]>(listed);
    if (f) setFiles(listOf(f));
  }, `${server.id} ${file}`);

  const fileNames = pickerFiles(files, file);
  const timelineNames = pickerFiles(files, timelineFile);

  const share = async () => {
    let preview = null;
    try {
      preview = api.previewShareLog ? await api.previewShareLog(server.id, file) : null;
    } catch {
      preview = null;
    }
    const body = shareQuestion(file, preview);
    if (!(await confirm(translate("로그를 인터넷에 올려요"), body, translate("올리기")))) return;
    setSharing(true);
    clearError();
    try {
      const link: string = await api.shareLog!(server.id, file);
      // a link that could not be copied is still shown, to be copied by hand
      showNotice((await copyText(link)) ? translate("{0} — 주소를 복사했어요.", [link]) : link);
    } catch (error) {
      showError(errorText(error));
    } finally {
      setSharing(false);
    }
  };

  const bar = (
    <div className="segmented log-subtabs" role="tablist">
      {([["read", translate("로그")], ["events", translate("요약")], ["crash", crashes?.length ? translate("크래시 {0}", [crashes.length]) : translate("크래시")], ["audit", translate("앱 로그")]] as const).map(([id, label]) => (
        <button key={id} type="button" role="tab" aria-selected={sub === id} className={sub === id ? "on" : ""} onClick={() => setSub(id)}>{label}</button>
      ))}
    </div>
  );
  const newest = crashes?.[0];

  return (
    <div className="logs">
      {sub !== "read" && bar}
      {sub === "read" && (
        <div className="log-reader" aria-busy={entries === null}>
          <div className="log-head">
            {bar}
            <select value={level} onChange={(e) => setLevel(e.target.value as LevelFilter)} aria-label={translate("전체")}>
              <option value="all">{translate("전체")}</option>
              <option value="error">{translate("오류")}</option>
              <option value="warn">{translate("경고")}</option>
              <option value="info">{translate("정보")}</option>
            </select>
            <span className="spacer" />
            <select value={file} aria-label={translate("로그 파일")} onChange={(e) => {
              chosenFile = e.target.value;
              setFile(e.target.value);
              // the lines shown are the chosen file's, or none while they come
              setEntries(null);
              void loadEntries(e.target.value);
              void loadAudit();
            }}>
              {fileNames.map((f) => <option key={f.fileName} value={f.fileName}>{f.fileName}{f.compressed ? ` · ${translate("압축")}` : ""}</option>)}
            </select>
            <input type="search" value={search} placeholder={translate("로그에서 찾기")} onChange={(e) => setSearch(e.target.value)} />
            <button type="button" className="ghost-button" disabled={sharing || !api.shareLog} onClick={() => void share()}
              data-tip={translate("{0}을(를) 공개 로그 공유 사이트에 올려요. IP 주소·홈 경로·비밀값은 가려서 올려요.", [file])}>
              <Share2 size={14} aria-hidden="true" /> {sharing ? translate("올리는 중…") : translate("공유")}
            </button>
          </div>
          {newest && (
            <div className="callout danger">
              <span>{translate("마지막 크래시")} · {formatRelativeTime(newest.createdAt)} — {newest.description}</span>
              {newest.exception && <code>{newest.exception}</code>}
              <button type="button" className="ghost-button" onClick={() => { setSub("crash"); setOpened(newest.fileName); }}>{translate("자세히")}</button>
            </div>
          )}
          <ConsoleOutput rows={entries ?? []} search={search} level={level} label={translate("로그 줄")}
            emptyText={entries === null ? translate("불러오는 중…") : translate("표시할 로그가 없어요.")} />
        </div>
      )}
      {sub === "events" && (
        <div className="log-events">
          {summaries.length > 0 && (
            <section>
              <h3>{translate("일별 요약")}</h3>
              <div className="summaries">
                {summaries.map((s) => (
                  <button key={s.fileName} type="button" className={`summary-card${s.fileName === timelineFile ? " on" : ""}`} onClick={() => loadTimeline(s.fileName, kind)}>
                    <strong>{s.date}</strong>
                    <small>{translate("접속")} {s.joins} {translate("· 채팅")} {s.chats} {translate("· 사망")} {s.deaths} {translate("· 오류")} {s.errors}</small>
                    <small>{translate("플레이어")} {s.uniquePlayers}{translate("명")}{s.busiestPlayer ? translate(" · 최다 발언 {0}", [s.busiestPlayer]) : ""}</small>
                  </button>
                ))}
              </div>
            </section>
          )}
          <div className="log-head">
            <select value={timelineFile} aria-label={translate("로그 파일")} onChange={(e) => loadTimeline(e.target.value, kind)}>
              {timelineNames.map((f) => <option key={f.fileName} value={f.fileName}>{f.fileName}{f.compressed ? ` · ${translate("압축")}` : ""}</option>)}
            </select>
            <select value={kind} onChange={(e) => loadTimeline(timelineFile, e.target.value)}>
              {TIMELINE_KINDS.map((k) => <option key={k} value={k}>{translate(k)}</option>)}
            </select>
            {timeline && <span className="count">{timeline.length}{translate("건")}</span>}
          </div>
          {timeline === null ? (
            <LoadingLine />
          ) : timeline.length === 0 ? (
            <p className="muted">{translate("이 로그에서 해당하는 사건을 찾지 못했어요.")}</p>
          ) : (
            <ul className="timeline">
              {timeline.map((t, i) => (
                <li key={i}>
                  <span className="mono">{t.time || "--:--:--"}</span>
                  <span className={`chip event-${t.kind}`}>{translateBackendText(t.kind)}</span>
                  {t.player && <strong>{t.player}</strong>}
                  <span>{t.text}</span>
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
      {sub === "crash" && (
        <div className="crash-list">
          <div className="callout note">
            <span>{translate("crash-reports 폴더의 최근 리포트를 읽고, 스택에 찍힌 이름을 설치된 모드·플러그인과 맞춰 의심 대상을 제시해요. 확정이 아니라 먼저 확인해 볼 순서예요.")}</span>
            <button type="button" className="ghost-button" onClick={() => void loadCrashes(true)}>{translate("다시 읽기")}</button>
          </div>
          {crashes === null ? (
            <LoadingLine />
          ) : crashes.length === 0 ? (
            <EmptyState icon={CheckCircle2} title={translate("크래시 리포트가 없어요.")}
              hint={translate("서버가 정상 종료되고 있다는 뜻이에요. 서버가 갑자기 꺼지면 crash-reports 폴더에 리포트가 생기고 여기서 읽어요.")} />
          ) : (
            crashes.map((c) => (
              <section key={c.fileName} className="crash-item">
                <button type="button" className="group-head" aria-expanded={opened === c.fileName} onClick={() => setOpened(opened === c.fileName ? null : c.fileName)}>
                  <span><strong>{c.description}</strong> <small className="muted">{formatDateTime(c.createdAt)} · {c.fileName}</small></span>
                  {opened === c.fileName ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
                </button>
                {c.suspects.length > 0 && (
                  <p className="suspects">{translate("의심 대상")} {c.suspects.map((s) => <code key={s}>{s}</code>)}</p>
                )}
                {opened === c.fileName && (
                  <>
                    {c.exception && <code className="exception">{c.exception}</code>}
                    <pre className="excerpt">{c.excerpt}</pre>
                  </>
                )}
              </section>
            ))
          )}
        </div>
      )}
      {sub === "audit" && (
        <div className="audit">
          <h3>{translate("감사 기록")} {audit && <span className="count">{audit.length}{translate("개")}</span>}</h3>
          <p className="muted">{translate("시작·정지, 설정·파일 저장, 백업과 업그레이드 작업을 남겨요.")}</p>
          {audit === null ? (
            <LoadingLine />
          ) : audit.length === 0 ? (
            <p className="muted">{translate("아직 이 서버의 감사 기록이 없어요.")}</p>
          ) : (
            <ul className="audit-list">
              {audit.slice(0, 12).map((a) => (
                <li key={a.id}>
                  <span className="chip">{translateBackendText(a.category)}</span>
                  <strong>{translateBackendText(a.action)}</strong>
                  <span>{translateBackendText(a.detail)}</span>
                  <small className="muted">{formatDateTime(a.createdAt)}</small>
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
    </div>
  );
}
