// The translation call every screen uses: Korean source texts looked up in the
// chosen language's dictionary, fetched on demand, and the back end's Korean
// messages turned into English through their own table.
import { compileTable, lookupTable, type BackendTable, type TableSource } from "./backend-table";
import { formatMessage as formatWith, perLanguage, type Values } from "./format";
import { attachParticles } from "./particles";
import { KEYS, readKey, webStorage, writeKey } from "../storage";

type Dictionary = Record<string, string>;

// One file per language; a base name with a dot is not a language.
const files = import.meta.glob<Dictionary>("./locales/*.json", { import: "default" });
const loaders = new Map<string, () => Promise<Dictionary>>();
for (const [path, load] of Object.entries(files)) {
  const code = path.slice(path.lastIndexOf("/") + 1, -".json".length);
  if (!code.includes(".")) loaders.set(code, load);
}

const loadTableSource = () => import("./backend-en.json").then((m) => m.default as TableSource);

export const availableLanguages: string[] = [
  ...(loaders.has("ko") ? ["ko"] : []),
  ...[...loaders.keys()].filter((c) => c !== "ko").sort(),
];

let current = "ko";
let loadedCode: string | null = null;
let dictionary: Dictionary | null = null;
let table: BackendTable | null = null;

function setDocumentLanguage(code: string): void {
  if (typeof document !== "undefined") document.documentElement.lang = code;
}

/** Start: the stored choice when it names a dictionary, else Korean. */
export function chooseStartLanguage(storage: Storage | undefined = webStorage("localStorage")): string {
  const stored = readKey(KEYS.language, storage);
  current = stored && availableLanguages.includes(stored) ? stored : "ko";
  setDocumentLanguage(current);
  return current;
}

/** Loads a language's dictionary (and, for English, the back end's table); false when a file of it did not come. */
export async function loadDictionary(code: string = current): Promise<boolean> {
  if (loadedCode === code && dictionary) return true;
  try {
    const load = loaders.get(code);
    const [dict, source] = await Promise.all([
      load ? load() : Promise.resolve({} as Dictionary),
      code === "en" ? loadTableSource() : Promise.resolve(null),
    ]);
    dictionary = dict;
    table = source ? compileTable(source) : null;
    loadedCode = code;
    return true;
  } catch {
    dictionary = null;
    table = null;
    loadedCode = null;
    return false;
  }
}

export function setLanguage(code: string, storage: Storage | undefined = webStorage("localStorage")): Promise<boolean> {
  current = code;
  if (loadedCode !== code) {
    dictionary = null;
    table = null;
    loadedCode = null;
  }
  // a refused write leaves the choice in memory until the page reloads
  writeKey(KEYS.language, code, storage);
  setDocumentLanguage(code);
  return loadDictionary(code);
}

let names: Promise<Record<string, string>> | null = null;

/** Each language's own name from its dictionary, loaded once; the code where a dictionary has none or fails. */
export function languageNames(): Promise<Record<string, string>> {
  names ??= Promise.all(
    availableLanguages.map(async (code) => {
      try {
        const own = (await loaders.get(code)!())["$language"];
        return [code, own || code] as const;
      } catch {
        return [code, code] as const;
      }
    }),
  ).then((pairs) => Object.fromEntries(pairs));
  return names;
}

export function formatMessage(text: string, values: Values, language: string = current): string {
  return formatWith(text, values, language);
}

/** The dictionary's own row for `text`: a text such as "constructor" names none. */
function entry(text: string): string | undefined {
  return dictionary && Object.hasOwn(dictionary, text) ? dictionary[text] : undefined;
}

function lookup(text: string): string {
  return entry(text) ?? text;
}

/** The chosen language's text for a Korean source text, with its values put in. */
export function translate(text: string, values?: readonly unknown[]): string {
  const found = lookup(text);
  if (!values) return found;
  const named: Values = {};
  values.forEach((v, i) => (named[String(i)] = v));
  return attachParticles(formatMessage(found, named));
}

