#!/usr/bin/env node
// Collects the Korean texts that the back end can send to a screen, from the
// string literals of src/, into frontend/src/i18n/backend-catalogue.json. A
// text built with inserted values ("...: " + cause) is written as a template
// with {0}, {1}, ... in their places. The front end's English table must hold
// every entry; a front-end test checks that, and that this file is fresh.
//
//   node tools/backend-messages.mjs           rewrite the catalogue
//   node tools/backend-messages.mjs --check   exit 1 when it is stale
//   node tools/backend-messages.mjs --where   print each text with its places
import { readdirSync, readFileSync, writeFileSync, existsSync } from "node:fs";
import { join, relative, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const srcDir = join(root, "src");
const outFile = join(root, "frontend/src/i18n/backend-catalogue.json");

// Calls whose texts never reach a screen: descriptions of records and
// commands (the bindings carry them), faults for the crash log, and the
// particles a text settles (pieces of sentences, never one).
const QUIET_CALLS = new Set([
  "OV_DEFINE_RECORD", "OV_FIELD", "OV_FIELD_KEY", "OV_DEFINE_ENUM", "make_field", "RecordInfo",
  "define", "fault", "InternalFault", "ParticlePair",
]);
const STREAMS = new Set(["cerr", "cout", "clog"]);
const STRING_WRAPPERS = new Set(["string", "string_view", "u8string"]);
const HANGUL = /[\u3131-\u318e\uac00-\ud7a3]/;
// file names such as "목록.json" are not sentences
const FILE_NAME = /^[^\s]+\.[A-Za-z0-9]{2,5}$/;

const PUNCT = ["<<=", "...", "::", "->", "<<", "==", "!=", "<=", "&&", "||", "++", "--", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="];

function decodeEscapes(body) {
  return body.replace(/\\(x[0-9a-fA-F]+|u[0-9a-fA-F]{4}|U[0-9a-fA-F]{8}|[0-7]{1,3}|.)/gs, (_, e) => {
    switch (e[0]) {
      case "n": return "\n";
      case "t": return "\t";
      case "r": return "\r";
      case "x": return String.fromCharCode(parseInt(e.slice(1), 16));
      case "u": case "U": return String.fromCodePoint(parseInt(e.slice(1), 16));
      default:
        if (/[0-7]/.test(e[0])) return String.fromCharCode(parseInt(e, 8));
        return e;
    }
  });
}

export function tokenize(text) {
  const tokens = [];
  let i = 0;
  let line = 1;
  let lineStart = true;
  const n = text.length;
  const push = (type, value, extra = {}) => tokens.push({ type, value, line, ...extra });
  while (i < n) {
    const c = text[i];
    if (c === "\n") { line++; i++; lineStart = true; continue; }
    if (/\s/.test(c)) { i++; continue; }
    if (c === "/" && text[i + 1] === "/") { while (i < n && text[i] !== "\n") i++; continue; }
    if (c === "/" && text[i + 1] === "*") {
      const end = text.indexOf("*/", i + 2);
      const stop = end < 0 ? n : end + 2;
      for (let k = i; k < stop; k++) if (text[k] === "\n") line++;
      i = stop;
      continue;
    }
    if (c === "#" && lineStart) {
      // preprocessor lines, with their continuations
      while (i < n && text[i] !== "\n") {
        if (text[i] === "\\" && text[i + 1] === "\n") { line++; i += 2; continue; }
        i++;
      }
      continue;
    }
    lineStart = false;
    const raw = /^(?:u8|u|U|L)?R"([^()\\\s]{0,16})\(/.exec(text.slice(i, i + 24));
    if (raw) {
      const delim = raw[1];
      const start = i + raw[0].length;
      const end = text.indexOf(`)${delim}"`, start);
      const body = text.slice(start, end < 0 ? n : end);
      push("str", body, { raw: true, delim });
      for (const ch of body) if (ch === "\n") line++;
      i = end < 0 ? n : end + delim.length + 2;
      continue;
    }
    const quoted = /^(?:u8|u|U|L)?(["'])/.exec(text.slice(i, i + 3));
    if (quoted && (i === 0 || !/[A-Za-z0-9_]/.test(text[i - 1]) || quoted[0].length > 1)) {
      const q = quoted[1];
      let k = i + quoted[0].length;
      while (k < n && text[k] !== q) k += text[k] === "\\" ? 2 : 1;
      const body = decodeEscapes(text.slice(i + quoted[0].length, k));
      push(q === '"' ? "str" : "chr", body);
      i = k + 1;
      continue;
    }
    if (/[A-Za-z_]/.test(c)) {
      let k = i + 1;
      while (k < n && /[A-Za-z0-9_]/.test(text[k])) k++;
      push("id", text.slice(i, k));
      i = k;
      continue;
    }
    if (/[0-9]/.test(c) || (c === "." && /[0-9]/.test(text[i + 1] ?? ""))) {
      let k = i + 1;
      while (k < n && (/[A-Za-z0-9_.']/.test(text[k]) || (/[+-]/.test(text[k]) && /[eEpP]/.test(text[k - 1])))) k++;
      push("num", text.slice(i, k));
      i = k;
      continue;
    }
    const p = PUNCT.find((q) => text.startsWith(q, i)) ?? c;
    push("p", p);
    i += p.length;
  }
  // adjacent literals are one literal
  const merged = [];
  for (const t of tokens) {
    const last = merged[merged.length - 1];
    if (t.type === "str" && !t.raw && last && last.type === "str" && !last.raw) last.value += t.value;
    else merged.push(t);
  }
  return merged;
}

const OPEN = { "(": ")", "[": "]", "{": "}" };
const CLOSE = { ")": "(", "]": "[", "}": "{" };

/** For every token, the callee names of the groups it sits in, outermost first. */
function groupsOf(tokens) {
  const stack = [];
  const inside = new Array(tokens.length);
  const match = new Array(tokens.length).fill(-1);
  const opens = [];
  tokens.forEach((t, i) => {
    inside[i] = stack.map((g) => g.callee);
    if (t.type !== "p") return;
    if (OPEN[t.value]) {
      stack.push({ callee: calleeBefore(tokens, i), open: t.value });
      opens.push(i);
    } else if (CLOSE[t.value] && stack.length) {
      stack.pop();
      const at = opens.pop();
      match[at] = i;
      match[i] = at;
    }
  });
  return { inside, match };
}

/** The name in front of "(": a function, a macro, a template, or the type of a declared variable. */
function calleeBefore(tokens, open) {
  let k = open - 1;
  if (tokens[k]?.value === ">") {
    // skip a template argument list: define<&body>(...)
    let depth = 0;
    for (; k >= 0; k--) {
      if (tokens[k].value === ">") depth++;
      else if (tokens[k].value === "<" && --depth === 0) { k--; break; }
    }
  }
  const name = tokens[k];
  if (!name || name.type !== "id") return null;
  const before = tokens[k - 1];
  if (before && before.type === "id" && !["return", "case", "else", "throw", "co_return"].includes(before.value)) return before.value;
  return name.value;
}

const OPERAND_PUNCT = new Set(["::", ".", "->"]);

/** The "+"-joined expression around token `at`: [first, last]. */
const UNARY = new Set(["*", "&", "!"]);
const BEFORE_UNARY = new Set(["+", "(", ",", "=", "{", "return"]);

function unitAround(tokens, match, first, last) {
  // "*name" after "+" is a dereference, part of the operand
  const unary = (k) => UNARY.has(tokens[k]?.value) && BEFORE_UNARY.has(tokens[k - 1]?.value);
  const part = (t, k) => t.type !== "p" || OPERAND_PUNCT.has(t.value) || t.value === "+" || unary(k);
  let a = first;
  for (;;) {
    const t = tokens[a - 1];
    if (!t) break;
    if (t.type === "p" && (t.value === ")" || t.value === "]")) { a = match[a - 1]; continue; }
    if (part(t, a - 1) && !(t.type === "id" && ["return", "throw", "co_return", "case"].includes(t.value))) { a--; continue; }
    break;
  }
  let b = last;
  for (;;) {
    const t = tokens[b + 1];
    if (!t) break;
    if (t.type === "p" && (t.value === "(" || t.value === "[")) { b = match[b + 1]; continue; }
    if (part(t, b + 1)) { b++; continue; }
    break;
  }
  return [a, b];
}

/** A literal wrapped as std::string("...") counts as the literal. */
function wrappedSpan(tokens, at) {
  if (tokens[at - 1]?.value !== "(" || tokens[at + 1]?.value !== ")") return [at, at];
  const name = tokens[at - 2];
  if (!name || name.type !== "id" || !STRING_WRAPPERS.has(name.value)) return [at, at];
  let a = at - 2;
  while (tokens[a - 1]?.value === "::" && tokens[a - 2]?.type === "id") a -= 2;
  if (tokens[a - 1]?.value === "::") a--;
  return [a, at + 1];
}

function literalOf(tokens, a, b) {
  if (a === b && (tokens[a].type === "str" || tokens[a].type === "chr") && !tokens[a].raw) return tokens[a].value;
  if (b - a >= 3 && tokens[b].value === ")" && tokens[b - 2].value === "(" && tokens[b - 1].type === "str" && !tokens[b - 1].raw &&
      STRING_WRAPPERS.has(tokens[b - 3].value)) return tokens[b - 1].value;
  return null;
}

function statementHasStream(tokens, at) {
  let a = at;
  while (a > 0 && !(tokens[a - 1].type === "p" && [";", "{", "}"].includes(tokens[a - 1].value))) a--;
  let b = at;
  while (b < tokens.length - 1 && !(tokens[b + 1].type === "p" && tokens[b + 1].value === ";")) b++;
  for (let k = a; k <= b; k++) if (tokens[k].type === "id" && STREAMS.has(tokens[k].value)) return true;
  return false;
}

/** The text of tokens [a, b] split at "+": literals are text, anything else a value. */
function unitText(tokens, match, a, b, handled, slot) {
  let text = "";
  let start = a;
  for (let k = a; k <= b + 1; k++) {
    if (k <= b && tokens[k].type === "p" && (tokens[k].value === "(" || tokens[k].value === "[")) { k = match[k]; continue; }
    if (k === b + 1 || (tokens[k].type === "p" && tokens[k].value === "+")) {
      const literal = literalOf(tokens, start, k - 1);
      if (literal !== null) text += literal;
      else if (k - 1 >= start) text += `{${slot++}}`;
      for (let m = start; m < k; m++) if (tokens[m].type === "str") handled.add(m);
      start = k + 1;
    }
  }
  return { text, slot };
}

const isEnd = (t) => t && t.type === "p" && [";", "{", "}"].includes(t.value);

/** First token of the statement holding token `at`. */
function statementStart(tokens, at) {
  let s = at;
  while (s > 0 && !isEnd(tokens[s - 1])) s--;
  return s;
}

/** `V += ...;` at [s, e] gives its right side's span, else null. */
function appendTo(tokens, s, name) {
  if (tokens[s]?.value !== name || tokens[s + 1]?.value !== "+=") return null;
  let e = s + 2;
  while (e < tokens.length && !(tokens[e].type === "p" && tokens[e].value === ";")) e++;
  return [s + 2, e - 1];
}

/** Guarded by a bare if/else: the statement may or may not run. */
function guarded(tokens, s) {
  const before = tokens[s - 1];
  return before && ((before.type === "p" && before.value === ")") || before.value === "else");
}

/** A text grown with `V += ...` statements: the statements around, read as one template. */
function grownText(tokens, match, s, name, handled) {
  if (guarded(tokens, s)) {
    const [a, b] = appendTo(tokens, s, name);
    const { text } = unitText(tokens, match, a, b, handled, 1);
    return `{0}${text}`;
  }
  // back to the first of the run, then the statement that set V
  let first = s;
  for (;;) {
    const prevEnd = first - 1;
    if (!isEnd(tokens[prevEnd]) || tokens[prevEnd].value !== ";") break;
    const prev = statementStart(tokens, prevEnd);
    if (appendTo(tokens, prev, name) && !guarded(tokens, prev)) first = prev;
    else break;
  }
  let text = "";
  let slot = 0;
  const setter = first - 1 >= 0 && tokens[first - 1].value === ";" ? statementStart(tokens, first - 1) : -1;
  let init = null;
  if (setter >= 0) {
    for (let k = setter; k < first - 1; k++) {
      if (tokens[k].value !== name) continue;
      const next = tokens[k + 1];
      if (next?.value === "=" ) init = [k + 2, first - 2];
      else if ((next?.value === "(" || next?.value === "{") && match[k + 1] === first - 2) init = [k + 2, first - 3];
      break;
    }
  }
  if (init && init[1] >= init[0]) ({ text, slot } = unitText(tokens, match, init[0], init[1], handled, slot));
  else if (!init) text = `{${slot++}}`;
  for (let k = first; ; ) {
    const span = appendTo(tokens, k, name);
    if (!span || (k !== first && guarded(tokens, k))) break;
    const part = unitText(tokens, match, span[0], span[1], handled, slot);
    text += part.text;
    slot = part.slot;
    k = span[1] + 2;
  }
  return text;
}

/** The messages of one source file: [{text, line}]. */
export function messagesOf(source) {
  const tokens = tokenize(source);
  const { inside, match } = groupsOf(tokens);
  const found = [];
  const handled = new Set();
  tokens.forEach((t, at) => {
    if (t.type !== "str" || handled.has(at)) return;
    if (t.raw) {
      // page scripts carry their own texts in quotes
      if (t.delim === "js") {
        for (const m of t.value.matchAll(/'((?:[^'\\\n]|\\.)*)'/g)) {
          if (HANGUL.test(m[1])) found.push({ text: decodeEscapes(m[1]), line: t.line });
        }
      }
      return;
    }
    if (!HANGUL.test(t.value)) return;
    if (inside[at].some((callee) => callee && QUIET_CALLS.has(callee))) return;
    if (statementHasStream(tokens, at)) return;
    const [wa, wb] = wrappedSpan(tokens, at);
    const [a, b] = unitAround(tokens, match, wa, wb);
    let text;
    let slot;
    if (tokens[a - 1]?.value === "+=" && tokens[a - 2]?.type === "id" &&
        (a === 2 || isEnd(tokens[a - 3]) || guarded(tokens, a - 2))) {
      text = grownText(tokens, match, a - 2, tokens[a - 2].value, handled);
      slot = (text.match(/\{\d+\}/g) ?? []).length;
    } else {
      ({ text, slot } = unitText(tokens, match, a, b, handled, 0));
      // fail(sentence, cause): the cause is appended
      if (tokens[a - 1]?.value === "(" && calleeBefore(tokens, a - 1) === "fail" && tokens[b + 1]?.value === ",") text += `{${slot++}}`;
    }
    // "<sentence>: " is always followed by the lower error's own text
    if (text.endsWith(": ")) text += `{${slot++}}`;
    if (!HANGUL.test(text) || text.startsWith("//") || FILE_NAME.test(text)) return;
    found.push({ text, line: t.line });
  });
  return found;
}

function sourceFiles(dir) {
  const out = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) out.push(...sourceFiles(path));
    else if (/\.(cpp|hpp|h|cc)$/.test(entry.name)) out.push(path);
  }
  return out.sort();
}

export function collect(dir = srcDir) {
  const places = new Map();
  for (const file of sourceFiles(dir)) {
    for (const { text, line } of messagesOf(readFileSync(file, "utf8"))) {
      const list = places.get(text) ?? [];
      list.push(`${relative(root, file)}:${line}`);
      places.set(text, list);
    }
  }
  return places;
}

function catalogueText(places) {
  const messages = [...places.keys()].sort();
  return JSON.stringify({ messages }, null, 2) + "\n";
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const places = collect();
  const text = catalogueText(places);
  if (process.argv.includes("--where")) {
    for (const [message, where] of [...places].sort()) console.log(`${JSON.stringify(message)}\n    ${where.join("\n    ")}`);
  } else if (process.argv.includes("--check")) {
    const old = existsSync(outFile) ? readFileSync(outFile, "utf8") : "";
    if (old !== text) {
      console.error("frontend/src/i18n/backend-catalogue.json is stale: run `node tools/backend-messages.mjs`");
      process.exit(1);
    }
  } else {
    writeFileSync(outFile, text);
    console.log(`${places.size} messages -> ${relative(root, outFile)}`);
  }
}
