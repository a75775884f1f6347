// The app settings: every control saves at once. Screen, servers, backups,
// alerts and the update, the settings file, and the notices. A browser (an
// administrator's) has what the web may change: what only the window runs
// (its folder dialogs, desktop alerts, the updater, the settings file, the
// notices) is left out, each by its command or the window's own facility.
import { Archive, Bell, Info, RefreshCw, Server, Sparkles, Upload } from "lucide-react";
import { useEffect, useState, type ReactNode } from "react";
import type { JavaRuntime } from "../bindings";
import { api } from "../api";
import { errorText, hasNativeOpen, openNativeFile, openNativeFolder, saveNativeFile, showDesktopNotification, windowMode } from "../bridge";
import { availableLanguages, currentLanguage, languageNames, msg, translate } from "../i18n/runtime";
import { fullReload } from "../servers/state";
import { confirm } from "../shell/dialogs";
import { Emphasis } from "../shell/Emphasis";
import { busy, clearError, orShownError, showError, showNotice } from "../shell/notices";
import { PanelSheet } from "../shell/PanelSheet";
import { KEYS, readKey, writeKey } from "../storage";
import { useStore } from "../store";
import { applyTheme, chosenTheme, type ThemeChoice } from "../theme/theme";
import { appSettings, reloadAppSettings, saveAppSettings as save } from "./appSettings";
import { checkForUpdate, installUpdate, stageText, updateState } from "./update";
import { switchLanguage } from "./language";
import "./settings.css";

function Group({ icon: Icon, title, children }: { icon: typeof Server; title: string; children: ReactNode }) {
  return (
    <section className="settings-group" aria-label={title}>
      <h2><Icon size={15} aria-hidden="true" /> {title}</h2>
      {children}
    </section>
  );
}

function Row({ label, hint, children }: { label: string; hint?: ReactNode; children?: ReactNode }) {
  return (
    <div className="settings-row">
      <div className="settings-text">
        <strong>{label}</strong>
        {hint && <small>{hint}</small>}
      </div>
      <div className="settings-control">{children}</div>
    </div>
  );
}

function NumberField({ label, value, min, max, step, unit, onSave }: { label: string; value: number; min: number; max: number; step?: number; unit: string; onSave(text: string): void }) {
  const [text, setText] = useState(String(value));
  useEffect(() => setText(String(value)), [value]);
  return (
    <label className="settings-number">
      <input type="number" aria-label={label} min={min} max={max} step={step} value={text}
        onChange={(e) => {
          setText(e.target.value);
          onSave(e.target.value);
        }} />
      <span>{unit}</span>
    </label>
  );
}

// a dialog that fails says why instead of doing nothing
const pickFolder = (title: string) => orShownError(openNativeFolder({ title }));

