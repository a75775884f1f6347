// Choosing another version of one installed add-on, and the updates dialog
// that brings several to their new versions.
import { ArrowLeft, ArrowRight, Package } from "lucide-react";
import { useEffect, useState } from "react";
import type { AddonEntry, AddonUpdate, AddonVersion } from "../../bindings";
import { errorText } from "../../bridge";
import { formatCalendarDate, msg, translate } from "../../i18n/runtime";
import { showError } from "../../shell/notices";
import { SheetFrame } from "../../shell/SheetFrame";
import { contentApi } from "../api";
import { keepLinksOutside, sanitizeHtml } from "../catalog/sanitize";
import { chosenCandidate, updateCandidates } from "./model";

const CHANNEL_WORDS: Record<string, string> = { release: msg("정식"), beta: msg("베타"), alpha: msg("알파") };
const channelWord = (c: string) => (CHANNEL_WORDS[c] ? translate(CHANNEL_WORDS[c]) : c);

/** A changelog as plain lines: headings, bullets and gaps. */
function PlainChangelog({ text }: { text: string | null }) {
  if (!text?.trim()) return <p className="muted">{translate("변경 사항이 기록되어 있지 않아요.")}</p>;
  return (
    <div className="plain-changelog">
      {text.split(/\r?\n/).map((line, i) => {
        const heading = /^#{1,6} (.*)$/.exec(line);
        if (heading) return <strong key={i} className="cl-heading">{heading[1]}</strong>;
        const bullet = /^[-*+] (.*)$/.exec(line);
        if (bullet) return <span key={i} className="cl-bullet">• {bullet[1]}</span>;
        if (!line.trim()) return <span key={i} className="cl-gap" />;
        return <span key={i}>{line}</span>;
      })}
    </div>
  );
}

export interface PickerTarget {
  serverId: string;
  row: AddonEntry;
  projectId: string;
  title: string;
  iconUrl: string | null;
}

