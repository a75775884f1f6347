// The message formatter: positional and named values, plural and select
// branches, apostrophe quoting. Any failure gives back the text unformatted.

export type Values = Record<string, unknown>;

class FormatFailure extends Error {}

/** One Intl object per language, made when the language changes: making one costs far more than using it. */
export function perLanguage<T>(make: (language: string) => T): (language: string) => T | null {
  let cache: { language: string; value: T | null } | null = null;
  return (language) => {
    if (!cache || cache.language !== language) {
      let value: T | null = null;
      try {
        value = make(language);
      } catch {
        value = null;
      }
      cache = { language, value };
    }
    return cache.value;
  };
}

const pluralRules = perLanguage((language) => new Intl.PluralRules(language));
const numberFormat = perLanguage((language) => new Intl.NumberFormat(language));

function pluralCategory(n: number, language: string): string {
  const rules = pluralRules(language);
  return rules ? rules.select(n) : n === 1 ? "one" : "other";
}

function grouped(n: number, language: string): string {
  const format = numberFormat(language);
  return format ? format.format(n) : String(n);
}

/** A finite number, or a non-blank text read as one after dropping commas. */
export function toNumber(value: unknown): number | null {
  if (typeof value === "number") return Number.isFinite(value) ? value : null;
  if (typeof value === "string" && value.trim() !== "") {
    const n = Number(value.replace(/,/g, ""));
    return Number.isFinite(n) ? n : null;
  }
  return null;
}

/** Index of the "}" that closes the "{" at `open`, skipping quoted runs. */
function closingBrace(text: string, open: number): number {
  let depth = 0;
  for (let i = open; i < text.length; i++) {
    const c = text[i];
    if (c === "'") {
      const next = text[i + 1];
      if (next === "'") {
        i++;
        continue;
      }
      if (next === "{" || next === "}") {
        const end = text.indexOf("'", i + 1);
        if (end < 0) break;
        i = end;
        continue;
      }
      continue;
    }
    if (c === "{") depth++;
    else if (c === "}" && --depth === 0) return i;
  }
  throw new FormatFailure("중괄호 짝이 안 맞아요");
}

function branches(text: string): Map<string, string> {
  const out = new Map<string, string>();
  let i = 0;
  for (;;) {
    while (i < text.length && /\s/.test(text[i])) i++;
    if (i >= text.length) return out;
    const open = text.indexOf("{", i);
    if (open < 0) throw new FormatFailure("갈래에 중괄호가 없어요");
    const selector = text.slice(i, open).trim();
    const close = closingBrace(text, open);
    if (!out.has(selector)) out.set(selector, text.slice(open + 1, close));
    i = close + 1;
  }
}

function placeholder(inner: string, values: Values, language: string): string {
  const first = inner.indexOf(",");
  if (first < 0) {
    const name = inner.trim();
    return Object.prototype.hasOwnProperty.call(values, name) ? String(values[name]) : `{${inner}}`;
  }
  const name = inner.slice(0, first).trim();
  const second = inner.indexOf(",", first + 1);
  const type = (second < 0 ? inner.slice(first + 1) : inner.slice(first + 1, second)).trim();
  const rest = second < 0 ? "" : inner.slice(second + 1);
  const value = values[name];
  if (type === "number") {
    const n = toNumber(value);
    return n === null ? String(value) : grouped(n, language);
  }
  if (type === "plural") {
    const n = toNumber(value);
    if (n === null) return String(value);
    const count = typeof value === "string" ? value : grouped(n, language);
    const choices = branches(rest);
    const exact = choices.get(`=${n}`);
    if (exact !== undefined) return run(exact, values, language, count);
    const category = choices.get(pluralCategory(n, language));
    if (category !== undefined) return run(category, values, language, count);
    const other = choices.get("other");
    if (other === undefined) throw new FormatFailure("other 갈래가 없어요");
    return run(other, values, language, count);
  }
  if (type === "select") {
    const choices = branches(rest);
    const chosen = choices.get(String(value)) ?? choices.get("other");
    if (chosen === undefined) throw new FormatFailure("other 갈래가 없어요");
    return run(chosen, values, language, null);
  }
  throw new FormatFailure(`모르는 서식: ${type}`);
}

function run(text: string, values: Values, language: string, count: string | null): string {
  let out = "";
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === "'") {
      const next = text[i + 1];
      if (next === "'") {
        out += "'";
        i++;
      } else if (next === "{" || next === "}" || (next === "#" && count !== null)) {
        const end = text.indexOf("'", i + 1);
        out += end < 0 ? text.slice(i + 1) : text.slice(i + 1, end);
        i = end < 0 ? text.length : end;
      } else {
        out += "'";
      }
    } else if (c === "#" && count !== null) {
      out += count;
    } else if (c === "{") {
      const close = closingBrace(text, i);
      out += placeholder(text.slice(i + 1, close), values, language);
      i = close;
    } else {
      out += c;
    }
  }
  return out;
}

export function formatMessage(text: string, values: Values, language: string): string {
  if (!text.includes("{")) return text;
  try {
    return run(text, values, language, null);
  } catch (error) {
    if (error instanceof FormatFailure) return text;
    throw error;
  }
}
