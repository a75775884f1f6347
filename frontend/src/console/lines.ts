// How console lines are told apart: levels, stack traces, error blocks, and
// Minecraft's long log prefix made short.
import { countAtMost } from "./rowWindow";

/** One console row as the back end sends it ("log:batch", get_console_logs). */
export interface ConsoleRow {
  serverId: string;
  line: string;
  stream: string;
  noise?: boolean;
  ansi?: string;
  /** Its place in the server's console; none on a row the page made itself. */
  seq?: number;
}

/** What drawing reads of a row: a console row, or a log entry drawn as one (its stream then stdout). */
export type DrawnRow = Pick<ConsoleRow, "line" | "noise" | "ansi"> & { stream?: string };

export type Level = "error" | "warn" | null;

const PROMPT = /^\s*>\s?/;
const isAsciiSpace = (c: number) => c === 32 || (c >= 9 && c <= 13);

// A prompt is "> " after any spaces: most lines start with "[" or a digit,
// and stack lines with a tab, so the pattern runs only where a ">" may follow.
const dropPrompt = (line: string) => {
  let i = 0;
  while (isAsciiSpace(line.charCodeAt(i))) i++;
  const c = line.charCodeAt(i);
  return c === 62 || c > 127 ? line.replace(PROMPT, "") : line;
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

// Every error word holds an E or an L, and most headers hold neither (nor
// does a warning's, nor INFO): one search settles most rows of a long log
// without a copy or a word pattern.
const ERROR_LETTER = /[EL]/;

/** Whether `text` holds an error word before `end`; `first` is where its first E or L is, if known. */
function errorInHeader(text: string, end: number, first = text.search(ERROR_LETTER)): boolean {
  return end > 0 && first >= 0 && first < end && ERROR_WORD.test(text.slice(0, end));
}

function levelOf(text: string, at: number): Level {
  const end = headerEnd(text, at);
  if (errorInHeader(text, end)) return "error";
  return end > 0 && text.indexOf("WARN") >= 0 && WARN_WORD.test(text.slice(0, end)) ? "warn" : null;
}

// "\tat a.b(C.java:1)", "Caused by: ...", "... 3 more", or a throwable's
// name: a dotted name of two parts or more, none empty, the last ending in
// Exception or Error ("java.lang.IllegalStateException: boom"). Each name
// part holds no dot, so the pattern never backtracks far over a long dotted run.
const STACK_LINE = /^\s*(?:at \S|Caused by:|Suppressed:|\.\.\. \d+ more\s*$|(?:[\w$]+\.)+[\w$]*(?:Exception|Error)(?![\w$.]))/;

const stackOf = (text: string, at: number) => at < 0 && STACK_LINE.test(text);

export function classifyLevel(line: string): Level {
  const text = dropPrompt(line);
  return levelOf(text, text.indexOf("]: "));
}

export function isStackLine(line: string): boolean {
  const text = dropPrompt(line);
  return stackOf(text, text.indexOf("]: "));
}

/** Whether a line's header holds an error word: what starts an error block. */
export function isErrorLine(line: string): boolean {
  return errorLineFrom(line, line.search(ERROR_LETTER));
}

// isErrorLine, told where the line's first E or L is
function errorLineFrom(line: string, first: number): boolean {
  // Minecraft's "[time] [thread/LEVEL]: ", most rows of a long log: most hold
  // no E nor L at all, and need no look for where their header ends
  if (first < 0) return false;
  if (line.charCodeAt(0) === 91) return errorInHeader(line, line.indexOf("]: "), first);
  const text = dropPrompt(line);
  return errorInHeader(text, headerEnd(text, text.indexOf("]: ")));
}

export type ConsoleItem<Row extends DrawnRow = DrawnRow> =
  | { kind: "row"; row: Row; key: number }
  | { kind: "block"; rows: Row[]; key: number };

// What is worked out about a row once it is drawn or filtered, kept on the
// row itself under a symbol (rows never change once stored): a weak map of a
// hundred thousand rows costs more than the classification. Keys follow rows,
// not places: a full store drops its oldest rows with every batch, and keys
// by place would make every drawn line new each time.
interface RowMemo {
  key: number;
  level: Level | undefined;
  stack: boolean | undefined;
  /** The drawn height of the item this row starts, where it differs from the estimate. */
  height: number | undefined;
}
const MEMO = Symbol("row memo");
type WithMemo = DrawnRow & { [MEMO]?: RowMemo };
let lastKey = 0;
// rows that hold a drawn height: while none does, grouping looks up no row's memo
let keptHeights = 0;

function memoOf(row: DrawnRow): RowMemo {
  let found = (row as WithMemo)[MEMO];
  if (!found) {
    found = { key: ++lastKey, level: undefined, stack: undefined, height: undefined };
    (row as WithMemo)[MEMO] = found;
  }
  return found;
}

export function rowKey(row: DrawnRow): number {
  return memoOf(row).key;
}

export function rowLevel(row: DrawnRow): Level {
  const known = memoOf(row);
  if (known.level === undefined) known.level = classifyLevel(row.line);
  return known.level;
}

export function rowIsStack(row: DrawnRow): boolean {
  const known = memoOf(row);
  if (known.stack === undefined) known.stack = isStackLine(row.line);
  return known.stack;
}

/** Keeps the drawn height of the item that `row` starts, where it differs from the estimate. */
export function keepHeight(row: DrawnRow, height: number | undefined) {
  const memo = memoOf(row);
  keptHeights += Number(height !== undefined) - Number(memo.height !== undefined);
  memo.height = height;
}

/** The heights items are drawn at until measured: a one-line row, and an error block's frame and each of its rows. */
export interface ItemHeights {
  row: number;
  blockFrame: number;
  blockRow: number;
}

/**
 * Rows grouped for drawing. Most items are one row of `rowHeight`; only the
 * others are listed: the error blocks (block `k` is item `blockItems[k]`,
 * rows `blockFrom[k]` up to `blockTo[k]`) and every item of another height
 * (`odd`, in order, `oddSizes` beside it). A long log costs memory by its
 * blocks alone, and its plain rows cost no write at all.
 */
export interface ConsoleItems<Row extends DrawnRow = DrawnRow> {
  readonly rows: readonly Row[];
  /** The rows before it are not grouped yet: each is an item of one row, of the estimated height. */
  readonly groupedFrom: number;
  readonly count: number;
  readonly rowHeight: number;
  readonly blockItems: readonly number[];
  readonly blockFrom: readonly number[];
  readonly blockTo: readonly number[];
  readonly odd: number[];
  readonly oddSizes: number[];
}

export const blockHeight = (heights: ItemHeights, rows: number) => Math.round(heights.blockFrame + heights.blockRow * rows);

// An error line is never a stack line, so a row starts a block exactly when it
// is no noise and an error line, whatever came before it.
function continuesBlock(row: DrawnRow): boolean {
  if (row.noise) return false;
  const line = row.line;
  // a Minecraft line is never a stack line; most of a trace is a stack line as it stands, with no header
  if (line.charCodeAt(0) === 91) return errorLineFrom(line, line.search(ERROR_LETTER));
  if (STACK_LINE.test(line) && line.indexOf("]: ") < 0) return true;
  const text = dropPrompt(line);
  const at = text.indexOf("]: ");
  return errorInHeader(text, headerEnd(text, at)) || stackOf(text, at);
}

/**
 * Where grouping may start for the rows from there on to group as in the
 * whole list: at least `tail` rows before the end, at a row that continues no
 * block (every block is made of rows that continue one).
 */
export function tailStart(rows: readonly DrawnRow[], tail: number): number {
  let from = Math.max(0, rows.length - tail);
  while (from > 0 && continuesBlock(rows[from])) from--;
  return from;
}

/**
 * An error line and the stack lines after it become one block; noise never
 * does. An item is as high as its first row kept from being drawn, or else
 * as estimated. One pass: a long log is grouped each time it is read, on a
 * page whose code has not warmed up, so most rows cost one search for an
 * E or an L (every error word holds one) and nothing more. Rows before
 * `from` (a `tailStart`) are left one item each.
 */
export function groupItems<Row extends DrawnRow>(rows: readonly Row[], heights: ItemHeights, from = 0): ConsoleItems<Row> {
  const n = rows.length;
  const rowHeight = Math.round(heights.row);
  const blockItems: number[] = [];
  const blockFrom: number[] = [];
  const blockTo: number[] = [];
  const odd: number[] = [];
  const oddSizes: number[] = [];
  const kept = keptHeights > 0;
  // rows taken into blocks past their first: row `i` starts item `i - joined`
  let joined = 0;
  let i = from;
  while (i < n) {
    const row = rows[i];
    const line = row.line;
    const start = i++;
    let size = -1;
    const first = line.search(ERROR_LETTER);
    if (first >= 0 && !row.noise && errorLineFrom(line, first)) {
      while (i < n && continuesBlock(rows[i])) i++;
      blockItems.push(start - joined);
      blockFrom.push(start);
      blockTo.push(i);
      size = blockHeight(heights, i - start);
    }
    if (kept) {
      const height = (row as WithMemo)[MEMO]?.height;
      if (height !== undefined) size = height;
    }
    if (size >= 0 && size !== rowHeight) {
      odd.push(start - joined);
      oddSizes.push(size);
    }
    joined += i - start - 1;
  }
  return { rows, groupedFrom: Math.min(from, n), count: n - joined, rowHeight, blockItems, blockFrom, blockTo, odd, oddSizes };
}

/** Item `i`'s rows, from `from` up to `to`, and whether they are an error block. */
export function itemRange(items: ConsoleItems, i: number): { from: number; to: number; block: boolean } {
  const at = items.blockItems;
  // the last block at or before the item
  const k = countAtMost(at, i) - 1;
  if (k >= 0 && at[k] === i) return { from: items.blockFrom[k], to: items.blockTo[k], block: true };
  const from = k < 0 ? i : items.blockTo[k] + (i - at[k] - 1);
  return { from, to: from + 1, block: false };
}

export function itemAt<Row extends DrawnRow>(items: ConsoleItems<Row>, i: number): ConsoleItem<Row> {
  const { from, to, block } = itemRange(items, i);
  const row = items.rows[from];
  if (!block) return { kind: "row", row, key: rowKey(row) };
  return { kind: "block", rows: items.rows.slice(from, to), key: rowKey(row) };
}

export function groupErrorBlocks<Row extends DrawnRow>(rows: readonly Row[]): ConsoleItem<Row>[] {
  const items = groupItems(rows, { row: 0, blockFrame: 0, blockRow: 0 });
  return Array.from({ length: items.count }, (_, i) => itemAt(items, i));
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

export function keepRow(row: DrawnRow, level: LevelFilter): boolean {
  if (level === "all") return true;
  if (level === "error") return isErrorLine(row.line) || row.stream === "stderr" || rowIsStack(row);
  if (level === "warn") return rowLevel(row) === "warn";
  return rowLevel(row) === null && row.stream !== "stderr" && !rowIsStack(row);
}

export function filterRows<Row extends DrawnRow>(rows: readonly Row[], search: string, level: LevelFilter): readonly Row[] {
  const needle = search.trim().toLowerCase();
  if (!needle && level === "all") return rows;
  return rows.filter((row) => (!needle || row.line.toLowerCase().includes(needle)) && keepRow(row, level));
}

/** Chat: "<name> message" after the last "]: ". */
export function chatOf(line: string): { name: string; message: string } | null {
  if (line.indexOf("<") < 0) return null;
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
const PLAYER_COMMAND = /^([A-Za-z0-9_]{1,16}) issued server command: (\/.*)$/;

export function playerCommandOf(line: string): { name: string; command: string } | null {
  if (line.indexOf(" issued server command: /") < 0) return null;
  const at = line.indexOf("]: ");
  const body = at >= 0 ? line.slice(at + 3) : line;
  const m = PLAYER_COMMAND.exec(body);
  return m ? { name: m[1], command: m[2] } : null;
}
