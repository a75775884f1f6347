// The command palette (Ctrl+K): creation, import and, for every server, open,
// console, start or stop.
import { useMemo, useState, type KeyboardEvent } from "react";
import { Dialog } from "radix-ui";
import { useNavigation } from "../app/navigation";
import { canCreate } from "../create/CreateSheet";
import { canImport } from "../create/ImportSheet";
import { msg, translate } from "../i18n/runtime";
import { canStartStop, openFolder, startOrStop, type RunHooks } from "../servers/actions";
import { canListServers, serverList } from "../servers/state";
import { coreText, versionText } from "../servers/status";
import { api } from "../api";
import { windowMode } from "../bridge";
import { useStore } from "../store";
import { useFocusReturn } from "./focusReturn";

export interface PaletteEntry {
  label: string;
  hint: string;
  run(): void;
}

export function matchEntries(entries: readonly PaletteEntry[], query: string): PaletteEntry[] {
  const q = query.trim().toLowerCase();
  const found = q ? entries.filter((e) => e.label.toLowerCase().includes(q) || e.hint.toLowerCase().includes(q)) : entries;
  return found.slice(0, 12);
}

export function Palette({ onClose, runHooks }: { onClose(): void; runHooks: RunHooks }) {
  const nav = useNavigation();
  // the focus goes back where it was when the palette opened by its keys
  const giveFocusBack = useFocusReturn();
  const { servers } = useStore(serverList);
  const [query, setQuery] = useState("");
  const [at, setAt] = useState(0);

  const entries = useMemo(() => {
    const list: PaletteEntry[] = [];
    if (canListServers && canCreate()) list.push({ label: translate("서버 생성"), hint: translate("서버를 새로 생성해요"), run: () => nav.openSheet("create") });
    if (canImport) list.push({ label: translate("기존 서버 가져오기"), hint: translate("폴더 또는 zip"), run: () => nav.openSheet("import") });
    for (const s of servers) {
      list.push({ label: translate("{0} 관리", [s.name]), hint: `${coreText(s)} ${versionText(s)}`, run: () => nav.openServer(s.id) });
      list.push({ label: translate("{0} 콘솔", [s.name]), hint: translate("실시간 로그"), run: () => nav.openServer(s.id, { console: true }) });
      if (canStartStop) {
        const running = s.status === "running";
        list.push({
          label: translate(running ? msg("{0} 정지") : msg("{0} 시작"), [s.name]),
          hint: translate(running ? msg("서버 정지") : msg("서버 실행")),
          run: () => void startOrStop(s, runHooks),
        });
      }
      // a browser cannot open this computer's file manager: the files tab stands in
      if (!windowMode) list.push({ label: translate("{0} 폴더 열기", [s.name]), hint: s.path, run: () => nav.openServer(s.id, { tab: "files" }) });
      else if (api.openServerFolder) list.push({ label: translate("{0} 폴더 열기", [s.name]), hint: s.path, run: () => void openFolder(s) });
    }
    return list;
  }, [servers, nav, runHooks]);

  const shown = matchEntries(entries, query);
  const runAt = (i: number) => {
    const entry = shown[i];
    if (!entry) return;
    onClose();
    entry.run();
  };
  const onKey = (e: KeyboardEvent) => {
    if (e.key === "ArrowDown") {
      e.preventDefault();
      setAt((i) => Math.min(i + 1, shown.length - 1));
    } else if (e.key === "ArrowUp") {
      e.preventDefault();
      setAt((i) => Math.max(i - 1, 0));
    } else if (e.key === "Enter") {
      e.preventDefault();
      runAt(at);
    }
  };

  return (
    <Dialog.Root open onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="overlay palette-overlay" />
        <Dialog.Content className="palette" aria-label={translate("명령 팔레트")} aria-describedby={undefined}
          onCloseAutoFocus={giveFocusBack}>
          <Dialog.Title className="sr-only">{translate("명령 팔레트")}</Dialog.Title>
          <div className="palette-field">
            <input
              autoFocus
              value={query}
              placeholder={translate("무엇을 할까요? 서버 이름이나 동작을 입력해주세요")}
              onChange={(e) => {
                setQuery(e.target.value);
                setAt(0);
              }}
              onKeyDown={onKey}
            />
            <kbd>Esc</kbd>
          </div>
          <ul className="palette-list" role="listbox" aria-label={translate("명령 팔레트")} tabIndex={0}>
            {shown.length === 0 && <li className="palette-none">{translate("맞는 동작이 없어요.")}</li>}
            {shown.map((e, i) => (
              <li key={i} role="option" aria-selected={i === at} className={i === at ? "active" : ""} onMouseEnter={() => setAt(i)} onClick={() => runAt(i)}>
                <span>{e.label}</span>
                <small>{e.hint}</small>
              </li>
            ))}
          </ul>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
