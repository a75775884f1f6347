// How the terminal pane hands waiting output to the widget: a flood as few
// large writes, one a frame, each sized to leave the frame its drawing, and
// drawn every other frame: the drawing of the rows costs a frame about as
// much as the parsing of a write, so a frame that draws nothing parses twice
// as much. The screen then moves on about fifteen times a second while the
// flood lasts, and each frame still ends within its time. Lines that would
// scroll out of the widget before any frame could show them are not parsed.

/**
 * The next write out of `pieces`, taken from them, at most `budget`
 * characters: pieces go whole while they fit, and the first one that does
 * not fit is cut to fill the rest (never between the two halves of a
 * surrogate pair; a pair alone goes whole even past a budget of one).
 */
export function takeWrite(pieces: string[], budget: number): string {
  let size = 0;
  let count = 0;
  while (count < pieces.length && size + pieces[count].length <= budget) size += pieces[count++].length;
  if (count < pieces.length && size < budget) {
    const next = pieces[count];
    let cut = budget - size;
    const code = next.charCodeAt(cut - 1);
    if (code >= 0xd800 && code <= 0xdbff) cut = cut > 1 || count > 0 ? cut - 1 : cut + 1;
    if (cut > 0) {
      const taken = pieces.splice(0, count);
      taken.push(next.slice(0, cut));
      pieces[0] = next.slice(cut);
      if (pieces[0] === "") pieces.shift();
      return taken.join("");
    }
  }
  return count === 1 ? pieces.shift()! : pieces.splice(0, count).join("");
}

// Characters that change more than the cells they are printed in (an escape,
// a control other than tab, CR and LF, an 8-bit control): text holding one
// is never dropped.
const NOT_PLAIN = /[\0-\x08\x0b\x0c\x0e-\x1f\x7f-\x9f]/;

/**
 * Drops from the front of `pieces` what the widget would forget unseen:
 * plain text up to the end of a line ("\r\n") that at least `lines` more
 * lines follow. Parsed, it would leave the widget just as the lines after it
 * leave it on their own. Returns how many characters went.
 */
export function dropUnseen(pieces: string[], lines: number): number {
  // the `lines`-th line end from the last: the drop ends before it
  let last = pieces.length;
  let end = -1;
  let seen = 0;
  while (seen < lines && last > 0) {
    const piece = pieces[--last];
    for (let from = piece.length - 1; seen < lines && from >= 0; from = end - 1) {
      const found = piece.lastIndexOf("\n", from);
      if (found < 0) break;
      end = found;
      seen++;
    }
  }
  if (seen < lines) return 0;
  // nor may it reach the first character that is not plain
  for (let i = 0; i <= last; i++) {
    const found = NOT_PLAIN.exec(i < last ? pieces[i] : pieces[i].slice(0, end));
    if (found) {
      last = i;
      end = found.index;
      break;
    }
  }
  // and it ends with the last "\r\n" before that
  for (; last >= 0; last--, end = last >= 0 ? pieces[last].length : 0) {
    const piece = pieces[last];
    for (let at = end - 1; at >= 0; at--) {
      at = piece.lastIndexOf("\n", at);
      if (at < 0) break;
      if ((at > 0 ? piece[at - 1] : pieces[last - 1]?.at(-1)) === "\r") return dropFront(pieces, last, at + 1);
    }
  }
  return 0;
}

// Drops the pieces before `piece` and the first `count` characters of it.
function dropFront(pieces: string[], piece: number, count: number): number {
  let dropped = count;
  for (let i = 0; i < piece; i++) dropped += pieces[i].length;
  const rest = pieces[piece].slice(count);
  pieces.splice(0, piece + 1, ...(rest ? [rest] : []));
  return dropped;
}

/**
 * The widget as the writes see it: `parsed` is called once a write is
 * parsed. `holdDrawing(true)`, where the widget can, keeps what it parses
 * from being drawn (false when it does not), and `holdDrawing(false)` draws
 * all that was held in the next frame. `forgetsAfter()`, where the widget
 * can tell, is how many lines written now would leave nothing written
 * before them to be seen (null while something before could still matter).
 * `whenParsing(run)` runs `run` at the start of the widget's next parsing,
 * which comes once the frame is drawn; what `run` writes is parsed at once,
 * in the same task.
 */
