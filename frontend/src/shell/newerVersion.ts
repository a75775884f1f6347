// A file of the page's own that does not come. A page of an older version,
// open while the program was updated, asks for chunks of its own build that
// are gone (the program answers 404): it says that a newer version is there
// and offers a reload. A file lost on the way (a dropped connection) gets a
// sentence and a retry. Either way the page never stays on raw keys or on its
// loading sign without a word.
import { currentLanguage, translate } from "../i18n/runtime";

/** The entry script a page of `html` loads, by its path; "" when it names none. */
export function entryOf(html: string): string {
  const found = /<script\b[^>]*\btype="module"[^>]*\bsrc="([^"]+)"/.exec(html) ?? /<script\b[^>]*\bsrc="([^"]+)"[^>]*\btype="module"/.exec(html);
  return found ? new URL(found[1], location.href).pathname : "";
}

/** The entry script this page runs. */
function ownEntry(): string {
  const script = document.querySelector<HTMLScriptElement>('script[type="module"][src]');
  return script ? new URL(script.src, location.href).pathname : "";
}

/**
 * Whether the program now serves another build than this page's: a chunk
 * that failed to come for want of a connection says nothing of the kind.
 */
export async function newerVersionServed(fetchPage: () => Promise<string> = () => fetch("/", { cache: "no-store" }).then((r) => r.text())): Promise<boolean> {
  const own = ownEntry();
  if (!own) return false;
  try {
    const served = entryOf(await fetchPage());
    return served !== "" && served !== own;
  } catch {
    return false;
  }
}

const NEWER = "앱이 새 버전으로 바뀌었어요. 새로 고치면 새 버전으로 열려요.";
const RELOAD = "새로 고치기";
const LOST = "앱의 파일 하나를 받지 못했어요. 연결을 확인하고 다시 해주세요.";
const RETRY = "다시 시도";

// the notes' own English: the file that did not come may be the dictionary
const OWN_WORDS: Record<string, Record<string, string>> = {
  en: {
    [NEWER]: "The app was updated to a newer version. Reload to open it.",
    [RELOAD]: "Reload",
    [LOST]: "A file of the app did not come. Check the connection and try again.",
    [RETRY]: "Try again",
  },
};

function say(text: string): string {
  return OWN_WORDS[currentLanguage()]?.[text] ?? translate(text);
}

let shown: HTMLElement | null = null;
let newerShown = false;

/** The note at the top of the page: the newer version's replaces a retry's, never the other way. */
function showNote(text: string, button: string, newer: boolean): void {
  if (newerShown || (shown && !newer)) return;
  shown?.remove();
  newerShown = newer;
  const note = document.createElement("div");
  note.className = "newer-version";
  note.setAttribute("role", "alert");
  const words = document.createElement("span");
  words.textContent = say(text);
  const reload = document.createElement("button");
  reload.type = "button";
  reload.className = "btn primary";
  reload.textContent = say(button);
  // the files that did come are kept by the browser; the page asks again for the rest
  reload.addEventListener("click", () => location.reload());
  note.append(words, reload);
  document.body.append(note);
  shown = note;
}

/** The note of a newer version, once. */
export function showNewerVersion(): void {
  showNote(NEWER, RELOAD, true);
}

/** A file of the page did not come: the note of a newer version when that is why, else a sentence with a retry. */
export function fileNotLoaded(check: () => Promise<boolean> = newerVersionServed): Promise<void> {
  return check().then((newer) => (newer ? showNewerVersion() : showNote(LOST, RETRY, false)));
}

/** Listens for chunks that fail to load; the failure still reaches its caller. */
export function watchForNewerVersion(): void {
  window.addEventListener("vite:preloadError", () => void fileNotLoaded());
}

/** Test hook: a page with no note. */
export function resetNotesForTests(): void {
  shown?.remove();
  shown = null;
  newerShown = false;
}
