// Changing a panel server's software (its egg) in four steps, then waiting for
// the panel to finish.
import { useState } from "react";
import { Check } from "lucide-react";
import { msg, translate } from "../i18n/runtime";
import { confirm } from "../shell/dialogs";
import { showError, showNotice } from "../shell/notices";
import { errorText } from "../bridge";
import { highestImage, rowsOf, type Json } from "./model";
import { Badge, Banner, Placeholder, useLoad } from "./shared";
import type { PanelTabContext } from "./tabs";

const STEPS = [msg("카테고리"), msg("소프트웨어"), msg("설정"), msg("변경 검토")];
const WAIT_TRIES = 100;
const WAIT_MS = 3000;

interface Change {
  nest: Json;
  egg: Json;
  preview: Json;
  image: string;
  startup: string;
  environment: Record<string, string>;
  backup: boolean;
  wipe: boolean;
}

export function SoftwareTab({ ctx }: { ctx: PanelTabContext }) {
  const { data, reload } = useLoad(async () => {
    const record = (await ctx.request("GET", `/api/client/servers/${ctx.shortId}`))?.attributes ?? {};
    let nests: Json[] = [];
    try {
      nests = rowsOf(await ctx.request("GET", "/api/client/nests?include=eggs"));
    } catch (error) {
      showError(errorText(error));
    }
    const values: Record<string, string> = {};
    try {
      for (const v of rowsOf(await ctx.request("GET", `${ctx.base}/startup`))) values[v.env_variable] = v.server_value ?? "";
    } catch {
      // no current values: every variable starts from its default
    }
    return { record, nests, values };
  }, [ctx.base]);
  const [step, setStep] = useState(0);
  const [nest, setNest] = useState<Json | null>(null);
  const [change, setChange] = useState<Change | null>(null);
  const [busy, setBusy] = useState<"preview" | "apply" | "waiting" | null>(null);
  const [previewing, setPreviewing] = useState<unknown>(null);

  if (data === null) return <div className="panel-tab"><Placeholder height={120} /></div>;
  const eggsOf = (n: Json) => rowsOf(n?.relationships?.eggs);
  let currentNest: Json = null;
  let currentEgg: Json = null;
  for (const n of data.nests) {
    const found = eggsOf(n).find((e) => e.uuid === data.record.egg || e.id === data.record.egg);
    if (found) {
      currentNest = n;
      currentEgg = found;
      break;
    }
  }

  const preview = async (egg: Json) => {
    setBusy("preview");
    setPreviewing(egg.id);
    try {
      const answer = await ctx.request("POST", `${ctx.base}/settings/egg/preview`, { egg_id: egg.id, nest_id: nest.id });
      const images = (answer?.docker_images ?? {}) as Record<string, string>;
      const offered = Object.values(images);
      const image = offered.includes(data.record.docker_image) ? data.record.docker_image : highestImage(images);
      const environment: Record<string, string> = {};
      for (const v of (answer?.variables ?? []) as Json[]) {
        const env = v.env_variable;
        environment[env] = env in data.values ? data.values[env] : (v.default_value ?? "");
      }
      setChange({ nest, egg, preview: answer ?? {}, image, startup: answer?.egg?.startup ?? "", environment, backup: true, wipe: false });
      setStep(2);
    } catch (error) {
      showError(errorText(error));
    } finally {
      setBusy(null);
      setPreviewing(null);
    }
  };

  const apply = async (c: Change) => {
    if (!(await confirm(translate("소프트웨어를 바꿀까요?"), translate("{0}(으)로 바꿔요. 서버가 꺼지고 설치 스크립트가 돌아요.", [c.egg.name]), translate("바꾸기"), true))) return;
    setBusy("apply");
    try {
      await ctx.request("POST", `${ctx.base}/settings/egg/apply`, {
        egg_id: c.egg.id, nest_id: c.nest.id, docker_image: c.image, startup_command: c.startup, environment: c.environment, should_backup: c.backup, should_wipe: c.wipe,
      });
    } catch (error) {
      setBusy(null);
      return showError(errorText(error));
    }
    showNotice(translate("패널이 소프트웨어를 바꾸는 중이에요. 끝나면 알려 드릴게요."));
    setBusy("waiting");
    for (let i = 0; i < WAIT_TRIES; i++) {
      await new Promise((r) => setTimeout(r, WAIT_MS));
      try {
        const record = (await ctx.request("GET", `/api/client/servers/${ctx.shortId}`))?.attributes;
        if (record?.egg === c.egg.uuid) {
          showNotice(translate("{0}(으)로 바꿨어요.", [c.egg.name]));
          setBusy(null);
          setStep(0);
          setNest(null);
          setChange(null);
          reload();
          return;
        }
      } catch {
        // a failed read is one try less
      }
    }
    setBusy(null);
    showError(translate("패널이 아직 바꾸는 중이에요. 잠시 뒤 활동 칸에서 확인해주세요."));
  };

  const changed = change ? Object.entries(change.environment).filter(([env, value]) => value !== data.values[env]) : [];
  const imageLabel = (image: string) => Object.entries((change?.preview.docker_images ?? {}) as Record<string, string>).find(([, i]) => i === image)?.[0] ?? image;

  return (
    <div className="panel-tab software">
      <p className="muted">
        {translate("지금")} <strong>{currentEgg ? `${currentNest.name} · ${currentEgg.name}` : translate("알 수 없음")}</strong> <span className="mono">{data.record.docker_image}</span>
      </p>
      <ol className="steps">
        {STEPS.map((label, i) => (
          <li key={label}>
            <button type="button" className={`step-button${i === step ? " on" : ""}`} disabled={i > step || busy !== null} onClick={() => setStep(i)}>
              <span className={`step-mark${i < step ? " done" : ""}`}>{i < step ? <Check size={12} /> : i + 1}</span> {translate(label)}
            </button>
          </li>
        ))}
      </ol>
      {step === 0 && (
        <div className="choice-cards">
          {data.nests.map((n) => (
            <button key={n.id} type="button" className="choice-card" onClick={() => { setNest(n); setStep(1); }}>
              <strong>{n.name} {n === currentNest && <Badge tone="ok">{translate("지금")}</Badge>}</strong>
              <small>{n.description}</small>
              <small>{translate("소프트웨어 {0}개", [eggsOf(n).length])}</small>
            </button>
          ))}
        </div>
      )}
      {step === 1 && nest && (
        <div className="choice-cards">
          {eggsOf(nest).map((e) => (
            <button key={e.id} type="button" className="choice-card" disabled={busy !== null} onClick={() => void preview(e)}>
              <strong>{e.name} {currentEgg && e.id === currentEgg.id && <Badge tone="ok">{translate("지금")}</Badge>}</strong>
              <small>{previewing === e.id ? translate("불러오는 중…") : e.description || "—"}</small>
            </button>
          ))}
        </div>
      )}
      {step === 2 && change && (
        <div className="panel-form">
          {((change.preview.warnings ?? []) as string[]).map((w) => <Banner key={w} tone="warn">{w}</Banner>)}
          <label>
            {translate("도커 이미지")}
            <select value={change.image} onChange={(e) => setChange({ ...change, image: e.target.value })}>
              {Object.entries((change.preview.docker_images ?? {}) as Record<string, string>).map(([label, image]) => <option key={image} value={image} title={image}>{label}</option>)}
            </select>
          </label>
          <label>
            {translate("시작 명령")}
            <textarea rows={3} value={change.startup} onChange={(e) => setChange({ ...change, startup: e.target.value })} />
          </label>
          {((change.preview.variables ?? []) as Json[]).filter((v) => v.user_viewable !== false).map((v) => (
            <label key={v.env_variable}>
              <span>{v.name} <small className="code-text">{v.env_variable}</small></span>
              <input value={change.environment[v.env_variable] ?? ""} disabled={v.user_editable === false}
                onChange={(e) => setChange({ ...change, environment: { ...change.environment, [v.env_variable]: e.target.value } })} />
              <small className="muted">{v.description}</small>
            </label>
          ))}
          <label className="check"><input type="checkbox" checked={change.backup} onChange={(e) => setChange({ ...change, backup: e.target.checked })} />{translate("바꾸기 전에 백업 만들기")}</label>
          <label className="check"><input type="checkbox" checked={change.wipe} onChange={(e) => setChange({ ...change, wipe: e.target.checked })} />{translate("서버 파일을 모두 지우고 새로 설치")}</label>
          <div className="editor-buttons">
            <button type="button" className="btn" onClick={() => setStep(1)}>{translate("뒤로")}</button>
            <button type="button" className="btn primary" disabled={!change.image} onClick={() => setStep(3)}>{translate("다음")}</button>
          </div>
        </div>
      )}
      {step === 3 && change && (
        <div className="panel-form">
          <dl className="pairs">
            <dt>{translate("소프트웨어")}</dt><dd><s>{currentEgg?.name}</s> → {change.egg.name}</dd>
            <dt>{translate("도커 이미지")}</dt><dd>{change.image === data.record.docker_image ? translate("그대로") : <><s>{data.record.docker_image}</s> → {imageLabel(change.image)}</>}</dd>
            <dt>{translate("시작 명령")}</dt><dd className="code-text">{change.startup}</dd>
            <dt>{translate("바뀌는 변수")}</dt>
            <dd className="code-text">{changed.length ? changed.map(([env, value]) => <div key={env}>{env}={value === "" ? '""' : value}</div>) : translate("없음")}</dd>
            <dt>{translate("백업")}</dt><dd>{change.backup ? translate("바꾸기 전에 만들어요") : translate("안 만들어요")}</dd>
          </dl>
          {change.wipe && <Banner tone="danger">{translate("서버 파일을 모두 지운 뒤 새로 설치해요. 월드·설정·플러그인이 사라져요.")}</Banner>}
          <div className="editor-buttons">
            <button type="button" className="btn" disabled={busy !== null} onClick={() => setStep(2)}>{translate("뒤로")}</button>
            <button type="button" className="btn danger" disabled={busy !== null} onClick={() => void apply(change)}>
              {busy === "apply" || busy === "waiting" ? translate("바꾸는 중…") : translate("바꾸기")}
            </button>
          </div>
        </div>
      )}
    </div>
  );
}