export interface ParsingWidget {
  write(data: string, parsed: () => void): void;
  whenParsing?(run: () => void): void;
  holdDrawing?(hold: boolean): boolean;
  forgetsAfter?(): number | null;
}

// A program's own holding of the drawing (synchronized output, DEC mode
// 2026) is its to end: a write that sets or ends it is never held.
const OWN_HOLD = "?2026";

/**
 * The page's time, its next frame (handed the time the frame began) and its
 * timers (a test gives its own).
 */
export interface PageClock {
  now(): number;
  frame(run: (began: number) => void): void;
  later(run: () => void, ms: number): void;
}

const pageClock: PageClock = {
  now: () => performance.now(),
  frame: (run) => void requestAnimationFrame((began) => run(began)),
  later: (run, ms) => void setTimeout(run, ms),
};

// A frame of a flood, from one write to the next, takes about FRAME_MS: the
// page's other work in a frame (drawing, events arriving, the widget's own
// drawing), measured apart for frames that draw and frames that do not, and
// the parsing of one write in the time left, within these bounds. A write's
// parsing varies by a third from one frame to the next (a collection,
// another program on the machine), so the aim stays well
// under the 50 ms a frame may take. Side by side in the window, 20 MB aimed
// at 40 ms drew in 0.8-1.1 s with frames at a median of 35-39 ms; aimed at
// 36 ms, in 0.67-0.79 s at 28-33 ms: a frame a little shorter spends less
// of itself waiting for the display's next beat. A frame's write is sized
// once the frame is drawn, and one whose drawing ran longer than such
// drawings do (a collection, the engine compiling the widget's drawing anew,
// events arriving) parses less by as much, down to SPIKED_PARSE_MS.
export const FRAME_MS = 36;
const MIN_PARSE_MS = 8;
const MAX_PARSE_MS = 34;
const SPIKED_PARSE_MS = 2;
// While the page warms up, a write may parse slower than the one before
// (its scripts compiled anew): writes then aim at this share of the time
// left, and a fresh page's first writes always do, whatever their speeds
// (in the window one went from 13,500 characters a millisecond to 10,300).
const WARMING_SHARE = 0.5;
const WARMING_WRITES = 8;
// Writes shorter than this (typed echoes, short answers) go on at once.
export const MIN_WRITE = 16 * 1024;
const MAX_WRITE = 2 * 1024 * 1024;
const QUIET_MS = 250;

/** Output waiting while the widget parses an earlier write, for one widget. */
export class TerminalWrites {
  private pieces: string[] = [];
  private busy = false;
  // when the last write of a flood's size was made
  private lastFlood = -Infinity;
  private ended = false;
  // first guesses, on the slow side: until the page is warm it parses slowly
  // and draws slowly, and a first write sized to a warm page overruns its frame
  private charsPerMs = 1024;
  // [a frame that draws nothing, a frame that draws]
  private otherMs = [8, 24];
  // [the same], from a frame's start to its write: its drawing (the first
  // measured of each replaces the guess)
  private beforeMs: (number | null)[] = [null, null];
  private warming = true;
  private measured = 0;
  // the last write made for a frame: when the frame began, how long the
  // write parsed, and whether its frame drew
  private lastFramed: { began: number; parseMs: number; drawing: number } | null = null;
  // the last write's parsing is held from the drawing
  private held = false;

  constructor(
    private readonly widget: ParsingWidget,
    private readonly clock: PageClock = pageClock,
  ) {}

  /** A flood is being written, or was a moment ago (its pieces arrive apart). */
  get flooding(): boolean {
    return this.clock.now() - this.lastFlood < QUIET_MS;
  }

  put(data: string): void {
    if (this.ended || !data) return;
    this.pieces.push(data);
    if (this.busy) return;
    // a flood's next part waits for a frame, as its writes do: written as it
    // came, each part would cost a frame its drawing
    if (this.flooding) this.nextFrame();
    else this.flush(null);
  }

  /** The widget was reset or is gone: what waits is dropped, nothing more is written. */
  end(): void {
    this.ended = true;
    this.pieces = [];
    this.release();
  }

  private release(): void {
    if (this.held) this.widget.holdDrawing?.(false);
    this.held = false;
  }

