// Switching the language: asked in the language being chosen, since a reader
// of the current one may not read the other; the page then reloads.
import { confirm } from "../shell/dialogs";
import { setLanguage } from "../i18n/runtime";

/** The languages' own names, for the choice. */
export const languageNames: Record<string, string> = { ko: "한국어", en: "English" };

export function languageQuestion(code: string): { title: string; body: string; confirm: string; cancel: string } {
  if (code === "ko") return { title: "한국어로 바꿀까요?", body: "앱을 다시 불러와요.", confirm: "변경", cancel: "취소" };
  return { title: `Switch to ${languageNames[code] ?? code}?`, body: "The app will reload.", confirm: "Change", cancel: "Cancel" };
}

/** Asks, then stores the choice and reloads 200 ms later; the current language does nothing. */
export async function switchLanguage(code: string, current: string, reload: () => void = () => window.location.reload()): Promise<void> {
  if (code === current) return;
  const q = languageQuestion(code);
  if (!(await confirm(q.title, q.body, q.confirm, false, q.cancel))) return;
  await setLanguage(code);
  setTimeout(reload, 200);
}
