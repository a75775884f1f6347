// The modpack sheet of a server: preview and apply a Modrinth `.mrpack` or the
// configuration of a CurseForge zip, and export the installed mods as a
// `.mrpack`.
import { useState } from "react";
import { ArrowUpRight, FileArchive, PackageOpen, Upload } from "lucide-react";
import type { MrpackFileEntry, Pack } from "../bindings";
import { api } from "../api";
import { chooseFiles, downloadBase64, errorText, openNativeFile, saveNativeFile, web, windowMode } from "../bridge";
import { openOutside } from "../content/catalog/sanitize";
import { translate, translateBackendText } from "../i18n/runtime";
import type { ServerRow } from "../servers/state";
import { confirm } from "../shell/dialogs";
import { busy, clearError, orShownError, showError, showNotice } from "../shell/notices";
import { SheetFrame } from "../shell/SheetFrame";
import { uploadOne } from "../shell/uploads";
import { useStore } from "../store";
import { CLIENT_ONLY, FILES_SHOWN, MODS_SHOWN, canAddMrpack, choosePack, modpackState, forgetMrpackPreview, modpackButton, mrpackConfirmBody, packFits, setIncludeClientOnly, summarize } from "./model";
import "./modpack.css";

async function pickPackPath(): Promise<string | null> {
  if (windowMode) return openNativeFile({ title: translate("모드팩 파일 선택"), filters: [{ name: translate("모드팩"), extensions: ["mrpack", "zip"] }] });
  const [file] = await chooseFiles(".mrpack,.zip", false);
  // sent once, streamed: the preview and the import both name it by its reference
  return file ? uploadOne(file) : null;
}

function CfPreview({ pack, path, server, onImported }: { pack: Pack; path: string; server: ServerRow; onImported(): void }) {
  const loader = pack.loader ? ` · ${pack.loader} ${pack.loaderVersion}`.trimEnd() : "";
  const author = pack.author ? ` · ${pack.author}` : "";
  const apply = async () => {
    const ok = await confirm(
      translate("{0} 설정을 가져올까요?", [pack.name]),
      translate("설정 파일 {0}개가 지금 설정을 덮어써요. 모드 {1}개는 CurseForge에서 직접 받아야 해요 — 목록을 서버 폴더에 남겨 둘게요. 먼저 서버 폴더 전체를 백업해요.", [pack.overrideCount, pack.mods.length]),
      translate("설정 가져오기"),
    );
    if (!ok) return;
    if (await busy(() => api.importCfpack!(server.id, path), translate("설정을 가져왔어요! 모드는 목록을 보고 직접 받아주세요."))) onImported();
  };
  return (
    <div className="pack-preview cf">
      <p className="pack-head">
        <strong>{pack.name} {pack.version}</strong> <span className="muted">{translate("마인크래프트")} {pack.gameVersion}{loader}{author}</span>
      </p>
      {!packFits(pack, server) && (
        <p className="callout warn">
          {translate("이 팩은")} <strong>{pack.gameVersion} {pack.loader}</strong>{translate("용인데 이 서버는")} <strong>{server.version} {server.core}</strong>
          {translate("예요. 그대로 넣으면 서버가 안 켜질 수 있어요.")}
        </p>
      )}
      <div className="pack-summary">
        <span>{translate("설정 파일")} <b>{pack.overrideCount}</b>{translate("개")}</span>
        <span>{translate("팩에 든 모드")} <b>{pack.bundledMods}</b>{translate("개")}</span>
        <span>{translate("직접 받을 모드")} <b>{pack.mods.length}</b>{translate("개")}</span>
      </div>
      <p className="pack-note">
        {translate("CurseForge는 모드를 만든 사람이 다른 프로그램의 내려받기를 막아 둘 수 있어서 앱이 대신 받지 않아요.")}{" "}
        <strong>{translate("설정 파일과 팩에 든 모드는 넣어 주고")}</strong>{translate(", 나머지는 눌러서 받을 수 있게 목록으로 남겨요.")}
      </p>
      {pack.mods.length > 0 && (
        <div className="pack-mods">
          {pack.mods.slice(0, MODS_SHOWN).map((m) => (
            <button key={`${m.project}-${m.file}`} type="button" className="chip" onClick={() => openOutside(m.url)}>
              <ArrowUpRight size={12} aria-hidden="true" /> {m.project}
              {!m.required && <em className="muted"> {translate("선택")}</em>}
            </button>
          ))}
          {pack.mods.length > MODS_SHOWN && (
            <span className="muted">{translate("외")} {pack.mods.length - MODS_SHOWN}{translate("개 — 목록 파일에 다 있어요")}</span>
          )}
        </div>
      )}
      <button type="button" className="btn primary" disabled={!api.importCfpack} onClick={() => void apply()}>{translate("설정 가져오기")}</button>
    </div>
  );
}

