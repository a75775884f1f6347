// Switching the language: asked in the language being chosen, since a reader
// of the current one may not read the other; the page then reloads.
import { confirm } from "../shell/dialogs";
import { languageNames, setLanguage } from "../i18n/runtime";

export function languageQuestion(code: string, names: Record<string, string>): { title: string; body: string; confirm: string; cancel: string } {
  if (code === "ko") return { title: "한국어로 바꿀까요?", body: "앱을 다시 불러와요.", confirm: "변경", cancel: "취소" };
  return { title: `Switch to ${names[code] ?? code}?`, body: "The app will reload.", confirm: "Change", cancel: "Cancel" };
}

/** Asks, then stores the choice and reloads 200 ms later; the current language does nothing. */
export async function switchLanguage(code: string, current: string, reload: () => void = () => window.location.reload()): Promise<void> {
  if (code === current) return;
  const q = languageQuestion(code, await languageNames());
  if (!(await confirm(q.title, q.body, q.confirm, false, q.cancel))) return;
  // the reloaded page loads the dictionary before drawing; waiting for it here
  // would leave the switch hanging on a slow or stuck fetch
  void setLanguage(code);
  setTimeout(reload, 200);
}