export function SettingsScreen() {
  const settings = useStore(appSettings);
  const [root, setRoot] = useState("");
  const [javas, setJavas] = useState<JavaRuntime[]>([]);
  const [version, setVersion] = useState("");
  const [theme, setTheme] = useState<ThemeChoice>(() => chosenTheme());
  const [alerts, setAlerts] = useState(() => readKey(KEYS.desktopAlerts) === "enabled");
  const [names, setNames] = useState<Record<string, string>>({});
  useEffect(() => void languageNames().then(setNames), []);
  const update = useStore(updateState);

  const reloadJavas = () => api.listJavaRuntimes?.().then((rows) => setJavas(rows.filter((r) => r.managed)), () => setJavas([]));
  useEffect(() => {
    // the main window's record, as fresh as this opening
    void reloadAppSettings();
    api.getServersRoot?.().then(setRoot, () => {});
    api.appVersion?.().then(setVersion, () => {});
    void reloadJavas();
  }, []);

  const number = (text: string, fallback: number) => {
    const n = Number(text);
    return text.trim() === "" || !Number.isFinite(n) || n === 0 ? fallback : Math.round(n);
  };

  const chooseRoot = async () => {
    const folder = await pickFolder(translate("서버를 저장할 폴더 선택"));
    if (!folder) return;
    await busy(async () => setRoot(await api.setServersRoot!(folder)), translate("앞으로 만드는 서버는 여기에 저장돼요."));
  };
  const chooseBackupRoot = async () => {
    const folder = await pickFolder(translate("백업을 둘 폴더 선택"));
    if (folder) await save({ backupRoot: folder }, translate("앞으로 백업은 여기에 저장돼요."));
  };
  const removeJava = async (j: JavaRuntime) => {
    if (!(await confirm(translate("Java {0}을(를) 제거할까요?", [j.major]),
      translate("Drovank이 받아 둔 것만 지워요. 이 Java를 쓰던 서버는 자동으로 되돌리고, 필요하면 서버 화면에서 다시 받을 수 있어요."), translate("제거"), true))) return;
    clearError();
    try {
      showNotice(await api.removeJavaRuntime!(j.path));
    } catch (error) {
      showError(errorText(error));
    }
    void reloadJavas();
  };

  const switchAlerts = async (on: boolean) => {
    clearError();
    if (!on) {
      writeKey(KEYS.desktopAlerts, null);
      setAlerts(false);
      showNotice(translate("Windows 알림 표시를 껐어요."));
      return;
    }
    // the desktop's notifications ask for no permission
    writeKey(KEYS.desktopAlerts, "enabled");
    setAlerts(true);
    try {
      await showDesktopNotification("Drovank", translate("이렇게 알려 드려요. 서버가 멈추거나 작업이 알릴 때 떠요."));
      showNotice(translate("Windows 알림을 켰어요."));
    } catch (error) {
      showError(errorText(error));
    }
  };

  const settingsFilter = () => [{ name: translate("설정 파일"), extensions: ["json"] }];
  const exportSettings = async () => {
    const target = await orShownError(saveNativeFile({ title: translate("설정 내보내기"), defaultPath: "ostrivelkane-settings.json", filters: settingsFilter() }));
    if (target) await busy(() => api.exportSettings!(target), translate("설정을 파일로 내보냈어요."));
  };
  const importSettings = async () => {
    const picked = await orShownError(openNativeFile({ title: translate("설정 가져오기"), filters: settingsFilter() }));
    if (!picked) return;
    if (!(await confirm(translate("설정을 가져올까요?"), translate("서버 목록·좌표 북마크를 더해요. 지금 있는 항목은 삭제하지 않고, 폴더가 실제로 있는 서버만 등록해요."), translate("가져오기")))) return;
    clearError();
    try {
      const got = await api.importSettings!(picked);
      const skipped = got.skipped ? ` ${translate("{0}개는 이미 있거나 폴더가 없어 건너뛰었습니다.", [got.skipped])}` : "";
      showNotice(translate("서버 {0}개, 북마크 {1}개를 가져왔어요.{2}", [got.instances, got.bookmarks, skipped]));
      await fullReload();
    } catch (error) {
      showError(errorText(error));
    }
  };

  const updating = update.stage === "checking" || update.stage === "downloading";
  return (
    <PanelSheet title={translate("설정")} className="modal-panel settings-screen">
      <p className="sheet-copy">{translate("여기서 변경한 것은 바로 저장돼요.")}</p>
      <Group icon={Sparkles} title={translate("화면")}>
        <Row label={translate("언어")} hint={translate("바꾸면 앱을 다시 불러와요.")}>
          <select aria-label={translate("언어")} value={currentLanguage()}
            onChange={(e) => void switchLanguage(e.target.value, currentLanguage())}>
            {availableLanguages.map((code) => <option key={code} value={code}>{names[code] ?? code}</option>)}
          </select>
        </Row>
        <Row label={translate("테마")} hint={translate("밝게는 흰 바탕, OLED 순흑은 완전히 검은 바탕이에요. 시스템은 Windows 설정을 따라가요.")}>
          <select aria-label={translate("테마")} value={theme} onChange={(e) => {
            const next = e.target.value as ThemeChoice;
            setTheme(next);
            applyTheme(next);
          }}>
            <option value="dark">{translate("어둡게")}</option>
            <option value="light">{translate("밝게")}</option>
            <option value="oled">{translate("OLED 순흑")}</option>
            <option value="system">{translate("시스템")}</option>
          </select>
        </Row>
        <Row label={translate("콘솔 보관 줄 수")} hint={translate("많이 담을수록 위로 더 거슬러 볼 수 있지만 메모리를 더 써요.")}>
          <NumberField label={translate("콘솔 보관 줄 수")} value={settings.consoleLineLimit} min={200} max={20000} step={100} unit={translate("줄")}
            onSave={(t) => void save({ consoleLineLimit: number(t, 2000) })} />
        </Row>
      </Group>
      <Group icon={Server} title={translate("서버")}>
        <Row label={translate("서버 저장 위치")} hint={<span className="mono">{root || translate("불러오는 중…")}</span>}>
          {api.setServersRoot && hasNativeOpen() && <button type="button" className="ghost-button" onClick={() => void chooseRoot()}>{translate("폴더 선택")}</button>}
          {api.resetServersRoot && <button type="button" className="ghost-button" onClick={() => void busy(async () => setRoot(await api.resetServersRoot!()), translate("저장 위치를 원래대로 복원했어요."))}>{translate("복원")}</button>}
        </Row>
        <Row label={translate("새 서버 기본 메모리")} hint={translate("서버를 새로 생성할 때 처음 잡아 주는 값이에요.")}>
          <NumberField label={translate("새 서버 기본 메모리")} value={settings.defaultMemoryMib} min={512} max={65536} step={512} unit="MB"
            onSave={(t) => void save({ defaultMemoryMib: number(t, 4096) })} />
        </Row>
        <Row label={translate("다운로드한 Java")} hint={javas.length > 0 ? translate("Drovank이 받아 둔 것들이에요. 안 쓰는 것은 제거해도 돼요.")
          : `${translate("아직 받아 둔 Java가 없어요. 서버 화면의 ")}"${translate("Java 설치")}"${translate("로 받아요.")}`}>
          <button type="button" className="ghost-button" data-tip={translate("로컬에 설치된 Java를 다시 찾아요.")} onClick={() => void reloadJavas()}>
            <RefreshCw size={14} aria-hidden="true" /> {translate("다시 찾기")}
          </button>
        </Row>
        {javas.map((j) => (
          <div key={j.path} className="screen-row">
            <div className="row-text"><strong>Java {j.major}</strong><small className="mono">{j.path}</small></div>
            {api.removeJavaRuntime && <button type="button" className="danger-button" onClick={() => void removeJava(j)}>{translate("제거")}</button>}
          </div>
        ))}
      </Group>
      <Group icon={Archive} title={translate("백업")}>
        <Row label={translate("백업 저장 위치")} hint={<span className="mono">{settings.backupRoot || translate("서버 폴더 안 (딴 드라이브를 권해요)")}</span>}>
          {hasNativeOpen() && <button type="button" className="ghost-button" onClick={() => void chooseBackupRoot()}>{translate("폴더 선택")}</button>}
          {settings.backupRoot && <button type="button" className="ghost-button" onClick={() => void save({ backupRoot: "" })}>{translate("복원")}</button>}
        </Row>
        <Row label={translate("정기 백업에 월드만 담기")}
          hint={<>{translate("모드가 많으면 날마다 그 몇백 MB를 다시 압축해요. 바뀌는 건 월드뿐이에요.")} <Emphasis sentence={msg("{0} 담아요.")} bold={msg("지금 백업을 누르면 늘 통째로")} /></>}>
          <input type="checkbox" role="switch" aria-label={translate("정기 백업에 월드만 담기")} checked={settings.backupWorldsOnly}
            onChange={(e) => void save({ backupWorldsOnly: e.target.checked })} />
        </Row>
        <Row label={translate("백업 보관 기간")} hint={translate("이 날짜가 지난 백업은 저절로 지워져요. 0이면 지우지 않아요.")}>
          <NumberField label={translate("백업 보관 기간")} value={settings.keepBackupDays} min={0} max={3650} unit={translate("일")}
            onSave={(t) => void save({ keepBackupDays: t.trim() === "" ? 0 : Math.max(0, Math.round(Number(t) || 0)) })} />
        </Row>
      </Group>
      {/* the desktop's notifications and the updater are the window's */}
      {windowMode && <Group icon={Bell} title={translate("알림·업데이트")}>
        <Row label={translate("Windows 알림")} hint={alerts
          ? translate("켜져 있어요. 서버가 멈추거나 무거워지거나(TPS 15 아래 1분) 작업이 알릴 때 Windows 알림으로 받아요.")
          : translate("서버가 멈추거나 무거워지거나(TPS 15 아래 1분) 작업이 알릴 때 Windows 알림으로 알려 줘요. 처음 켤 때 Windows가 허락을 한 번 물어봐요.")}>
          {alerts
            ? <button type="button" className="ghost-button" onClick={() => void switchAlerts(false)}>{translate("끄기")}</button>
            : <button type="button" className="primary-button" onClick={() => void switchAlerts(true)}>{translate("켜기")}</button>}
        </Row>
        <Row label={translate("업데이트")} hint={<span className="update-line" aria-busy={update.stage === "checking"}>{stageText(update)}</span>}>
          {update.stage === "found"
            ? <button type="button" className="primary-button" onClick={() => void installUpdate()}>{translate("다운로드 후 설치")}</button>
            : <button type="button" className="ghost-button" disabled={updating} onClick={() => void checkForUpdate(false)}>{translate("지금 확인")}</button>}
        </Row>
      </Group>}
      {api.exportSettings && api.importSettings && <Group icon={Upload} title={translate("데이터")}>
        <Row label={translate("설정 이동")} hint={translate("다른 컴퓨터로 이동할 때 서버 목록과 설정을 파일로 주고받을 수 있어요.")}>
          <button type="button" className="ghost-button" onClick={() => void exportSettings()}>{translate("내보내기")}</button>
          <button type="button" className="ghost-button" onClick={() => void importSettings()}>{translate("가져오기")}</button>
        </Row>
      </Group>}
      <Group icon={Info} title={translate("앱 정보")}>
        <Row label={translate("앱 정보")} hint={`Drovank${version ? ` v ${version}` : ""}`}>
          {api.openNotices && <button type="button" className="ghost-button" onClick={() => void busy(() => api.openNotices!(), translate("오픈소스 고지를 열었어요."))}>{translate("오픈소스 고지")}</button>}
        </Row>
        <ul className="settings-notices">
          <li>{translate("이 앱은 개인이 만든 것으로 Mojang·Microsoft와 아무 관계가 없어요.")} NOT AN OFFICIAL MINECRAFT PRODUCT. NOT APPROVED BY OR ASSOCIATED WITH MOJANG OR MICROSOFT.</li>
          <li>{translate("서버 파일(Vanilla·Paper·Purpur·Folia·Fabric·Forge·NeoForge·Pumpkin)은 앱에 담겨 있지 않고, 각 배포처에서 직접 다운로드해요. 그 파일의 이용 약관은 각 배포처의 것을 따라요.")}</li>
          <li>{translate("Paper·Velocity 로고는 PaperMC의 브랜드 자산이고, Purpur·Fabric·Forge·NeoForge 로고는 각 프로젝트의 것이에요. 원래 색과 비율 그대로 써요.")}</li>
          <li>{translate("글꼴 Inter·JetBrains Mono·Noto Sans KR(SIL OFL 1.1)과 함께 쓴 오픈소스의 목록·라이선스 전문은 오픈소스 고지에 있어요.")}</li>
          <li>{translate("그대로 제공돼요. 개인이 만든 앱이라 문제가 생겨도 책임지지 못해요. 서버 폴더(특히 월드)는 따로 백업해 두고 써 주세요.")}</li>
          <li>{translate("사용 기록을 어디에도 보내지 않아요. 인터넷은 서버 파일·플러그인·모드를 배포처에서 받을 때와 업데이트를 확인할 때만 써요. 웹 패널·터널은 직접 켰을 때만 열려요.")}</li>
        </ul>
      </Group>
    </PanelSheet>
  );
}
