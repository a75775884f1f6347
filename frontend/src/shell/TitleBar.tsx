// The front end's own title bar: the window has no system frame. Its close
// button asks like the window manager's, so the close guard sees it too.
import { useEffect, useState, type MouseEvent } from "react";
import { ChevronLeft, ChevronRight, Copy, Minus, Square, X } from "lucide-react";
import { windowShell } from "../bridge";
import { translate } from "../i18n/runtime";

export function TitleBar({ canBack, canForward, onMove }: { canBack: boolean; canForward: boolean; onMove(delta: number): void }) {
  const shell = windowShell();
  const [maximized, setMaximized] = useState(false);

  useEffect(() => {
    if (!shell) return;
    const read = () => void shell.window.isMaximized().then((m) => setMaximized(Boolean(m)), () => {});
    read();
    const off = shell.window.onResized(read);
    return () => void off.then((f) => f(), () => {});
  }, [shell]);

  const drag = (e: MouseEvent) => {
    if (!shell || e.button !== 0 || (e.target as Element).closest("button")) return;
    if (e.detail === 2) void shell.window.toggleMaximize();
    else void shell.window.startDragging();
  };

  return (
    <header className="titlebar" onMouseDown={drag}>
      <span className="titlebar-title">Drovank</span>
      <div className="titlebar-nav">
        <button type="button" className="icon-button" aria-label={translate("뒤로 가기")} data-tip={translate("뒤로 가기 (마우스 엄지 단추)")} disabled={!canBack} onClick={() => onMove(-1)}>
          <ChevronLeft size={16} />
        </button>
        <button type="button" className="icon-button" aria-label={translate("앞으로 가기")} data-tip={translate("앞으로 가기 (마우스 엄지 단추)")} disabled={!canForward} onClick={() => onMove(1)}>
          <ChevronRight size={16} />
        </button>
      </div>
      {shell && (
        <div className="window-buttons">
          <button type="button" aria-label={translate("최소화")} onClick={() => void shell.window.minimize()}>
            <Minus size={14} />
          </button>
          <button type="button" aria-label={maximized ? translate("이전 크기로") : translate("최대화")} onClick={() => void shell.window.toggleMaximize()}>
            {maximized ? <Copy size={12} /> : <Square size={12} />}
          </button>
          <button type="button" className="close" aria-label={translate("닫기")} onClick={() => void shell.window.requestClose()}>
            <X size={15} />
          </button>
        </div>
      )}
    </header>
  );
}
