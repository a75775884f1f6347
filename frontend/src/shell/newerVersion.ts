// A page of an older version, open while the program was updated, asks for
// chunks of its own build that are gone (the program answers 404). It says
// that a newer version is there and offers a reload, rather than failing
// without a word where the chunk was needed.
import { translate } from "../i18n/runtime";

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

let shown = false;

/** The note at the top of the page, once. */
export function showNewerVersion(): void {
  if (shown) return;
  shown = true;
  const note = document.createElement("div");
  note.className = "newer-version";
  note.setAttribute("role", "alert");
  const text = document.createElement("span");
  text.textContent = translate("앱이 새 버전으로 바뀌었어요. 새로 고치면 새 버전으로 열려요.");
  const reload = document.createElement("button");
  reload.type = "button";
  reload.className = "btn primary";
  reload.textContent = translate("새로 고치기");
  reload.addEventListener("click", () => location.reload());
  note.append(text, reload);
  document.body.append(note);
}

/** Listens for chunks that fail to load; the failure still reaches its caller. */
export function watchForNewerVersion(): void {
  window.addEventListener("vite:preloadError", () => {
    void newerVersionServed().then((newer) => newer && showNewerVersion());
  });
}