export function translateNamed(text: string, values?: Values): string {
  const found = lookup(text);
  return values ? attachParticles(formatMessage(found, values)) : found;
}

/** Marks a text that a table holds and that is translated where it is drawn. */
export function msg(text: string): string {
  return text;
}

/**
 * A text that came from the back end, as the screen shows it: in Korean with
 * its particles settled after the names in it (the back end writes both forms,
 * "이(가)", for its other callers), else through the dictionary, then the
 * English table.
 */
export function translateBackendText(text: string): string {
  const shown = inLanguage(text);
  return current === "ko" ? attachParticles(shown) : shown;
}

function inLanguage(text: string): string {
  if (!text || !dictionary) return text;
  const own = entry(text);
  if (own) return own;
  if (table) {
    const found = lookupTable(table, text, inLanguage);
    if (found !== null) return found;
  }
  // a sentence followed by the other side's own words in brackets, as a panel's
  // answers are (its status, then the path asked); those words may hold
  // brackets of their own
  if (text.endsWith(")") || text.endsWith("]")) {
    for (let at = 1; at < text.length; at++) {
      if (text[at - 1] !== " " || (text[at] !== "(" && text[at] !== "[")) continue;
      const head = text.slice(0, at - 1);
      const translated = inLanguage(head);
      if (translated !== head) return `${translated}${text.slice(at - 1)}`;
    }
  }
  return text;
}

/** The language the page is in: the start choice, or the one just set. */
export function currentLanguage(): string {
  return current;
}

const dateTimeFormat = perLanguage((language) =>
  new Intl.DateTimeFormat(language === "en" ? "en-US" : "ko-KR", { dateStyle: "short", timeStyle: "short" }));

/** Short date and short time of a moment in seconds, in the current language's locale. */
export function formatDateTime(seconds: number): string {
  // one formatter per language, not one per row of a long list
  const format = dateTimeFormat(current);
  return format ? format.format(new Date(seconds * 1000)) : new Date(seconds * 1000).toISOString();
}

export function formatRelativeTime(seconds: number, now: number = Date.now() / 1000): string {
  const d = Math.round(now - seconds);
  const future = d < 0;
  const a = Math.abs(d);
  if (a < 45) return translate("방금");
  const day = 86_400;
  let unit: "분" | "시간" | "일" | "개월" | "년";
  let n: number;
  if (a < 3600) [unit, n] = ["분", Math.max(1, Math.round(a / 60))];
  else if (a < day) [unit, n] = ["시간", Math.round(a / 3600)];
  else if (a < 30 * day) [unit, n] = ["일", Math.round(a / day)];
  else if (a < 365 * day) [unit, n] = ["개월", Math.round(a / (30 * day))];
  else [unit, n] = ["년", Math.round(a / (365 * day))];
  const past = { 분: msg("{0}분 전"), 시간: msg("{0}시간 전"), 일: msg("{0}일 전"), 개월: msg("{0}개월 전"), 년: msg("{0}년 전") };
  const ahead = { 분: msg("{0}분 뒤"), 시간: msg("{0}시간 뒤"), 일: msg("{0}일 뒤"), 개월: msg("{0}개월 뒤"), 년: msg("{0}년 뒤") };
  return translate(future ? ahead[unit] : past[unit], [n]);
}

export function formatCalendarDate(date: string | number | Date | null | undefined): string {
  if (date === null || date === undefined || date === "") return "";
  const d = date instanceof Date ? date : new Date(date);
  if (Number.isNaN(d.getTime())) return "";
  return translate("{0}년 {1}월 {2}일", [d.getFullYear(), d.getMonth() + 1, d.getDate()]);
}

/** Test hook: the runtime as a fresh page has it. */
export function resetForTests(): void {
  current = "ko";
  loadedCode = null;
  dictionary = null;
  table = null;
  names = null;
}
