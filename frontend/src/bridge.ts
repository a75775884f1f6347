// The front end's one road to the back end: the window's bridge when the page
// runs inside the application, the web API of the built-in web server otherwise.
// Either way a call resolves with the bare value and rejects with a text.
import { translate } from "./i18n/runtime";
import { readKey, webStorage, writeKey } from "./storage";

export type Args = Record<string, unknown>;
export type Handler = (payload: unknown) => void;
export type Unsubscribe = () => void;

/**
 * A filter of the native file dialogs: a label, and extensions without dots
 * or whole file names (for programs that have no extension, such as java).
 */
export type FileFilter = { name: string } & ({ extensions: string[]; names?: string[] } | { names: string[]; extensions?: string[] });

export interface OpenDialogOptions {
  title?: string;
  filters?: FileFilter[];
  multiple?: boolean;
  directory?: boolean;
  defaultPath?: string;
}

export interface SaveDialogOptions {
  title?: string;
  filters?: FileFilter[];
  /** The proposed file name. */
  defaultPath?: string;
}

/** What the window's shell puts into the page before any script runs. */
/** One answer of several calls sent together: the value, or the error text. */
export type BatchAnswer = { ok: unknown } | { err: string };

export interface WindowBridge {
  invoke(command: string, args: Args): Promise<unknown>;
  /** Several calls in one message, answered in one once the last is done. */
  invokeAll?(calls: [string, Args][]): Promise<BatchAnswer[]>;
  /**
   * A standing round of calls that the window runs every `ms` (and once at once):
   * `handler` hears the answers whenever they differ from the last it heard, the
   * keys in `ignore` of the values aside and the figures in `steps` counted only
   * by their step. Resolves with the round's end.
   */
  round?(calls: [string, Args][], ms: number, ignore: string[], handler: (answers: BatchAnswer[]) => void, steps?: Record<string, number>, last?: number): Promise<() => void>;
  listen(event: string, handler: Handler): Promise<Unsubscribe>;
  /** A desktop notification; resolves once the desktop took it. */
  notify?(title: string, body: string): Promise<unknown>;
  /** Hands an address to the desktop's own handler; rejects with why it could not. */
  openAddress?(url: string): Promise<unknown>;
  /** The native dialogs, once the shell offers them. */
  dialog?: {
    /** A path, a list of paths (multiple), or null when cancelled. */
    open(options: OpenDialogOptions): Promise<unknown>;
    /** The path to write, or null when cancelled. */
    save?(options: SaveDialogOptions): Promise<unknown>;
  };
  window: {
    minimize(): Promise<unknown>;
    toggleMaximize(): Promise<unknown>;
    isMaximized(): Promise<unknown>;
    /** Closes for real, past any close handler. */
    close(): Promise<unknown>;
    /** Asks as the window manager's close does: a close handler may keep the window. */
    requestClose(): Promise<unknown>;
    startDragging(): Promise<unknown>;
    onCloseRequested(handler: Handler): Promise<Unsubscribe>;
    onResized(handler: Handler): Promise<Unsubscribe>;
  };
}

declare global {
  interface Window {
    ovBridge?: WindowBridge;
  }
}

export interface Bridge {
  readonly windowMode: boolean;
  call<T>(command: string, args?: Args): Promise<T>;
  listen(event: string, handler: Handler): Promise<Unsubscribe>;
}

export const SESSION_KEY = "qd-session";
/**
 * Heard when events were lost on their way to the page (the program's queue
 * dropped them before the page asked, or the window's page fell behind):
 * the page then reloads what it shows. Both roads send it by this name.
 */
export const EVENTS_MISSED = "events-missed";
const SESSION_HEADER = "X-QD-Session";

/** Any rejection as the text a screen shows. */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error && typeof (error as { message?: unknown }).message === "string") return (error as Error).message;
  return String(error);
}

