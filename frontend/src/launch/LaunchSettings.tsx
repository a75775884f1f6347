// The overview's launch settings: Java, core, memory, start command and the
// two switches. Edits are written by themselves 600 ms after the last one,
// only when the user made them, the server is stopped and they differ from
// what is stored; opening a server writes nothing.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { Check, Copy, Download, FolderOpen, Pencil, RefreshCw, TriangleAlert } from "lucide-react";
import type { CoreBuildNews, JavaRuntime } from "../bindings";
import { api } from "../api";
import { errorText, hasNativeOpen, windowMode } from "../bridge";
import { translate, translateBackendText } from "../i18n/runtime";
import { CoreMark } from "../servers/CoreMark";
import { fullReload, type ServerRow } from "../servers/state";
import { coreVersionText, isLocal } from "../servers/status";
import { confirm, prompt } from "../shell/dialogs";
import { busy, showError } from "../shell/notices";
import { downloadJavaFor, javaDownloading, pickJavaFile } from "../settings/java";
import { useStore } from "../store";
import {
  AIKAR_PRESET, commandLine, javaNote, knobForPress, launchValuesOf, LOCKED_NOTE, MEMORY_MAX, MEMORY_MIN, memoryHeading, memoryShare, moveKnob, normalised,
  buildNote, javaLabel, presetAsks, shouldSave, wholeOrTenths, type LaunchValues,
} from "./launch";
import { VersionDialog } from "./VersionDialog";
import { copyWithNotice } from "../shell/clipboard";
import "./launch.css";

// this computer's memory is read once per window
let systemMemory: number | null = null;

function useCopied(): [boolean, () => void] {
  const [done, setDone] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  return [done, () => {
    setDone(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setDone(false), 1400);
  }];
}

