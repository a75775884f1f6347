// A narrow or middle sheet: a dialog box over a dimmed backdrop.
import type { ReactNode } from "react";
import { Dialog } from "radix-ui";
import { X } from "lucide-react";
import { translate } from "../i18n/runtime";
import { useFocusReturn } from "./focusReturn";

export function SheetFrame({ size, title, onClose, locked = false, className = "", children }: {
  size: "narrow" | "middle";
  title: string;
  onClose(): void;
  locked?: boolean;
  className?: string;
  children: ReactNode;
}) {
  const giveFocusBack = useFocusReturn();
  return (
    <Dialog.Root open onOpenChange={(open) => !open && !locked && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="overlay sheet-overlay" />
        <Dialog.Content className={`sheet ${size} ${className}`} aria-describedby={undefined} onCloseAutoFocus={giveFocusBack}>
          <Dialog.Title className="sheet-title">{title}</Dialog.Title>
          <Dialog.Close asChild>
            <button type="button" className="icon-button sheet-close" aria-label={translate("닫기")} data-tip={translate("닫기")} disabled={locked}>
              <X size={16} />
            </button>
          </Dialog.Close>
          {children}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
