// How console lines are told apart: levels, stack traces, error blocks, and
// Minecraft's long log prefix made short.

/** One console row as the back end sends it ("log:batch", get_console_logs). */
export interface ConsoleRow {
  serverId: string;
  line: string;
  stream: string;
  noise?: boolean;
  ansi?: string;
}

export type Level = "error" | "warn" | null;

// most lines start with "[" or a digit: only others can carry a prompt
const dropPrompt = (line: string) => {
  const first = line.charCodeAt(0);
  return first === 91 || (first >= 48 && first <= 57) ? line : line.replace(/^\s*>\s?/, "");
};

const TRACING_LONG =
  /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\s+[A-Z]+\s+\S+\s+ThreadId\(\d+\)\s+[^\s:][^:]*:\s?/;
const TRACING_SHORT = /^\d{2}:\d{2}:\d{2}\s+(?:TRACE|DEBUG|INFO|WARN|ERROR)\s+(?:[a-z_][a-z0-9_]*(?:::[a-z_][a-z0-9_]*)*: )?/;

const ERROR_WORD = /\b(?:ERROR|SEVERE|FATAL)\b/;
const WARN_WORD = /\b(?:WARN|WARNING)\b/;

/** Where the level words of `text` may stand: before `end`; `at` is where its first "]: " is, or -1. */
function headerEnd(text: string, at: number): number {
  const first = text.charCodeAt(0);
  // the tracing forms start with a digit; Minecraft's with "["
  if (first >= 48 && first <= 57 && (TRACING_LONG.test(text) || TRACING_SHORT.test(text))) return Math.min(40, text.length);
  return at;
}

// Every error word holds an E or an A, and most headers hold neither: two
// plain searches settle most rows of a long log without a copy or a pattern.
function errorInHeader(text: string, end: number): boolean {
  if (end <= 0) return false;
  const e = text.indexOf("E");
  const a = text.indexOf("A");
  if ((e < 0 || e >= end) && (a < 0 || a >= end)) return false;
  return ERROR_WORD.test(text.slice(0, end));
}

function levelOf(text: string, at: number): Level {
  const end = headerEnd(text, at);
  if (errorInHeader(text, end)) return "error";
  return end > 0 && text.indexOf("WARN") >= 0 && WARN_WORD.test(text.slice(0, end)) ? "warn" : null;
}

const isNameCode = (c: number) => (c >= 97 && c <= 122) || (c >= 65 && c <= 90) || (c >= 48 && c <= 57) || c === 95 || c === 36;

// "java.lang.IllegalStateException: boom": a dotted name of two parts or
// more, none empty, the last ending in Exception or Error. Scanned by hand, as
// a pattern for it backtracks over long dotted runs.
function startsWithThrowable(t: string): boolean {
  let end = 0;
  let lastDot = -1;
  for (; end < t.length; end++) {
    const c = t.charCodeAt(end);
    if (c === 46) {
      if (end === lastDot + 1) return false;
      lastDot = end;
    } else if (!isNameCode(c)) break;
  }
  if (lastDot < 0 || end === lastDot + 1) return false;
  // the last part holds no dot, so a suffix found here lies within it
  return t.endsWith("Exception", end) || t.endsWith("Error", end);
}

function stackOf(text: string, at: number): boolean {
  if (at >= 0) return false;
  const t = text.trim();
  if (/^at \S/.test(t)) return true;
  if (t.startsWith("Caused by:") || t.startsWith("Suppressed:")) return true;
  if (/^\.\.\. \d+ more$/.test(t)) return true;
  return startsWithThrowable(t);
}

export function classifyLevel(line: string): Level {
  const text = dropPrompt(line);
  return levelOf(text, text.indexOf("]: "));
}

export function isStackLine(line: string): boolean {
  const text = dropPrompt(line);
  return stackOf(text, text.indexOf("]: "));
}

export type ConsoleItem =
  | { kind: "row"; row: ConsoleRow; key: number }
  | { kind: "block"; rows: ConsoleRow[]; key: number };

// Rows never change once stored, and the whole store is regrouped on every
// batch: what a row is gets worked out once. Keys follow rows, not places: a
// full store drops its oldest rows with every batch, and keys by place would
// make every drawn line new each time.
// the facts are the row's list item too: one object a row. Only whether a
// row is an error is needed for every row; its level and whether it is a
// stack line are worked out when it is drawn or filtered, or follows an error.
interface RowFacts {
  kind: "row";
  row: ConsoleRow;
  key: number;
  error: boolean;
  level: Level | undefined;
  stack: boolean | undefined;
}
// Kept on the row itself under a symbol: a weak map of a hundred thousand
// rows costs more than the classification.
const FACTS = Symbol("row facts");
type WithFacts = ConsoleRow & { [FACTS]?: RowFacts };
let lastKey = 0;

function factsOf(row: ConsoleRow): RowFacts {
  const found = (row as WithFacts)[FACTS];
  return found ?? learn(row);
}

