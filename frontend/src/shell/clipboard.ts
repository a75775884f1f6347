// Copying text for the owner. A browser on the home network over plain http
// has no clipboard API (not a secure context), and the API may refuse: both
// fall back to copying a selection, and a copy that did not happen is said.
import { translate } from "../i18n/runtime";
import { showError, showNotice } from "./notices";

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

/** Writes the text to the clipboard; true only when it got there. */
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

/** Copies and says so: `notice` once it got there, else the error notice. */
export async function copyWithNotice(text: string, notice?: string, failed = translate("복사하지 못했어요.")): Promise<boolean> {
  const copied = await copyText(text);
  if (!copied) showError(failed);
  else if (notice) showNotice(notice);
  return copied;
}
