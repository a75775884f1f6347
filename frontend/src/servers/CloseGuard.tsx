// Shown when the window is asked to close while local servers still run: the
// window stays unless the user asks to stop them and close.
import { Dialog } from "radix-ui";
import { ShieldAlert } from "lucide-react";
import { translate, translateNamed } from "../i18n/runtime";
import type { ServerRow } from "./state";
import { displayStatus } from "./status";
import { StatusDot } from "./StatusBadge";

export function CloseGuardDialog({ servers, onClose, onStopAndClose }: { servers: ServerRow[]; onClose(): void; onStopAndClose(): void }) {
  return (
    <Dialog.Root open onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="overlay" />
        <Dialog.Content className="dialog close-guard">
          <ShieldAlert size={28} aria-hidden="true" className="close-guard-icon" />
          <Dialog.Title className="dialog-title">{translate("앱을 닫기 전에 서버를 정지해주세요.")}</Dialog.Title>
          <Dialog.Description className="dialog-body">
            {translate("다음 서버가 아직 실행 중이에요. 서버가 안전하게 종료된 뒤 앱을 닫을 수 있어요.")}
          </Dialog.Description>
          <ul className="close-guard-list" aria-label={translate("실행 중인 서버")}>
            {servers.map((s) => (
              <li key={s.id}>
                <StatusDot server={s} />
                <span className="name">{s.name}</span>
                <span className="muted">{translateNamed(displayStatus(s).label)}</span>
              </li>
            ))}
          </ul>
          <div className="dialog-actions">
            {/* the program saves and stops its servers once the window is gone */}
            <button type="button" className="btn danger" onClick={onStopAndClose}>
              {translate("모두 정지하고 닫기")}
            </button>
            <button type="button" className="btn primary" onClick={onClose}>
              {translate("확인")}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