function learn(row: ConsoleRow): RowFacts {
  const line = row.line;
  let error = false;
  if (line.charCodeAt(0) === 91) {
    // Minecraft's "[time] [thread/LEVEL]: ", most rows of a long log, in line
    const e = line.indexOf("E");
    const a = line.indexOf("A");
    if (e >= 0 || a >= 0) {
      const at = line.indexOf("]: ");
      error = at > 0 && ((e >= 0 && e < at) || (a >= 0 && a < at)) && ERROR_WORD.test(line.slice(0, at));
    }
  } else {
    const text = dropPrompt(line);
    error = errorInHeader(text, headerEnd(text, text.indexOf("]: ")));
  }
  const found: RowFacts = { kind: "row", row, key: ++lastKey, error, level: error ? "error" : undefined, stack: undefined };
  (row as WithFacts)[FACTS] = found;
  return found;
}

export function rowLevel(row: ConsoleRow): Level {
  const known = factsOf(row);
  if (known.level === undefined) known.level = classifyLevel(row.line);
  return known.level;
}

export function rowIsStack(row: ConsoleRow): boolean {
  const known = factsOf(row);
  if (known.stack === undefined) known.stack = isStackLine(row.line);
  return known.stack;
}

/** An error line and the stack lines after it become one block; noise never does. */
export function groupErrorBlocks(rows: readonly ConsoleRow[]): ConsoleItem[] {
  const items: ConsoleItem[] = [];
  let noiseRun = false;
  let i = 0;
  while (i < rows.length) {
    const row = rows[i];
    const known = factsOf(row);
    if (row.noise || (noiseRun && rowIsStack(row))) {
      noiseRun = true;
      items.push(known);
      i++;
      continue;
    }
    noiseRun = false;
    if (!known.error) {
      items.push(known);
      i++;
      continue;
    }
    const block = [row];
    i++;
    while (i < rows.length && !rows[i].noise && (factsOf(rows[i]).error || rowIsStack(rows[i]))) {
      block.push(rows[i]);
      i++;
    }
    items.push({ kind: "block", rows: block, key: known.key });
  }
  return items;
}

const CODES = "((?:\\x1b\\[[0-9;:]*[@-~])*)";
const TIME = "(?:\\d{1,2}(?:[A-Za-z]{3}|월)\\d{4} )?(\\d{2}:\\d{2}:\\d{2})(?:[.,]\\d{1,3})?";
const FULL_PREFIX = new RegExp(`^${CODES}\\[${TIME}\\] \\[([^\\]]*)\\/([A-Z]+)\\](?: \\[([^\\]]*)\\])?: `);
const TIME_ONLY = new RegExp(`^${CODES}\\[${TIME}\\](?:\\x1b\\[[0-9;:]*[@-~])* ?`);

export function compactLogPrefix(text: string): string {
  const full = FULL_PREFIX.exec(text);
  if (full) {
    const [whole, codes, time, , level, logger] = full;
    let head = `${codes}[${time} ${level}]: `;
    if (logger) {
      const short = logger.split("/")[0].split(".").pop() ?? "";
      const quiet =
        logger.startsWith("minecraft") || logger.startsWith("net.minecraft") ||
        short === "MinecraftServer" || short === "DedicatedServer" || short === "";
      if (!quiet) head += `[${short}] `;
    }
    return head + text.slice(whole.length);
  }
  const bare = TIME_ONLY.exec(text);
  if (bare) return bare[1] + text.slice(bare[0].length);
  return text;
}

export type LevelFilter = "all" | "error" | "warn" | "info";

export function keepRow(row: ConsoleRow, level: LevelFilter): boolean {
  if (level === "all") return true;
  if (level === "error") return factsOf(row).error || row.stream === "stderr" || rowIsStack(row);
  if (level === "warn") return rowLevel(row) === "warn";
  return rowLevel(row) === null && row.stream !== "stderr" && !rowIsStack(row);
}

export function filterRows(rows: readonly ConsoleRow[], search: string, level: LevelFilter): readonly ConsoleRow[] {
  const needle = search.trim().toLowerCase();
  if (!needle && level === "all") return rows;
  return rows.filter((row) => (!needle || row.line.toLowerCase().includes(needle)) && keepRow(row, level));
}

/** Chat: "<name> message" after the last "]: ". */
export function chatOf(line: string): { name: string; message: string } | null {
  const at = line.lastIndexOf("]: ");
  const body = at >= 0 ? line.slice(at + 3) : dropPrompt(line);
  if (!body.startsWith("<")) return null;
  const close = body.indexOf("> ");
  if (close < 2) return null;
  const name = body.slice(1, close);
  if (!name || /\s/.test(name)) return null;
  return { name, message: body.slice(close + 2) };
}

/** A player's command: "name issued server command: /..." after the first "]: ". */
export function playerCommandOf(line: string): { name: string; command: string } | null {
  const at = line.indexOf("]: ");
  const body = at >= 0 ? line.slice(at + 3) : line;
  const m = /^([A-Za-z0-9_]{1,16}) issued server command: (\/.*)$/.exec(body);
  return m ? { name: m[1], command: m[2] } : null;
}