export function VersionPicker({ target, serverVersion, onClose, onChange }: {
  target: PickerTarget;
  serverVersion: string;
  onClose(): void;
  onChange(version: AddonVersion): Promise<void>;
}) {
  const [versions, setVersions] = useState<AddonVersion[] | null>(null);
  const [search, setSearch] = useState("");
  const [chosenId, setChosenId] = useState<string | null>(null);
  const [working, setWorking] = useState(false);
  const kind = target.row.kind === "plugin" ? "plugin" : "mod";

  useEffect(() => {
    let live = true;
    contentApi.listAddonVersions!(target.serverId, target.projectId, kind).then(
      (list) => live && setVersions(list),
      (error) => {
        if (!live) return;
        onClose();
        showError(errorText(error));
      },
    );
    return () => { live = false; };
  }, [target, kind, onClose]);

  const fitting = (versions ?? []).filter((v) => v.fits);
  const needle = search.trim().toLowerCase();
  const listed = fitting.filter((v) => v.name.toLowerCase().includes(needle));
  const chosen = listed.find((v) => v.id === chosenId) ?? listed[0] ?? null;
  const left = (versions ?? []).length - fitting.length;
  const span = chosen ? (chosen.gameVersions.length === 0 ? "—" : chosen.gameVersions.length === 1 ? chosen.gameVersions[0] : `${chosen.gameVersions[0]} ~ ${chosen.gameVersions[chosen.gameVersions.length - 1]}`) : "";

  const change = async () => {
    if (!chosen) return;
    setWorking(true);
    await onChange(chosen);
    setWorking(false);
    onClose();
  };

  return (
    <SheetFrame size="middle" title={target.title} onClose={onClose} locked={working} className="version-picker">
      <div className="picker-head">
        <button type="button" className="icon-button" aria-label={translate("돌아가기")} disabled={working} onClick={onClose}><ArrowLeft size={16} /></button>
        {target.iconUrl ? <img src={target.iconUrl} alt="" width={32} height={32} /> : <Package size={20} />}
        <span className="muted">{translate("설치할 버전을 선택해주세요")}</span>
      </div>
      {versions === null ? (
        <p className="muted">{translate("버전을 불러오는 중…")}</p>
      ) : (
        <div className="picker-body">
          <div className="picker-list">
            <input value={search} placeholder={translate("버전 찾기")} aria-label={translate("버전 찾기")} onChange={(e) => setSearch(e.target.value)} />
            {listed.length === 0 ? (
              <p className="muted">{fitting.length ? translate("검색 결과가 없어요.") : translate("마인크래프트 {0}과 호환되는 버전이 없어요.", [serverVersion])}</p>
            ) : listed.map((v) => (
              <button key={v.id} type="button" className={`picker-row${chosen?.id === v.id ? " active" : ""}`} data-version={v.id} onClick={() => setChosenId(v.id)}>
                <span className={`channel-dot ${v.channel}`} /> {v.name}
                {target.row.fileName.includes(v.name) && <small className="muted"> {translate("현재 버전")}</small>}
              </button>
            ))}
          </div>
          <div className="picker-detail">
            {chosen ? (
              <>
                <h3>{chosen.name} <span className={`chip channel ${chosen.channel}`}>{channelWord(chosen.channel)}</span> <small className="muted">{formatCalendarDate(chosen.published)}</small></h3>
                <p className="muted">
                  {translate("지원 버전")} {span}{chosen.gameVersions.length > 2 ? translate(" ({0}개)", [chosen.gameVersions.length]) : ""}
                  {" · "}{chosen.loaders.join(", ")}{" · "}{translate("다운로드")} {chosen.downloads.toLocaleString()}{translate("회")}
                </p>
                <PlainChangelog text={chosen.changelog} />
              </>
            ) : <p className="muted">{translate("왼쪽에서 버전을 선택해주세요.")}</p>}
          </div>
        </div>
      )}
      <footer className="sheet-footer">
        {left > 0 && <small className="muted">{translate("호환되지 않는")} {left}{translate("개는 제외했어요")}</small>}
        <small className="muted">{translate("기존 파일은 서버 폴더의 휴지통으로 이동돼요.")}</small>
        <button type="button" className="btn" disabled={working} onClick={onClose}>{translate("취소")}</button>
        <button type="button" className="btn primary" disabled={working || !chosen} onClick={() => void change()}>
          {working ? translate("변경하는 중…") : translate("이 버전으로 변경")}
        </button>
      </footer>
    </SheetFrame>
  );
}

export interface UpdateRow {
  update: AddonUpdate;
  title: string;
  iconUrl: string | null;
  projectId: string;
  kind: "plugin" | "mod";
}

export interface UpdateChoice {
  row: UpdateRow;
  /** empty: the newest, as the update check found it */
  versionId: string;
  versionName: string;
}

