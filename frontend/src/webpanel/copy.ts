// Copying an address to the clipboard, with the copy mark that turns the
// button's icon into a check for a moment.
import { useEffect, useState } from "react";
import { translate } from "../i18n/runtime";
import { showError, showNotice } from "../shell/notices";

export type CopyKey = "web-in" | "web-out" | "playit";
export const COPY_MARK_MS = 1400;

export function useCopyMark(): { mark: CopyKey | null; set(mark: CopyKey): void } {
  const [mark, setMark] = useState<CopyKey | null>(null);
  useEffect(() => {
    if (!mark) return;
    const timer = setTimeout(() => setMark(null), COPY_MARK_MS);
    return () => clearTimeout(timer);
  }, [mark]);
  return { mark, set: setMark };
}

/** The old way: select the text in a hidden field and let the page copy it. */
function copyBySelection(text: string): boolean {
  const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  const area = document.createElement("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.style.position = "fixed";
  area.style.left = "-9999px";
  area.style.top = "0";
  document.body.appendChild(area);
  area.focus({ preventScroll: true });
  area.select();
  try {
    return document.execCommand("copy");
  } catch {
    return false;
  } finally {
    area.remove();
    before?.focus();
  }
}

/**
 * Writes the text to the clipboard; true only when it got there. A browser
 * on the home network over plain http has no clipboard API (not a secure
 * context), and the API may refuse: both take the old way.
 */
export async function copyText(text: string): Promise<boolean> {
  if (navigator.clipboard?.writeText) {
    try {
      await navigator.clipboard.writeText(text);
      return true;
    } catch {
      // refused: the selection may still get through
    }
  }
  return copyBySelection(text);
}

export async function copyAddress(address: string, key: CopyKey, marks: { set(mark: CopyKey): void }): Promise<void> {
  if (!address) return;
  if (await copyText(address)) {
    marks.set(key);
    showNotice(translate("주소를 복사했어요!"));
  } else {
    showError(translate("주소를 복사하지 못했어요."));
  }
}
