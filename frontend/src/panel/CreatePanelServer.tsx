// The form that makes a new server on a panel; the administration page and the
// session manager's panel cards open it.
import { useEffect, useMemo, useState } from "react";
import { commands, type PanelAllocation, type PanelCreateOptions, type PanelEgg } from "../bindings";
import { errorText } from "../bridge";
import { translate } from "../i18n/runtime";
import { showError, showNotice } from "../shell/notices";
import { SearchableSelect } from "../shell/SearchableSelect";
import { highestImage } from "./model";

const onlyDigits = (text: string) => text.replace(/\D/g, "");

export function CreatePanelServer({ hostId, onCancel, onDone }: { hostId: string; onCancel(): void; onDone(): void }) {
  const [options, setOptions] = useState<PanelCreateOptions | null>(null);
  const [failed, setFailed] = useState(false);
  const [name, setName] = useState("");
  const [owner, setOwner] = useState("");
  const [eggId, setEggId] = useState("");
  const [image, setImage] = useState("");
  const [environment, setEnvironment] = useState<Record<string, string>>({});
  const [memory, setMemory] = useState("4096");
  const [disk, setDisk] = useState("10240");
  const [cpu, setCpu] = useState("0");
  const [node, setNode] = useState("");
  const [allocations, setAllocations] = useState<PanelAllocation[] | null>(null);
  const [allocation, setAllocation] = useState("");
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    commands.panelCreateOptions(hostId).then(
      (o) => {
        setOptions(o);
        setOwner(String(o.users.some((u) => u.id === o.me) ? o.me : (o.users[0]?.id ?? "")));
        const egg = o.eggs.find((e) => e.name.toLowerCase().includes("paper")) ?? o.eggs[0];
        if (egg) setEggId(String(egg.id));
        if (o.nodes[0]) setNode(String(o.nodes[0].id));
      },
      (error) => {
        setFailed(true);
        showError(errorText(error));
      },
    );
  }, [hostId]);

  const egg: PanelEgg | undefined = useMemo(() => options?.eggs.find((e) => String(e.id) === eggId), [options, eggId]);
  useEffect(() => {
    if (!egg) return;
    setImage(highestImage(Object.fromEntries(egg.images.map((i) => [i.label, i.image]))));
    setEnvironment(Object.fromEntries(egg.variables.map((v) => [v.env, v.defaultValue])));
  }, [egg]);

  useEffect(() => {
    if (!node) return;
    setAllocations(null);
    setAllocation("");
    let live = true;
    commands.panelFreeAllocations(hostId, Number(node)).then(
      (list) => {
        if (!live) return;
        setAllocations(list);
        setAllocation(list[0] ? String(list[0].id) : "");
      },
      (error) => {
        if (!live) return;
        setAllocations([]);
        showError(errorText(error));
      },
    );
    return () => {
      live = false;
    };
  }, [hostId, node]);

  if (!options) return <div className="panel-form card"><p className="muted">{translate("패널에서 에그와 노드를 받아 오는 중…")}</p>{failed && <button type="button" className="btn" onClick={onCancel}>{translate("취소")}</button>}</div>;
  if (options.eggs.length === 0 || options.nodes.length === 0) {
    return (
      <div className="panel-form card">
        <p className="muted">{translate("패널에 에그나 노드가 없어요. 패널 관리자 화면에서 먼저 만들어주세요.")}</p>
        <button type="button" className="btn" onClick={onCancel}>{translate("취소")}</button>
      </div>
    );
  }

  const ready = name.trim() !== "" && owner !== "" && egg !== undefined && image !== "" && allocation !== "" && !busy;
  const create = async () => {
    if (!egg) return;
    setBusy(true);
    try {
      const id = await commands.panelCreateServer(hostId, {
        name: name.trim(), owner: Number(owner), egg: egg.id, dockerImage: image, startup: egg.startup, environment,
        memoryMib: Number(memory || 0), diskMib: Number(disk || 0), cpu: Number(cpu || 0), allocation: Number(allocation),
      });
      showNotice(translate("{0}을(를) 만들었어요{1}. 패널이 설치하는 동안 잠시 걸려요.", [name.trim(), id ? ` (${id})` : ""]));
      onDone();
    } catch (error) {
      showError(errorText(error));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="panel-form card create-panel-server">
      <label>
        {translate("서버 이름")}
        <input autoFocus value={name} placeholder={translate("새 서버")} onChange={(e) => setName(e.target.value)} />
      </label>
      <div className="field-grid">
        <SearchableSelect label={translate("에그")} items={options.eggs} value={eggId} onChange={setEggId} keyOf={(e) => String(e.id)} labelOf={(e) => `${e.nest} · ${e.name}`} search={translate("에그 찾기")} />
        <SearchableSelect label={translate("주인")} items={options.users} value={owner} onChange={setOwner} keyOf={(u) => String(u.id)}
          labelOf={(u) => (u.id === options.me ? translate("{0} (나)", [u.username]) : u.username)} tipOf={(u) => u.email} search={translate("사람 찾기")} />
      </div>
      {egg && egg.images.length > 1 && (
        <label>
          {translate("도커 이미지")}
          <select value={image} onChange={(e) => setImage(e.target.value)}>
            {egg.images.map((i) => <option key={i.image} value={i.image} title={i.image}>{i.label}</option>)}
          </select>
        </label>
      )}
      <div className="field-grid three">
        <label>{translate("메모리 (MiB)")}<input inputMode="numeric" value={memory} onChange={(e) => setMemory(onlyDigits(e.target.value))} /></label>
        <label>{translate("디스크 (MiB)")}<input inputMode="numeric" value={disk} onChange={(e) => setDisk(onlyDigits(e.target.value))} /></label>
        <label>{translate("CPU % (0은 제한 없음)")}<input inputMode="numeric" value={cpu} onChange={(e) => setCpu(onlyDigits(e.target.value))} /></label>
      </div>
      <div className="field-grid">
        <label>
          {translate("노드")}
          <select value={node} onChange={(e) => setNode(e.target.value)}>
            {options.nodes.map((n) => <option key={n.id} value={n.id}>{n.name}</option>)}
          </select>
        </label>
        <SearchableSelect label={translate("주소:포트")} items={allocations ?? []} value={allocation} onChange={setAllocation} keyOf={(a) => String(a.id)}
          labelOf={(a) => `${a.alias || a.ip}:${a.port}`} search={translate("포트 찾기")}
          placeholder={allocations === null ? translate("불러오는 중…") : translate("비어 있는 포트가 없어요")} />
      </div>
      {egg && egg.variables.length > 0 && (
        <details>
          <summary>{translate("에그 설정값 {0}개", [egg.variables.length])}</summary>
          {egg.variables.map((v) => (
            <label key={v.env} data-tip={v.description}>
              <span>{v.name || v.env} <small className="code-text">{v.env}</small></span>
              <input value={environment[v.env] ?? ""} onChange={(e) => setEnvironment({ ...environment, [v.env]: e.target.value })} />
            </label>
          ))}
        </details>
      )}
      <div className="editor-buttons">
        <button type="button" className="btn" disabled={busy} onClick={onCancel}>{translate("취소")}</button>
        <button type="button" className="btn primary" disabled={!ready} onClick={() => void create()}>{busy ? translate("만드는 중…") : translate("서버 만들기")}</button>
      </div>
    </div>
  );
}
