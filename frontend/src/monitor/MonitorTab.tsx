// The monitor tab: figures of the running server, the lag card with its
// findings and remedies, the entity card and the trend charts.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Check, Clock, Copy } from "lucide-react";
import type { AddonStatus, GameEvent, LagDiagnosis, LagFinding, LiveState, ResourceSample, ResourceSnapshot, TpsSnapshot } from "../bindings";
import { api } from "../api";
import { errorText } from "../bridge";
import { noteLiveState } from "../content/live";
import { translate, formatRelativeTime } from "../i18n/runtime";
import { useNavigation } from "../app/navigation";
import { readHistory, remember, storeHistory } from "../console/history";
import { sendServerCommand } from "../console/rcon";
import type { ServerRow } from "../servers/state";
import { confirm } from "../shell/dialogs";
import { busy, showError, showNotice } from "../shell/notices";
import { answered, usePoll, useVisibilityInterval } from "../shell/visibility";
import { AddonStrip, companionWord } from "./AddonStrip";
import { ACTION_LABELS, describeLagFinding, teleportCommand, type FindingAction } from "./findings";
import { TrendChart } from "./TrendChart";
import { copyWithNotice } from "../shell/clipboard";
import "./monitor.css";

const SPARK_PROJECT = "Xq7bT2wK";
const SPARK_PAGE = "https://spark.lucko.me/download";

function grouped(n: number): string {
  return new Intl.NumberFormat(document.documentElement.lang === "en" ? "en-US" : "ko-KR").format(Math.round(n));
}

function gigabytes(mib: number): string {
  const gb = mib / 1024;
  return `${Number.isInteger(gb) ? gb : gb.toFixed(1)} GB`;
}

async function sendCommand(server: ServerRow, command: string): Promise<boolean> {
  if (!api.sendConsoleCommand) return false;
  const ok = await busy(() => sendServerCommand(server.id, command));
  if (ok) storeHistory(remember(readHistory(), command));
  return ok;
}

function CopyButton({ command, label, tip }: { command: string; label?: string; tip?: string }) {
  const [done, setDone] = useState(false);
  const press = () => {
    void copyWithNotice(command).then((copied) => {
      if (!copied) return;
      setDone(true);
      setTimeout(() => setDone(false), 1400);
    });
    showNotice(translate("명령을 복사했어요! 게임 안 채팅창에 붙여 넣으세요."));
  };
  return (
    <button type="button" className={label ? "ghost-button" : "icon-button"} data-tip={tip} aria-label={label ?? tip} onClick={press}>
      {done ? <Check size={14} aria-hidden="true" /> : <Copy size={14} aria-hidden="true" />} {label}
    </button>
  );
}

function FindingRow({ finding, server, onAgain }: { finding: LagFinding; server: ServerRow; onAgain(): void }) {
  const nav = useNavigation();
  const d = describeLagFinding(finding);
  const act = async (a: FindingAction) => {
    if (a.kind === "overview") nav.selectTab("overview");
    else if (a.kind === "properties") nav.selectTab("properties");
    else if (a.kind === "console") {
      if (!(await confirm(translate("개체를 지울까요?"), a.question, translate("지우기"), true))) return;
      if (await sendCommand(server, a.command)) setTimeout(onAgain, 2500);
    }
  };
  return (
    <li className={`finding ${finding.level}`}>
      <span className="mark" aria-hidden="true" />
      <div>
        <strong>{d.title}</strong>
        {d.detail && <p>{d.detail}</p>}
      </div>
      {d.action?.kind === "copy" ? (
        <CopyButton command={d.action.command} label={translate(ACTION_LABELS.copy)} />
      ) : d.action ? (
        <button type="button" className={d.action.kind === "console" ? "danger-button" : "ghost-button"} onClick={() => void act(d.action!)}>
          {translate(ACTION_LABELS[d.action.kind])}
        </button>
      ) : null}
    </li>
  );
}