export function UpdatesDialog({ serverId, rows, onClose, onApply }: {
  serverId: string;
  rows: UpdateRow[];
  onClose(): void;
  /** false keeps the dialog open */
  onApply(choices: UpdateChoice[]): Promise<boolean>;
}) {
  const [checked, setChecked] = useState<Set<string>>(() => new Set(rows.map((r) => r.update.fileName)));
  const [versions, setVersions] = useState<Record<string, AddonVersion[] | null>>({});
  const [picked, setPicked] = useState<Record<string, string>>({});
  const [open, setOpen] = useState<string | null>(null);
  const [working, setWorking] = useState(false);

  useEffect(() => {
    for (const r of rows) {
      if (!r.projectId) continue;
      setVersions((old) => ({ ...old, [r.update.fileName]: null }));
      contentApi.listAddonVersions!(serverId, r.projectId, r.kind).then(
        (list) => setVersions((old) => ({ ...old, [r.update.fileName]: list })),
        () => setVersions((old) => ({ ...old, [r.update.fileName]: [] })),
      );
    }
  }, [rows, serverId]);

  const candidatesOf = (r: UpdateRow) => updateCandidates(versions[r.update.fileName] ?? [], r.update);
  const chosenOf = (r: UpdateRow) => chosenCandidate(candidatesOf(r), picked[r.update.fileName], r.update.newVersion);
  const allChecked = rows.every((r) => checked.has(r.update.fileName));

  const apply = async () => {
    const choices = rows.filter((r) => checked.has(r.update.fileName)).map((r) => {
      const chosen = chosenOf(r);
      const latest = !chosen || chosen.name === r.update.newVersion;
      return { row: r, versionId: latest ? "" : chosen.id, versionName: chosen?.name ?? r.update.newVersion };
    });
    setWorking(true);
    const done = await onApply(choices);
    setWorking(false);
    if (done) onClose();
  };

  return (
    <SheetFrame size="middle" title={translate("업데이트")} onClose={onClose} locked={working} className="upd-dialog">
      <div className="upd-table">
        <div className="upd-head">
          <input type="checkbox" aria-label={translate("모두 고르기")} checked={allChecked}
            onChange={() => setChecked(allChecked ? new Set() : new Set(rows.map((r) => r.update.fileName)))} />
          <span>{translate("이름")}</span><span>{translate("지금 버전 / 새 버전")}</span><span>{translate("바뀐 점")}</span>
        </div>
        {rows.map((r) => {
          const file = r.update.fileName;
          const candidates = candidatesOf(r);
          const chosen = chosenOf(r);
          const channel = chosen?.channel ?? "release";
          const loading = r.projectId !== "" && versions[file] === null;
          return (
            <div key={file} className="upd-row" data-file={file}>
              <input type="checkbox" aria-label={r.title} checked={checked.has(file)}
                onChange={() => setChecked((old) => {
                  const next = new Set(old);
                  if (next.has(file)) next.delete(file);
                  else next.add(file);
                  return next;
                })} />
              <span className="upd-name">{r.iconUrl ? <img src={r.iconUrl} alt="" width={24} height={24} /> : <Package size={16} />} {r.title}</span>
              <span className="upd-versions">
                <span className="mono">{r.update.currentVersion || "—"}</span> <ArrowRight size={12} />{" "}
                <span className={`chip channel ${channel}`} data-tip={channelWord(channel)}>{channel === "beta" ? "B" : channel === "alpha" ? "A" : "R"}</span>{" "}
                {candidates.length > 1 ? (
                  <select value={chosen?.id ?? ""} aria-label={r.title} onChange={(e) => setPicked((old) => ({ ...old, [file]: e.target.value }))}>
                    {candidates.map((v) => <option key={v.id} value={v.id}>{v.name}</option>)}
                  </select>
                ) : <span className="mono">{chosen?.name ?? r.update.newVersion}</span>}
              </span>
              <button type="button" className="btn small" disabled={loading || !chosen} onClick={() => setOpen(open === file ? null : file)}>{translate("보기")}</button>
              {open === file && chosen && (
                <div className="upd-changelog">
                  {chosen.changelogHtml
                    ? <div className="rich-text" onClick={keepLinksOutside} dangerouslySetInnerHTML={{ __html: sanitizeHtml(chosen.changelogHtml) }} />
                    : <p className="muted">{translate("변경 사항이 기록되어 있지 않아요.")}</p>}
                </div>
              )}
            </div>
          );
        })}
      </div>
      <footer className="sheet-footer">
        <small className="warn-text">{translate("업데이트가 월드에 안전하다고 장담할 수 없어요. 바뀐 점을 보고 먼저 백업해 두세요.")}</small>
        <button type="button" className="btn" disabled={working} onClick={onClose}>{translate("취소")}</button>
        <button type="button" className="btn primary" disabled={working || checked.size === 0} onClick={() => void apply()}>
          {working ? translate("업데이트하는 중…") : translate("{0}개 업데이트", [checked.size])}
        </button>
      </footer>
    </SheetFrame>
  );
}