function MrpackPreview({ entries, path, server, include, onImported }: { entries: MrpackFileEntry[]; path: string; server: ServerRow; include: boolean; onImported(): void }) {
  const sums = summarize(entries);
  const apply = async () => {
    const ok = await confirm(translate("모드팩 {0}개 항목을 가져올까요?", [entries.length]), mrpackConfirmBody(entries, include), translate("모드팩 추가"));
    if (!ok) return;
    if (await busy(() => api.importMrpack!({ id: server.id, path, includeClientOnly: include }), translate("모드팩을 추가했어요!"))) onImported();
  };
  return (
    <div className="pack-preview mr">
      <div className="pack-summary">
        <span>{translate("총")} <b>{sums.total}</b>{translate("개 파일")}</span>
        <span>{translate("서버용")} <b>{sums.server}</b>{translate("개")}</span>
        <span>{translate("클라이언트 전용")} <b>{sums.client}</b>{translate("개")}</span>
        <span>{translate("확인 필요")} <b>{sums.look}</b>{translate("개")}</span>
        <span>{translate("다운로드 주소 없음")} <b>{sums.noDownload}</b>{translate("개")}</span>
      </div>
      <label className="check-row">
        <input type="checkbox" checked={include} onChange={(e) => setIncludeClientOnly(e.target.checked)} />
        {translate("클라이언트 전용 모드도 서버에 설치하기")}
      </label>
      <ul className="pack-files">
        {entries.slice(0, FILES_SHOWN).map((e) => (
          <li key={e.path} className={e.compatibility === CLIENT_ONLY ? "client-only" : undefined}>
            <code className="mono">{e.path}</code>
            <span className="chip subtle">{translateBackendText(e.compatibility)}</span>
          </li>
        ))}
      </ul>
      {entries.length > FILES_SHOWN && <p className="muted">{translate("…나머지")} {entries.length - FILES_SHOWN}{translate("개 파일")}</p>}
      <button type="button" className="btn primary" disabled={!api.importMrpack || !canAddMrpack(entries, server.status)} onClick={() => void apply()}>
        {translate("모드팩 추가")}
      </button>
    </div>
  );
}

async function exportPack(server: ServerRow): Promise<void> {
  if (!windowMode) {
    clearError();
    try {
      const handed = await api.exportMrpackDownload!(server.id);
      downloadBase64(handed.name, handed.data);
      showNotice(translate("모드팩을 내보냈어요."));
    } catch (e) {
      showError(errorText(e));
    }
    return;
  }
  const target = await orShownError(
    saveNativeFile({ title: translate("모드팩으로 내보내기"), defaultPath: `${server.name}.mrpack`, filters: [{ name: translate("Modrinth 모드팩"), extensions: ["mrpack"] }] }),
  );
  if (!target) return;
  await busy(() => api.exportMrpack!(server.id, target), translate("모드팩으로 내보냈어요."));
}

export function ModpackSheet({ server, onClose, onImported }: { server: ServerRow; onClose(): void; onImported(): void }) {
  const state = useStore(modpackState);
  const canChoose = Boolean(api.previewMrpack) && (windowMode || web() !== null);
  const canExport = windowMode ? Boolean(api.exportMrpack) : Boolean(api.exportMrpackDownload);
  return (
    <SheetFrame size="middle" title={translate("모드팩")} onClose={onClose} className="modal-modpack">
      <p className="sheet-copy">
        {translate("모드팩을 이 서버에 풀거나, 지금 깔린 모드를 파일 하나로 묶어요.")} <strong>Modrinth(.mrpack)</strong>
        {translate("는 모드까지 받아 주고,")}<strong> CurseForge(.zip)</strong>{translate("는 설정만 풀어요.")}
      </p>
      <section className="modpack-panel">
        <h3>{translate("가지고 있는 파일에서")}</h3>
        <p className="muted">{translate("이미 받아 둔 파일이 있으면 골라주세요.")}</p>
        <button type="button" className="path-button" disabled={!canChoose || state.downloading !== ""} onClick={() => void choosePack(pickPackPath)}>
          <FileArchive size={16} aria-hidden="true" />
          <span>{state.downloading ? translate("받는 중…") : state.path || translate("모드팩 파일 선택 (.mrpack · .zip)")}</span>
        </button>
        {state.cfpack && <CfPreview pack={state.cfpack} path={state.path} server={server} onImported={onImported} />}
        {state.mrpack && <MrpackPreview entries={state.mrpack} path={state.path} server={server} include={state.includeClientOnly} onImported={onImported} />}
      </section>
      <section className="modpack-panel">
        <h3>{translate(".mrpack으로 내보내기")}</h3>
        <p className="muted">{translate("지금 깔린 모드를 모드팩 파일 하나로 묶어요.")}</p>
        <button type="button" className="btn" disabled={!canExport} onClick={() => void exportPack(server)}>
          <Upload size={14} aria-hidden="true" /> {translate("내보내기")}
        </button>
      </section>
    </SheetFrame>
  );
}

/** The add-ons tab's "모드팩" button and the sheet it opens over the tab. */
export function ModpackButton({ server, onImported }: { server: ServerRow; onImported(): void }) {
  const [open, setOpen] = useState(false);
  const shown = modpackButton(server.core);
  if (shown === "hidden") return null;
  const tip = translate("Modrinth 모드팩(.mrpack)을 풀거나 설치된 모드를 묶어요.");
  return (
    <>
      <button type="button" className="btn modpack-open" disabled={shown === "off"} data-tip={tip} onClick={() => (forgetMrpackPreview(), setOpen(true))}>
        <PackageOpen size={14} aria-hidden="true" /> {translate("모드팩")}
      </button>
      {open && <ModpackSheet server={server} onClose={() => setOpen(false)} onImported={onImported} />}
    </>
  );
}