async function readJson(response: Response): Promise<Record<string, unknown>> {
  try {
    const value: unknown = await response.json();
    return value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

interface Gathered {
  command: string;
  args: Args;
  resolve(value: unknown): void;
  reject(error: string): void;
}

// the calls of a `together` in progress
let gathering: Gathered[] | null = null;

function sendGathered(shell: WindowBridge, calls: Gathered[]): void {
  if (calls.length === 1 || !shell.invokeAll) {
    for (const c of calls) shell.invoke(c.command, c.args).then(c.resolve, (error) => c.reject(errorText(error)));
    return;
  }
  shell.invokeAll(calls.map((c) => [c.command, c.args])).then(
    (answers) => calls.forEach((c, i) => {
      const answer = answers[i];
      if (answer && "err" in answer) c.reject(errorText(answer.err));
      else c.resolve(answer?.ok);
    }),
    (error) => calls.forEach((c) => c.reject(errorText(error))),
  );
}

/**
 * Runs `ask`; the window's commands it calls at once go to the program in one
 * message and come back in one, when the last has its answer. For the rounds
 * of a poll, whose answers are taken together anyway: each message wakes the
 * page and the program. In a browser, and inside another `together`, it just runs.
 */
export function together<T>(ask: () => T): T {
  if (!shell || gathering) return ask();
  const calls: Gathered[] = (gathering = []);
  try {
    return ask();
  } finally {
    gathering = null;
    if (calls.length > 0) sendGathered(shell, calls);
  }
}

/** What a standing round's answers count for a change by: keys left out, and figures shown in steps. */
export interface Counting {
  ignore?: string[];
  /** key -> the step the page shows it in (1 for a rounded percent) */
  steps?: Record<string, number>;
  /** of a list answer, how many of its last items the page draws; all when left out */
  last?: number;
}

/**
 * A poll run by the window: the calls every `ms` and once now, `onAnswers`
 * hearing their answers only when they changed as `counting` counts them,
 * so that an unchanged answer wakes nothing on this side. Gives the round's
 * end; null where the window does not run rounds (a browser).
 */
export function standingRound(calls: [string, Args][], ms: number, counting: Counting, onAnswers: (answers: BatchAnswer[]) => void): (() => void) | null {
  if (!shell?.round) return null;
  let ended = false;
  let end: (() => void) | null = null;
  shell.round(calls, ms, counting.ignore ?? [], (answers) => ended || onAnswers(answers), counting.steps ?? {}, counting.last ?? 0).then(
    (stop) => (ended ? stop() : (end = stop)),
    () => {},
  );
  return () => {
    ended = true;
    end?.();
  };
}

export function createWindowBridge(shell: WindowBridge): Bridge {
  return {
    windowMode: true,
    call<T>(command: string, args?: Args) {
      if (gathering) {
        const calls = gathering;
        return new Promise<T>((resolve, reject) => calls.push({ command, args: args ?? {}, resolve: resolve as (v: unknown) => void, reject }));
      }
      return shell.invoke(command, args ?? {}).then(
        (value) => value as T,
        (error) => {
          throw errorText(error);
        },
      );
    },
    listen(event, handler) {
      return shell.listen(event, handler);
    },
  };
}

/** Session storage that may be missing or refuse (private modes). */
export interface SessionStore {
  get(): string;
  set(token: string): void;
}

export function sessionStorageStore(storage: Storage | undefined = webStorage("sessionStorage")): SessionStore {
  // readKey and writeKey fall back to local storage, which must not get the token
  if (!storage) return { get: () => "", set() {} };
  return {
    get: () => readKey(SESSION_KEY, storage) ?? "",
    // a refused write leaves the token only in memory
    set: (token) => writeKey(SESSION_KEY, token || null, storage),
  };
}

export interface WebBridge extends Bridge {
  readonly token: string;
  setToken(token: string): void;
  /** Asks the server whether the stored session is alive, and learns its account's role. */
  checkLogin(): Promise<boolean>;
  /** The signed-in account's role as the last check heard it ("관리자" or "매니저"), "" before. */
  readonly role: string;
  /** Signs in; resolves with the server's error text, or "" on success. */
  login(name: string, password: string): Promise<string>;
  uploadFile(file: File): Promise<string>;
  /** Hears the event poll refused for want of a session (the program restarted, or the session ended). */
  onSignedOut(handler: () => void): () => void;
}

export interface WebBridgeOptions {
  fetch?: typeof fetch;
  session?: SessionStore;
  /** Waits between failed polls; replaceable so tests need not sleep. */
  sleep?: (ms: number) => Promise<void>;
}

const MAX_FAILURES = 10;

export function createWebBridge(options: WebBridgeOptions = {}): WebBridge {
  const doFetch = options.fetch ?? ((input, init) => globalThis.fetch(input, init));
  const session = options.session ?? sessionStorageStore();
  const sleep = options.sleep ?? ((ms: number) => new Promise<void>((done) => setTimeout(done, ms)));
  let token = session.get();
  const setToken = (next: string) => {
    token = next ?? "";
    session.set(token);
  };
  const handlers = new Map<string, Handler[]>();
  const signedOut = new Set<() => void>();
  let wake: (() => void) | null = null;
  let polling = false;
  let role = "";

  function failureText(command: string, status: number, body: Record<string, unknown>): string {
    if (typeof body.error === "string") return body.error;
    if (body.error !== undefined && body.error !== null) return String(body.error);
    if (status === 503) return translate("앱이 잠깐 바빠요. 다른 일이 끝나면 다시 해주세요.");
    if (status === 401) return translate("로그인이 풀렸어요. 다시 로그인해주세요.");
    if (status === 403) return translate("이 서버를 다룰 권한이 없어요.");
    return translate("{0}을(를) 부를 수 없어요. ({1})", [command, status]);
  }

  async function call<T>(command: string, args?: Args): Promise<T> {
    let response: Response;
    try {
      response = await doFetch(`/api/${command}`, {
        method: "POST",
        headers: { "Content-Type": "application/json", [SESSION_HEADER]: token },
        body: args === undefined ? "{}" : JSON.stringify(args),
      });
    } catch (error) {
      throw translate("{0}을(를) 부를 수 없어요. ({1})", [command, errorText(error)]);
    }
    const body = await readJson(response);
    if (!response.ok || "error" in body) throw failureText(command, response.status, body);
    return body.value as T;
  }

  function deliver(event: string, payload: unknown) {
    for (const handler of (handlers.get(event) ?? []).slice()) {
      try {
        handler(payload);
      } catch (error) {
        console.error(error);
      }
    }
  }

  async function poll(): Promise<void> {
    let cursor = 0;
    let failures = 0;
    let refused = false;
    for (;;) {
      let body: Record<string, unknown> | null = null;
      try {
        const response = await doFetch(`/api-events?after=${cursor}`, {
          headers: { [SESSION_HEADER]: token },
          cache: "no-store",
        });
        if (response.ok) body = await readJson(response);
        // told once per refusal; the poll goes on and resumes after a new sign-in
        else if (response.status === 401 && !refused) {
          refused = true;
          for (const hear of [...signedOut]) hear();
        }
      } catch {
        body = null;
      }
      if (body) refused = false;
      if (!body) {
        failures = Math.min(failures + 1, MAX_FAILURES);
        // a new sign-in ends the wait at once
        await Promise.race([sleep(failures * 500), new Promise<void>((done) => (wake = done))]);
        wake = null;
        continue;
      }
      cursor = followCursor(cursor, body.at);
      failures = 0;
      // what was lost lies before these events
      if (body.missed === true) deliver(EVENTS_MISSED, {});
      const events = Array.isArray(body.events) ? body.events : [];
      for (const entry of events) {
        if (!entry || typeof entry !== "object") continue;
        const { event, payload } = entry as { event?: unknown; payload?: unknown };
        deliver(String(event), payload);
      }
    }
  }

  return {
    windowMode: false,
    get token() {
      return token;
    },
    get role() {
      return role;
    },
    setToken,
    call,
    listen(event, handler) {
      const list = handlers.get(event) ?? [];
      list.push(handler);
      handlers.set(event, list);
      if (!polling) {
        polling = true;
        void poll();
      }
      return Promise.resolve(() => {
        const current = handlers.get(event);
        const at = current ? current.indexOf(handler) : -1;
        if (current && at >= 0) current.splice(at, 1);
      });
    },
    onSignedOut(handler) {
      signedOut.add(handler);
      return () => void signedOut.delete(handler);
    },
    async checkLogin() {
      try {
        const response = await doFetch("/whoami", { method: "POST", headers: { [SESSION_HEADER]: token } });
        const body = response.ok ? await readJson(response) : {};
        role = typeof body.role === "string" ? body.role : "";
        return response.ok;
      } catch {
        return false;
      }
    },
    async login(name, password) {
      let body: Record<string, unknown>;
      try {
        const response = await doFetch("/login", {
          method: "POST",
          headers: { "Content-Type": "application/json" },
          body: JSON.stringify({ name, password }),
        });
        body = await readJson(response);
      } catch (error) {
        return errorText(error);
      }
      if ("error" in body) return String(body.error);
      setToken(typeof body.session === "string" ? body.session : "");
      wake?.();
      return "";
    },
    async uploadFile(file) {
      let response: Response;
      try {
        response = await doFetch(`/upload?name=${encodeURIComponent(file.name)}`, {
          method: "POST",
          headers: { [SESSION_HEADER]: token, "content-type": "application/octet-stream" },
          body: file,
        });
      } catch {
        throw translate("{0}을(를) 올리지 못했어요.", [file.name]);
      }
      const body = await readJson(response);
      if (!response.ok || body.value === undefined || body.value === null) {
        throw typeof body.error === "string" ? body.error : translate("{0}을(를) 올리지 못했어요.", [file.name]);
      }
      return String(body.value);
    },
  };
}

// ---- the page's bridge, chosen once when the module loads ----------------

/** Wraps every call so that the job tray can show some of them. */
export type CallObserver = <T>(command: string, args: Args | undefined, run: () => Promise<T>) => Promise<T>;
let observer: CallObserver | null = null;
export function observeCalls(next: CallObserver | null): void {
  observer = next;
}

const shell = typeof window !== "undefined" ? window.ovBridge : undefined;
const webBridge: WebBridge | null = shell ? null : createWebBridge();
const active: Bridge = shell ? createWindowBridge(shell) : (webBridge as WebBridge);

export const windowMode = active.windowMode;

/** Whether the window runs the page's polls itself (`standingRound`). */
export const standingRounds = Boolean(shell?.round);

/** The browser mode's extras (login, uploads); null in the window. */
export function web(): WebBridge | null {
  return webBridge;
}

/** The window's own controls; null in a browser. */
export function windowShell(): WindowBridge | null {
  return shell ?? null;
}

// the calls a `callsOf` in progress writes down
let recording: [string, Args][] | null = null;

/** The calls `ask` makes, as [command, arguments], none of them made: what a standing round runs. */
export function callsOf(ask: () => unknown): [string, Args][] {
  const outer = recording;
  const calls: [string, Args][] = (recording = []);
  try {
    ask();
  } finally {
    recording = outer;
  }
  return calls;
}

let inFlight = 0;

/** How many commands are on their way now. */
export function callsInFlight(): number {
  return inFlight;
}

/** Runs one back-end command by name; the generated client table calls this. */
export function call<T>(command: string, args?: Args): Promise<T> {
  if (recording) {
    recording.push([command, args ?? {}]);
    return new Promise<T>(() => {});
  }
  const run = () => active.call<T>(command, args);
  inFlight += 1;
  const answered = () => void (inFlight -= 1);
  let answer: Promise<T>;
  try {
    answer = observer ? observer(command, args, run) : run();
  } catch (error) {
    answered();
    throw error;
  }
  void answer.then(answered, answered);
  return answer;
}

/** Receives one back-end event by name; the handler gets the payload. */
export function listen(event: string, handler: Handler): Promise<Unsubscribe> {
  return active.listen(event, handler);
}

// ---- desktop notifications of window mode ------------------------------------

/** Shows a desktop notification; rejects with a text where none can be shown. */
export async function showDesktopNotification(title: string, body: string): Promise<void> {
  if (!shell?.notify) throw translate("이 화면에서는 데스크톱 알림을 띄울 수 없어요.");
  try {
    await shell.notify(title, body);
  } catch (error) {
    throw errorText(error);
  }
}

// ---- native dialogs of window mode ------------------------------------------

/** Whether the window's shell offers its native open dialog. */
export function hasNativeOpen(): boolean {
  return typeof shell?.dialog?.open === "function";
}

async function openNativeOne(options: OpenDialogOptions): Promise<string | null> {
  if (!shell?.dialog) return null;
  let chosen: unknown;
  try {
    chosen = await shell.dialog.open({ ...options, multiple: false });
  } catch (error) {
    throw errorText(error);
  }
  if (Array.isArray(chosen)) chosen = chosen[0];
  return typeof chosen === "string" && chosen ? chosen : null;
}

/** The native open dialog for one file: its path, or null when cancelled. */
export function openNativeFile(options: Omit<OpenDialogOptions, "multiple" | "directory">): Promise<string | null> {
  return openNativeOne({ ...options, directory: false });
}

/** The native open dialog for one folder: its path, or null when cancelled. */
export function openNativeFolder(options: Omit<OpenDialogOptions, "multiple" | "directory" | "filters">): Promise<string | null> {
  return openNativeOne({ ...options, directory: true });
}

/** The native save dialog: the path to write, or null when cancelled. */
export async function saveNativeFile(options: SaveDialogOptions): Promise<string | null> {
  if (!shell?.dialog?.save) return null;
  let chosen: unknown;
  try {
    chosen = await shell.dialog.save(options);
  } catch (error) {
    throw errorText(error);
  }
  return typeof chosen === "string" && chosen ? chosen : null;
}

// ---- file helpers of browser mode -------------------------------------------

export function chooseFiles(accept: string, multiple: boolean): Promise<File[]> {
  return new Promise((resolve) => {
    const input = document.createElement("input");
    input.type = "file";
    input.accept = accept;
    input.multiple = multiple;
    input.style.display = "none";
    input.addEventListener("change", () => {
      resolve(Array.from(input.files ?? []));
      input.remove();
    });
    input.addEventListener("cancel", () => {
      resolve([]);
      input.remove();
    });
    document.body.appendChild(input);
    input.click();
  });
}

/** The file as a data address ("data:<type>;base64,<bytes>"). */
export function readAsDataUrl(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result ?? ""));
    reader.onerror = () => reject(translate("{0}을(를) 읽을 수 없어요.", [file.name]));
    reader.readAsDataURL(file);
  });
}

export async function readAsBase64(file: File): Promise<string> {
  const url = await readAsDataUrl(file);
  return url.slice(url.indexOf(",") + 1);
}

/**
 * The event cursor after an answer to `after=sent`: the answer's `at`. An `at`
 * below the cursor sent means the program started again; the answer then holds
 * what its new run queued since the page asked, and the page reads on from
 * there, as after a first poll (which gets the cursor and no backlog: the
 * screens read their own state when they start).
 */
export function followCursor(sent: number, at: unknown): number {
  return typeof at === "number" && Number.isFinite(at) ? at : sent;
}

/**
 * Opens an address outside the app: the desktop's handler in the window, a new
 * tab without access back to this page in a browser.
 */
export async function openAddress(url: string): Promise<void> {
  if (shell?.openAddress) {
    await shell.openAddress(url);
    return;
  }
  window.open(url, "_blank", "noopener,noreferrer");
}

/** Hands bytes to the browser as a download under the given name. */
export function downloadBase64(name: string, base64: string, type = "application/octet-stream"): void {
  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10_000);
}