/** `beside`: what shares the switches card's row (the playit card). */
export function LaunchSettings({ server, beside }: { server: ServerRow; beside?: ReactNode }) {
  const stored = launchValuesOf(server);
  const [values, setValues] = useState<LaunchValues>(stored);
  const [knob, setKnob] = useState<"min" | "max">("max");
  const [edited, setEdited] = useState(false);
  // this computer's runtimes and the SSH host's; null while they load
  const [runtimes, setRuntimes] = useState<JavaRuntime[] | null>(null);
  const [remoteRuntimes, setRemoteRuntimes] = useState<JavaRuntime[] | null>(null);
  const remoteListed = useRef<string[]>([]);
  remoteListed.current = (remoteRuntimes ?? []).map((r) => r.path);
  const [required, setRequired] = useState<number | null>(null);
  const [memory, setMemory] = useState<number | null>(systemMemory);
  const [news, setNews] = useState<CoreBuildNews | null>(null);
  const [versionOpen, setVersionOpen] = useState(false);
  const [mode, setMode] = useState<"auto" | "custom" | "script">(server.startScript ? "script" : server.customCommand ? "custom" : "auto");
  const [custom, setCustom] = useState(server.customCommand ?? "");
  const [scripts, setScripts] = useState<string[] | null>(null);
  const [copied, markCopied] = useCopied();
  const downloading = useStore(javaDownloading);
  const stopped = server.status === "stopped";
  const pumpkin = server.core === "Pumpkin";
  const line = commandLine(values);

  const loadRuntimes = () => api.listJavaRuntimes?.().then((l: JavaRuntime[]) => setRuntimes(Array.isArray(l) ? l : []), () => setRuntimes([]));
  const loadRemoteRuntimes = async () => {
    if (!api.listRemoteJavas) return setRemoteRuntimes([]);
    setRemoteRuntimes(null);
    try {
      const l: JavaRuntime[] = await api.listRemoteJavas(server.id);
      setRemoteRuntimes(Array.isArray(l) ? l : []);
    } catch (e) {
      setRemoteRuntimes([]);
      showError(errorText(e));
    }
  };
  const typeRemotePath = async () => {
    const answer = await prompt(translate("SSH 서버의 Java 경로"), translate("…/bin/java까지 적어주세요 (예: /opt/jdk-25/bin/java)"),
      values.javaPath === "java" ? "" : values.javaPath, translate("쓰기"));
    if (answer) change({ javaPath: answer });
  };
  const installJava = () => downloadJavaFor(server.id, (runtime) => {
    change({ javaPath: runtime.path });
    void loadRuntimes();
  });
  const pickJava = async () => {
    const path = await pickJavaFile();
    if (path) change({ javaPath: path });
  };
  // a listing the user asked for tells why it failed
  const loadScripts = async (tell: boolean) => {
    if (!api.listStartScripts) return [];
    setScripts(null);
    const found: string[] | null = await api.listStartScripts(server.id).catch((e: unknown) => {
      if (tell) showError(errorText(e));
      return [];
    });
    const list = Array.isArray(found) ? found : [];
    setScripts(list);
    return list;
  };

  useEffect(() => {
    if (server.remoteHost) void loadRemoteRuntimes();
    else void loadRuntimes();
    if (server.startScript) void loadScripts(false);
    if (systemMemory === null) api.systemMemoryMib?.().then((m: number) => setMemory((systemMemory = m)), () => {});
    setRequired(null);
    api.requiredJava?.(server.id).then(setRequired, () => {});
    setNews(null);
    api.checkCoreBuild?.(server.id).then(setNews, () => {});
  }, [server.id]);

  // the automatic save, only after a change of the user's
  const latest = useRef({ values, edited, status: server.status, stored });
  latest.current = { values, edited, status: server.status, stored };
  useEffect(() => {
    if (!edited) return;
    const timer = setTimeout(() => {
      const now = latest.current;
      if (!api.updateLaunchSettings || !shouldSave(now.edited, now.status, now.values, now.stored)) return;
      const v = normalised(now.values);
      setEdited(false);
      api.updateLaunchSettings({ id: server.id, ...v }).then(() => {
        fullReload();
        // a Java path of the host's that its list has not looked at: the list says its version
        if (server.remoteHost && v.javaPath !== now.stored.javaPath && !remoteListed.current.includes(v.javaPath)) void loadRemoteRuntimes();
      }, () => setEdited(true));
    }, 600);
    return () => clearTimeout(timer);
  }, [values, edited, server.status]);

  const change = (next: Partial<LaunchValues>) => {
    setValues((v) => ({ ...v, ...next }));
    setEdited(true);
  };

  const ssh = Boolean(server.remoteHost);
  const inUse = ssh ? remoteRuntimes : runtimes;
  const chosen = (inUse ?? []).find((r) => r.path === values.javaPath);
  const note = javaNote({ javaPath: values.javaPath, required, runtimes: inUse, ssh, translate, sourceText: translateBackendText });

  // this computer's memory says nothing of an SSH host's
  const share = ssh ? null : memoryShare(values.maxMemoryMib, memory);
  const built = buildNote(news, translate);
  const range = MEMORY_MAX - MEMORY_MIN;
  const at = (mib: number) => ((mib - MEMORY_MIN) / range) * 100;
  const fillFrom = values.minMemoryMib === values.maxMemoryMib ? 0 : at(values.minMemoryMib);

  const preset = async () => {
    if (presetAsks(values.jvmArgs)) {
      const yes = await confirm(translate("JVM 인자를 Aikar 프리셋으로 변경할까요?"),
        translate("지금까지 적은 JVM 인자는 모두 프리셋으로 바뀌어요. 직접 적은 인자가 있다면 먼저 복사해 두세요."), translate("프리셋으로 교체"));
      if (!yes) return;
    }
    change({ jvmArgs: AIKAR_PRESET });
  };

  const switchMode = async (next: "auto" | "custom" | "script") => {
    setMode(next);
    if (next === "custom" && !custom.trim()) setCustom(line);
    if (next === "script") {
      const list = await loadScripts(true);
      const pick = server.startScript && list.includes(server.startScript) ? server.startScript : list[0];
      if (pick && pick !== server.startScript && api.setStartScript)
        await busy(() => api.setStartScript!(server.id, pick), translate("{0}(으)로 켜도록 정했어요!", [pick]));
    }
    if (next === "auto") {
      if (server.customCommand && api.setCustomCommand) await busy(() => api.setCustomCommand!(server.id, ""), translate("자동 명령으로 돌아갔어요."));
      if (server.startScript && api.setStartScript) await busy(() => api.setStartScript!(server.id, ""), translate("자동 명령으로 돌아갔어요."));
    }
  };

  const copyLine = () => {
    void copyWithNotice(line, translate("명령을 복사했어요!")).then((copied) => copied && markCopied());
  };

  return (
    <div className="launch">
      {!stopped && (
        <p className="callout note">
          <TriangleAlert size={14} aria-hidden="true" /> {translate(LOCKED_NOTE)}
        </p>
      )}
      <div className={`card-row${pumpkin ? " single" : ""}`}>
        {!pumpkin && (
          <fieldset className="card java-card" disabled={!stopped}>
            <legend>{translate("Java 실행 파일")}</legend>
            <select value={values.javaPath} onChange={(e) => change({ javaPath: e.target.value })} aria-label={translate("Java 실행 파일")}>
              <option value="java">java — {translate("자동")} ({ssh ? translate("우분투 PATH의 java") : translate("권장")})</option>
              {(inUse ?? []).map((r) => (
                <option key={r.path} value={r.path}>{javaLabel(r)} — {translateBackendText(r.source)}</option>
              ))}
              {values.javaPath !== "java" && !chosen && <option value={values.javaPath}>{values.javaPath} — {translate("직접 선택")}</option>}
            </select>
            {/* each button says it is off itself: a checker reading the button alone would miss the fieldset */}
            <div className="card-buttons">
              {ssh ? (
                <>
                  <button type="button" className="ghost-button" data-tip={translate("SSH 서버에 설치된 Java를 다시 찾아요.")} disabled={!stopped || remoteRuntimes === null} onClick={() => void loadRemoteRuntimes()}>
                    <RefreshCw size={14} aria-hidden="true" /> {translate("다시 찾기")}
                  </button>
                  <button type="button" className="ghost-button" data-tip={translate("목록에 없는 Java의 경로를 직접 적어요.")} disabled={!stopped} onClick={() => void typeRemotePath()}>
                    <Pencil size={14} aria-hidden="true" /> {translate("경로 직접 입력")}
                  </button>
                </>
              ) : (
                <>
                  <button type="button" className="ghost-button" data-tip={translate("로컬에 설치된 Java를 다시 찾아요.")} disabled={!stopped} onClick={() => void loadRuntimes()}>
                    <RefreshCw size={14} aria-hidden="true" /> {translate("다시 찾기")}
                  </button>
                  {api.downloadJava && (
                    <button type="button" className="ghost-button" data-tip={translate("Adoptium에서 이 서버에 맞는 Java를 다운로드하여 설치해요.")} disabled={!stopped || downloading}
                      onClick={() => void installJava()}>
                      <Download size={14} aria-hidden="true" /> {downloading ? translate("다운로드 중…") : translate("Java 설치")}
                    </button>
                  )}
                  {hasNativeOpen() && (
                    <button type="button" className="ghost-button" data-tip={translate("직접 선택")} disabled={!stopped} onClick={() => void pickJava()}>
                      <FolderOpen size={14} aria-hidden="true" /> {translate("직접 선택")}
                    </button>
                  )}
                </>
              )}
            </div>
            <p className={`note${note.fine ? "" : " warn"}`} aria-busy={required === null || inUse === null}>
              {note.fine ? <Check size={14} aria-hidden="true" /> : <TriangleAlert size={14} aria-hidden="true" />} {note.text}
            </p>
          </fieldset>
        )}
        <section className="card core-card">
          <h2>{translate("코어")}</h2>
          <p className="core-line">
            <CoreMark core={server.core} size={16} /> {coreVersionText(server)}
            {server.coreBuild ? ` · ${server.coreBuild}` : ""}
          </p>
          {api.upgradeInstance && (
            <button type="button" className="ghost-button" data-tip={translate("마인크래프트 버전을 바꾸거나 되돌려요.")} onClick={() => setVersionOpen(true)}>
              {translate("버전 변경")}
              {news?.behind && <span className="dot" aria-label={translate("새 빌드가 나왔어요")} />}
            </button>
          )}
          <p className={`note${built.warn ? " warn" : ""}`} aria-busy={news === null}>{built.text}</p>
        </section>
      </div>

      {pumpkin ? (
        <section className="card">
          <h2>{translate("실행 설정")}</h2>
          <p className="muted">{translate("Java 위에서 돌지 않아서 메모리와 시작 옵션이 없어요. 포트·게임 모드·화이트리스트 같은 것은 서버 설정 칸에서 고쳐요(pumpkin.toml).")}</p>
        </section>
      ) : (
        <>
          <fieldset className="card memory-card" disabled={!stopped}>
            <legend>{translate("메모리")}</legend>
            <h3 className={`memory-heading${share?.tooMuch ? " warn" : ""}`}>{memoryHeading(values.minMemoryMib, values.maxMemoryMib)}</h3>
            <div className="knobs"
              onPointerDown={(e) => {
                const box = e.currentTarget.getBoundingClientRect();
                setKnob(knobForPress((e.clientX - box.left) / box.width, values));
              }}>
              <div className="knob-track">
                <span className="knob-fill" style={{ left: `${fillFrom}%`, width: `${at(values.maxMemoryMib) - fillFrom}%` }} />
              </div>
              {(["min", "max"] as const).map((which) => (
                <input key={which} type="range" min={MEMORY_MIN} max={MEMORY_MAX} step={512}
                  className={`knob ${which}${knob === which ? " front" : ""}`}
                  aria-label={which === "min" ? translate("시작 메모리") : translate("최대 메모리")}
                  value={which === "min" ? values.minMemoryMib : values.maxMemoryMib}
                  onChange={(e) => {
                    const moved = moveKnob(which, Number(e.target.value), values);
                    setKnob(moved.knob);
                    change({ minMemoryMib: moved.minMemoryMib, maxMemoryMib: moved.maxMemoryMib });
                  }} />
              ))}
              <div className="knob-scale"><span>0.5 GB</span><span>16 GB</span></div>
            </div>
            {ssh && <p className="note">{translate("SSH 서버의 전체 메모리는 알 수 없어요.")}</p>}
            {share && memory && (
              <p className={`note${share.tooMuch ? " warn" : ""}`}>
                {translate("로컬 메모리 {0} 가운데 {1} ({2}%)", [wholeOrTenths(memory), wholeOrTenths(values.maxMemoryMib), share.percent])}
                {share.tooMuch && ` ${translate("너무 많이 주면 컴퓨터가 느려져요.")}`}
              </p>
            )}
          </fieldset>

          <fieldset className="card command-card" disabled={!stopped}>
            <legend>{translate("시작 명령어")}</legend>
            <div className="card-head">
              {windowMode ? (
                <div className="segmented" role="radiogroup">
                  {([["auto", "자동"], ["custom", "직접 쓰기"], ["script", "시작 파일"]] as const).map(([id, label]) => (
                    <button key={id} type="button" role="radio" aria-checked={mode === id} className={mode === id ? "on" : ""} onClick={() => void switchMode(id)}>
                      {translate(label)}
                    </button>
                  ))}
                </div>
              ) : (
                <>
                  {server.customCommand && <span className="chip">{translate("직접 쓴 명령 — 앱에서만 바꿀 수 있어요")}</span>}
                  {server.startScript && <span className="chip">{translate("시작 파일 {0} — 앱에서만 바꿀 수 있어요", [server.startScript])}</span>}
                </>
              )}
              {mode === "auto" && (
                <button type="button" className="ghost-button" data-tip={translate("Aikar의 G1GC 옵션을 입력칸에 채워요.")} onClick={() => void preset()}>
                  {translate("Aikar 프리셋")}
                </button>
              )}
            </div>
            {mode === "script" && windowMode ? (
              <div className="script-body">
                <p className="muted">{translate("서버 폴더의 .sh 파일을 bash로 그대로 돌려요. 파일 안의 java·메모리 설정이 그대로 쓰여요.")}</p>
                {scripts === null ? (
                  <p className="muted">{translate("찾는 중…")}</p>
                ) : scripts.length === 0 ? (
                  <p className="muted">{translate("서버 폴더 맨 위에 .sh 파일이 없어요.")}</p>
                ) : (
                  <select value={server.startScript ?? ""} onChange={(e) => {
                    const pick = e.target.value;
                    if (pick && pick !== server.startScript && api.setStartScript) void busy(() => api.setStartScript!(server.id, pick), translate("{0}(으)로 켜도록 정했어요!", [pick]));
                  }}>
                    {scripts.map((s) => <option key={s} value={s}>{s}</option>)}
                  </select>
                )}
                <button type="button" className="ghost-button" data-tip={translate("다시 찾기")} onClick={() => void loadScripts(true)}>{translate("다시 찾기")}</button>
                <small className="muted">{translate("웹 패널·Claude가 켤 때는 앱에서 마지막으로 켠 뒤 파일이 안 바뀌었을 때만 켜요(안전).")}</small>
              </div>
            ) : mode === "custom" && windowMode ? (
              <div className="custom-body">
                <p className="muted">{translate("이 명령을 그대로 띄워요. 첫 낱말은 java여야 하고 나머지는 검사 없이 그대로 가요. 웹 패널에서는 못 바꿔요.")}</p>
                <textarea rows={3} spellCheck={false} value={custom} onChange={(e) => setCustom(e.target.value)} />
                <div className="card-buttons">
                  <button type="button" className="ghost-button" onClick={() => setCustom(line)}>{translate("자동 명령 가져오기")}</button>
                  {custom.trim() && custom.trim() === (server.customCommand ?? "") ? (
                    <span className="chip ok">{translate("저장됨")}</span>
                  ) : (
                    <button type="button" className="primary-button" disabled={!custom.trim()}
                      onClick={() => void busy(() => api.setCustomCommand!(server.id, custom.trim()), translate("시작 명령을 저장했어요!"))}>
                      {translate("저장")}
                    </button>
                  )}
                </div>
              </div>
            ) : (
              <div className="auto-body">
                <label className="field">
                  <span>{translate("JVM 옵션")}</span>
                  <input type="text" spellCheck={false} value={values.jvmArgs} onChange={(e) => change({ jvmArgs: e.target.value })}
                    placeholder={translate("비워두면 기본 명령어(-XX:+UseG1GC)를 써요. 예: -XX:+UseG1GC -XX:MaxGCPauseMillis=200")} />
                </label>
                <div className="command-line">
                  <span className="muted">{translate("실제로 실행될 명령")}</span>
                  <code className="mono" data-tip={line}>{line}</code>
                  <button type="button" className={`icon-button${copied ? " done" : ""}`} aria-label={translate("명령 복사")} data-tip={translate("명령 복사")} onClick={copyLine}>
                    {copied ? <Check size={14} /> : <Copy size={14} />}
                  </button>
                </div>
              </div>
            )}
          </fieldset>
        </>
      )}

      <div className={`card-row${beside ? "" : " single"}`}>
      <section className="card switches-card">
        <label className="switch-row">
          <span>
            <strong>{translate("자동 시작")}</strong>
            <small>{translate("앱을 켰을 때 자동으로 서버가 시작돼요.")}</small>
          </span>
          <input type="checkbox" role="switch" checked={Boolean(server.startWithApp)} disabled={!api.setStartWithApp}
            onChange={(e) => {
              const on = e.target.checked;
              void busy(() => api.setStartWithApp!(server.id, on), on ? translate("앱을 켜면 같이 켜져요.") : translate("앱과 함께 켜지 않아요."));
            }} />
        </label>
        {isLocal(server) && (
          <label className="switch-row">
            <span>
              <strong>{translate("크래시 시 자동 재시작")}</strong>
              <small>{translate("정지 단추·stop 명령 말고 꺼지면 다시 켜요. 10분에 세 번까지.")}</small>
            </span>
            <input type="checkbox" role="switch" checked={Boolean(server.crashRestart)} disabled={!api.setCrashRestart}
              onChange={(e) => {
                const on = e.target.checked;
                void busy(() => api.setCrashRestart!(server.id, on), on ? translate("크래시로 꺼지면 다시 켜요.") : translate("크래시로 꺼져도 다시 켜지 않아요."));
              }} />
          </label>
        )}
      </section>
      {beside}
      </div>
      {versionOpen && <VersionDialog server={server} news={news} onClose={() => setVersionOpen(false)}
        onChanged={() => { setNews(null); api.checkCoreBuild?.(server.id).then(setNews, () => {}); }} />}
    </div>
  );
}