// the newest samples the charts draw, their lines drawn anew this often:
// each drawing of them costs the window some fifty wakeups (the display's
// clock runs on for a third of a second after it), so every 5 s kept a tab
// at rest near 14 wakeups a second
const CHARTED = 100;
const CHARTS_EVERY = 15_000;
// what the figures show of the snapshots: the CPU in tenths, no disk
const SHOWN_OF_FIGURES = { ignore: ["updatedAt", "diskFreeMib", "diskTotalMib"], steps: { cpuPercent: 0.1 } };
// what the charts show of the history: the newest samples alone, not their
// times (only their span, which stays), the CPU in tenths
const SHOWN_OF_CHARTS = { ignore: ["at"], steps: { cpuPercent: 0.1 }, last: CHARTED };

export function MonitorTab({ server }: { server: ServerRow }) {
  const running = server.status === "running";
  const ssh = Boolean(server.remoteHost) && !server.panelHost;
  const [snapshot, setSnapshot] = useState<ResourceSnapshot | null>(null);
  const [tps, setTps] = useState<TpsSnapshot | null>(null);
  const [samples, setSamples] = useState<ResourceSample[]>([]);
  const [live, setLive] = useState<LiveState | null>(null);
  const [lag, setLag] = useState<LagDiagnosis | null>(null);
  const [addon, setAddon] = useState<AddonStatus | null>(null);
  const [sparkStart, setSparkStart] = useState<number | null>(null);
  const [perf, setPerf] = useState<GameEvent[]>([]);
  const [days, setDays] = useState<string[]>([]);
  const [day, setDay] = useState("");
  const [past, setPast] = useState(false);
  const busyRound = useRef(false);

  // the load on opening the tab says why it failed; the polls keep the last values
  const resources = useCallback(async (tell = false) => {
    if (busyRound.current) return;
    busyRound.current = true;
    let told = false;
    const quiet = (e: unknown) => {
      if (tell && !told) showError(errorText(e));
      told = true;
      return null;
    };
    try {
      const [s, t, h] = await Promise.all([
        api.getResourceSnapshot ? api.getResourceSnapshot(server.id).catch(quiet) : null,
        api.getTpsSnapshot ? api.getTpsSnapshot(server.id).catch(quiet) : null,
        api.getResourceHistory ? api.getResourceHistory(server.id).catch(quiet) : null,
      ]);
      if (s) setSnapshot(s);
      setTps(t ?? null);
      if (Array.isArray(h)) setSamples(h);
    } finally {
      busyRound.current = false;
    }
  }, [server.id]);
  const loadPerf = async (asked: string) => {
    if (!api.perfHistory || !api.listEventDays) return;
    try {
      const [events, list] = await Promise.all([api.perfHistory(server.id, asked), api.listEventDays(server.id)]);
      const dayList = Array.isArray(list) ? list : [];
      setPerf(Array.isArray(events) ? events : []);
      setDays(dayList);
      setDay(asked || dayList[0] || "");
    } catch {
      setPerf([]);
      setDays([]);
    }
  };
  const readLive = useCallback(() => api.readLive?.(server.id).then((l: LiveState | null) => {
    noteLiveState(server.id, l ?? null);
    setLive(l ?? null);
  }, () => setLive(null)), [server.id]);
  const diagnose = useCallback(() => api.diagnoseLag?.(server.id).then(setLag, () => {}), [server.id]);

  useEffect(() => {
    void resources(true);
    void readLive();
    api.addonStatus?.(server.id).then(setAddon, () => {});
    void loadPerf("");
  }, [server.id]);
  useEffect(() => {
    if (running) void diagnose();
    else setLag(null);
  }, [running, diagnose]);

  // the polls: the page hears what it shows of them only when that changed;
  // the charts, which move with every sample, are drawn anew every few seconds
  usePoll(() => {
    void api.getResourceSnapshot?.(server.id);
    void api.getTpsSnapshot?.(server.id);
  }, ssh ? 3000 : 1000, running, ([s, t]) => {
    const shot = answered<ResourceSnapshot>(s);
    if (shot) setSnapshot(shot);
    if (t) setTps(answered<TpsSnapshot | null>(t) ?? null);
  }, server.id, SHOWN_OF_FIGURES);
  usePoll(() => void api.getResourceHistory?.(server.id), CHARTS_EVERY, running, ([h]) => {
    const history = answered<ResourceSample[]>(h);
    if (Array.isArray(history)) setSamples(history);
  }, server.id, SHOWN_OF_CHARTS);
  usePoll(() => void api.readLive?.(server.id), 1000, true, ([answer]) => {
    const l = answered<LiveState | null>(answer) ?? null;
    noteLiveState(server.id, l);
    setLive(l);
  }, server.id);
  usePoll(() => void api.diagnoseLag?.(server.id), 15_000, running, ([answer]) => {
    const found = answered<LagDiagnosis>(answer);
    if (found) setLag(found);
  }, server.id);
  const measuring = sparkStart !== null && !(lag?.spark?.report && lag.spark.report.at >= sparkStart);
  useVisibilityInterval(() => {
    if (sparkStart !== null && Date.now() - sparkStart > 90_000) setSparkStart(null);
    else void diagnose();
  }, 5000, measuring && running);

  const kind = companionWord(addon?.kind ?? "플러그인");
  const refreshLine = running
    ? live
      ? ssh ? translate("TPS·개체는 1초마다, CPU·메모리는 3초마다 갱신(SSH)") : translate("1초마다 갱신")
      : addon?.installed ? translate("애드온이 값을 보내면 곧 채워져요.") : translate("TPS·접속자는 Drovank {0}이(가) 있어야 보여요.", [kind])
    : translate("서버를 켜면 1초마다 갱신돼요. 지난 기록은 아래에 있어요.");

  const tpsValue = live?.tps ?? tps?.tps ?? null;
  const msptValue = live?.mspt ?? tps?.mspt ?? null;
  const memoryValue = live?.memoryMib ?? snapshot?.memoryMib ?? null;
  const cpuText = `${(snapshot?.cpuPercent ?? 0).toFixed(1)}%`;
  const memoryText = memoryValue === null ? "—" : gigabytes(memoryValue);
  const tpsText = tpsValue === null ? "—" : tpsValue.toFixed(2);
  const figures: [string, string][] = [];
  if (running) figures.push([translate("CPU"), cpuText]);
  if (running) figures.push([translate("메모리 사용"), memoryText]);
  if (live?.chunks !== undefined) figures.push([translate("불러온 청크"), grouped(live.chunks)]);
  if (live?.entities !== undefined) figures.push([translate("살아 있는 개체"), grouped(live.entities)]);
  figures.push([translate("TPS"), tpsText]);
  figures.push([translate("MSPT"), msptValue === null ? "—" : `${msptValue.toFixed(1)} ms`]);

  const spark = lag?.spark;
  const showSpark = spark && (spark.available || spark.installable || ["Paper", "Purpur", "Folia"].includes(server.core));
  const badge = !lag
    ? { text: translate("보는 중"), tone: "subtle" }
    : !lag.hasLive
      ? { text: translate("애드온 없음"), tone: "subtle" }
      : { text: lag.lagging ? translate("무거워요") : translate("원활해요"), tone: lag.lagging ? "danger" : "ok" };
  // the diagnosis comes every 15 s: its badge names the TPS the figures show now, where they have one
  const badgeTps = tpsValue ?? lag?.tps;
  const badgeText = badgeTps != null && lag?.hasLive ? `${badge.text} · ${badgeTps.toFixed(1)} TPS` : badge.text;

  const maxGb = server.maxMemoryMib / 1024;
  // the samples change with each answer of the history alone: the charts are drawn anew with them
  const recent = useMemo(() => samples.slice(-CHARTED), [samples]);
  const charted = useMemo(() => ({
    cpu: recent.map((s) => ({ at: s.at, value: s.cpuPercent })),
    memory: recent.map((s) => ({ at: s.at, value: s.memoryMib === null ? null : s.memoryMib / 1024 })),
    tps: recent.map((s) => ({ at: s.at, value: s.tps })),
  }), [recent]);
  const pastCharted = useMemo(() => ({
    tps: perf.map((e) => ({ at: Math.round(e.at / 1000), value: e.tps })),
    memory: perf.map((e) => ({ at: Math.round(e.at / 1000), value: (e.memoryMib ?? 0) / 1024 })),
    players: perf.map((e) => ({ at: Math.round(e.at / 1000), value: e.players ?? 0 })),
  }), [perf]);
  // while running, each chart's head names the reading the figures above show, so the two agree
  const now = running ? {
    cpu: snapshot ? { value: snapshot.cpuPercent, text: cpuText } : undefined,
    memory: memoryValue === null ? undefined : { value: memoryValue / 1024, text: memoryText },
    tps: tpsValue === null ? undefined : { value: tpsValue, text: tpsText },
  } : {};

  return (
    // it scrolls by itself, maybe with nothing to focus inside: the keyboard reaches it
    <div className="monitor" role="region" aria-label={translate("모니터")} tabIndex={0}>
      <AddonStrip server={server} status={addon} onStatus={setAddon} />
      <p className="refresh-line muted">{refreshLine}</p>
      <dl className="figures">
        {figures.map(([label, value]) => (
          <div key={label} className="figure">
            <dt>{label}</dt>
            <dd className="mono">{value}</dd>
          </div>
        ))}
      </dl>
      {running && (
        <div className="card-row">
          <section className="card lag-card">
            <header>
              <h2>{translate("렉 진단")}</h2>
              <span className={`chip ${badge.tone}`}>{badgeText}</span>
            </header>
            {!lag ? (
              <p className="muted">{translate("서버 안팎의 값을 모으는 중이에요.")}</p>
            ) : (
              <>
                {!lag.hasLive && <p className="muted">{translate("Drovank {0}이(가) 있어야 서버 안(개체·청크·힙)을 볼 수 있어요. 지금은 메모리 설정과 CPU만 봤어요.", [companionWord(addon?.kind)])}</p>}
                {lag.findings.length === 0 ? (
                  <p className="muted">
                    {lag.lagging
                      ? translate("서버 안에서는 까닭을 못 찾았어요. 플러그인·모드 쪽일 수 있어요 — 최근에 넣은 것을 하나씩 꺼 보거나, spark 프로파일러로 무엇이 틱을 잡는지 볼 수 있어요.")
                      : translate("지금은 짚이는 게 없어요. TPS가 떨어지면 여기에 까닭과 할 일이 나와요.")}
                  </p>
                ) : (
                  <ul className="findings">
                    {lag.findings.map((f, i) => <FindingRow key={`${f.kind}-${i}`} finding={f} server={server} onAgain={() => void diagnose()} />)}
                  </ul>
                )}
                {showSpark && spark && (
                  <div className="spark-row">
                    <strong>{translate("spark 프로파일러")}</strong>
                    <p className="muted">
                      {spark.available
                        ? measuring
                          ? translate("재는 중이에요. 30초 뒤 결과 주소가 여기에 떠요.")
                          : translate("30초 동안 어느 플러그인·모드가 틱을 잡는지 재요. 결과는 spark 사이트에서 봐요.")
                        : spark.installable
                          ? translate("아직 없어요. 넣으면 어느 모드가 틱을 잡는지 볼 수 있어요. 다음에 시작할 때 적용돼요.")
                          : translate("Paper 1.21부터 내장돼요. 이 버전은 plugins 폴더에 spark를 직접 넣어 주세요.")}
                      {spark.report && !measuring && ` · ${translate("마지막 결과")} ${formatRelativeTime(spark.report.at / 1000)}`}
                    </p>
                    {spark.available ? (
                      <>
                        {spark.report && <a className="ghost-button" href={spark.report.url} target="_blank" rel="noreferrer noopener">{translate("결과 보기")}</a>}
                        <button type="button" className="ghost-button" disabled={measuring} onClick={async () => {
                          if (!running) return;
                          setSparkStart(Date.now());
                          if (await sendCommand(server, "spark profiler start --timeout 30")) showNotice(translate("spark가 30초 동안 재요. 끝나면 여기에 결과 보기가 떠요."));
                        }}>
                          {measuring ? <><Clock size={14} aria-hidden="true" /> {translate("재는 중")}</> : translate("30초 재기")}
                        </button>
                      </>
                    ) : spark.installable ? (
                      <button type="button" className="ghost-button" disabled={!api.installModrinth} onClick={async () => {
                        const ok = await busy(() => api.installModrinth!(server.id, SPARK_PROJECT, "mod", null), translate("spark를 설치했어요. 다음에 시작할 때 적용돼요."), translate("spark를 받는 중이에요."));
                        if (ok && running) void diagnose();
                      }}>{translate("spark 설치")}</button>
                    ) : (
                      <a className="ghost-button" href={SPARK_PAGE} target="_blank" rel="noreferrer noopener">{translate("받는 곳")}</a>
                    )}
                  </div>
                )}
              </>
            )}
          </section>
          <section className="card entity-card">
            <header>
              <h2>{translate("개체")}</h2>
              {live?.entities !== undefined && <small className="muted">{translate("모두 {0}개", [grouped(live.entities)])}</small>}
            </header>
            {!live ? (
              <p className="muted">{translate("Drovank {0}이(가) 값을 보내면 종류별로 보여요.", [companionWord(addon?.kind)])}</p>
            ) : live.entityKinds.length === 0 ? (
              <p className="muted">{(live.entities ?? 0) > 0 ? translate("종류별 개수는 애드온 15부터 보여요. 위에서 올려 주세요.") : translate("살아 있는 개체가 없어요.")}</p>
            ) : (
              <>
                <ul className="kinds">
                  {live.entityKinds.map((k) => (
                    <li key={k.type}>
                      <span className="bar" style={{ width: `${Math.max(2, (k.count / live.entityKinds[0].count) * 100)}%` }} />
                      <code>{k.type}</code> <span className="mono">{grouped(k.count)}</span>
                    </li>
                  ))}
                </ul>
                {live.worlds.length > 1 && <p className="muted">{live.worlds.map((w) => `${w.name} ${grouped(w.entities)}`).join(" · ")}</p>}
                {live.hotspots.length > 0 && (
                  <>
                    <h3>{translate("몰린 청크")}</h3>
                    <ul className="hotspots">
                      {live.hotspots.map((h, i) => {
                        const x = h.x * 16 + 8;
                        const z = h.z * 16 + 8;
                        const command = teleportCommand(h.world, x, z);
                        return (
                          <li key={i}>
                            {h.world || "world"} {x}, {z} · <span className="mono">{grouped(h.count)}</span> {h.top}
                            {command && <CopyButton command={command} tip={translate("이동 명령 복사")} />}
                          </li>
                        );
                      })}
                    </ul>
                  </>
                )}
              </>
            )}
          </section>
        </div>
      )}
      {perf.length > 0 && (
        <div className="chart-switch">
          <div className="segmented" role="radiogroup">
            <button type="button" role="radio" aria-checked={!past} className={past ? "" : "on"} onClick={() => setPast(false)}>{translate("지금")}</button>
            <button type="button" role="radio" aria-checked={past} className={past ? "on" : ""} onClick={() => setPast(true)}>{translate("지난 기록")}</button>
          </div>
          {past && days.length > 1 && (
            <select value={day} onChange={(e) => void loadPerf(e.target.value)} aria-label={translate("지난 기록")}>
              {days.slice(0, 30).map((d) => <option key={d} value={d}>{d}</option>)}
            </select>
          )}
        </div>
      )}
      {past && perf.length > 0 ? (
        <div className="charts">
          <TrendChart label="TPS" unit="" maximum={20} threshold={18} digits={1} samples={pastCharted.tps} />
          <TrendChart label={translate("메모리")} unit=" GB" maximum={maxGb} digits={1} samples={pastCharted.memory} />
          <TrendChart label={translate("접속자")} unit={translate("명")} maximum={0} digits={0} samples={pastCharted.players} />
        </div>
      ) : !running && recent.length === 0 ? (
        <div className="empty-state">
          <strong>{translate("서버를 켜면 CPU·메모리·TPS 그래프가 그려져요.")}</strong>
          <p className="muted">{perf.length > 0 ? translate("애드온이 남긴 지난 기록은 아래에 있어요.") : translate("애드온이 있으면 1분마다 성능이 기록되고, 꺼 둔 동안의 것도 나중에 볼 수 있어요.")}</p>
        </div>
      ) : (
        <div className="charts">
          <TrendChart label="CPU" unit="%" maximum={100} digits={0} samples={charted.cpu} now={now.cpu} />
          <TrendChart label={translate("메모리")} unit=" GB" maximum={maxGb} digits={1} samples={charted.memory} now={now.memory} />
          <TrendChart label="TPS" unit="" maximum={20} threshold={18} digits={1} samples={charted.tps} now={now.tps} />
        </div>
      )}
    </div>
  );
}