  // `began`: called in a frame's callbacks, before the page draws it, for
  // the frame that began then. The widget's own callback (its drawing of
  // what it parsed) may have run before, and counts as the frame's drawing.
  private flush(began: number | null): void {
    const last = this.lastFramed;
    this.lastFramed = null;
    if (this.ended || this.pieces.length === 0) return this.idle();
    const framed = began !== null;
    const asked = framed ? Math.min(began, this.clock.now()) : this.clock.now();
    // a frame after a framed write: all it held besides that write's parsing
    // (followed by quarters: one frame held up by a collection or another
    // program does not halve the next write)
    if (framed && last) {
      const other = Math.max(0, asked - last.began - last.parseMs);
      this.otherMs[last.drawing] = (3 * this.otherMs[last.drawing] + other) / 4;
    }
    // This frame draws what the last write left, unless that was held: then
    // it is released, to be drawn in the next frame, with this write.
    const drawing = this.held ? 0 : 1;
    this.release();
    if (framed && this.widget.whenParsing) this.widget.whenParsing(() => this.writeSome(asked, drawing, framed, true));
    else this.writeSome(asked, drawing, framed, false);
  }

  private idle(): void {
    this.release();
    this.busy = false;
  }

  // One write, for the frame that began at `began` where `framed`; made in
  // the widget's parsing, once the frame is drawn, where `inParsing`.
  private writeSome(began: number, drawing: number, framed: boolean, inParsing: boolean): void {
    if (this.ended || this.pieces.length === 0) return this.idle();
    const asked = this.clock.now();
    let overrun = 0;
    if (inParsing) {
      const before = asked - began;
      const usual = this.beforeMs[drawing] ?? before;
      overrun = Math.max(0, before - usual);
      this.beforeMs[drawing] = (3 * usual + before) / 4;
    }
    const left = FRAME_MS - this.otherMs[drawing];
    // a flood's lines that would scroll out of the widget unseen are not
    // parsed at all
    const lines = this.widget.forgetsAfter?.();
    if (lines) dropUnseen(this.pieces, lines);
    const aim = Math.min(MAX_PARSE_MS, Math.max(MIN_PARSE_MS, left * (this.warming ? WARMING_SHARE : 1)));
    const parseMs = Math.max(SPIKED_PARSE_MS, aim - overrun);
    const data = takeWrite(this.pieces, Math.max(MIN_WRITE, Math.min(MAX_WRITE, Math.round(this.charsPerMs * parseMs))));
    if (data.length >= MIN_WRITE) this.lastFlood = asked;
    // a write with more behind it is held when the one before was drawn
    this.held =
      drawing === 1 && this.pieces.length > 0 && !data.includes(OWN_HOLD) && (this.widget.holdDrawing?.(true) ?? false);
    this.busy = true;
    // The parsing is timed apart from the rest of the frame: a write made
    // in the widget's parsing is parsed at once, and one made otherwise in
    // a task of its own, whose start a task queued just before marks.
    let parsing = inParsing ? asked : 0;
    if (!inParsing) this.clock.later(() => (parsing = this.clock.now()), 0);
    this.widget.write(data, () => {
      if (parsing && data.length >= MIN_WRITE) {
        const parsedMs = this.clock.now() - parsing;
        const rate = data.length / Math.max(1, parsedMs);
        // the first speed measured replaces the guess; a warming page only
        // gets faster, followed up to twice as fast a write, and a slower
        // one by halves
        this.warming = rate > 1.25 * this.charsPerMs || this.measured + 1 < WARMING_WRITES;
        if (!this.measured) this.charsPerMs = rate;
        else this.charsPerMs = rate > this.charsPerMs ? Math.min(rate, 2 * this.charsPerMs) : (this.charsPerMs + rate) / 2;
        this.measured++;
        if (framed) this.lastFramed = { began, parseMs: parsedMs, drawing };
      }
      if (this.ended || this.pieces.length === 0) return this.idle();
      if (data.length < MIN_WRITE) return this.flush(null);
      this.nextFrame();
    });
  }

  // A flood's next write waits for a frame, or a little when frames do not
  // come (a hidden window).
  private nextFrame(): void {
    this.busy = true;
    let done = false;
    const next = (began: number | null) => {
      if (done) return;
      done = true;
      this.flush(began);
    };
    this.clock.frame((began) => next(began));
    this.clock.later(() => next(null), 50);
  }
}
