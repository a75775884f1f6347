// Which of an agent session's output a pane takes. The back end starts
// reading the agent before claude_open or claude_chat_open answers, so the
// first lines can arrive before the page knows the session's id: while an
// open is under way, output of sessions not yet known is held and handed over
// once the id is known. A running session shown again gets its backlog
// first and then only what came after the backlog's mark.

/** One piece of the agent's screen output, as the back end sends it. */
export type TermOutput = { id?: string; data?: string; exited?: boolean };

/**
 * The mark `claude_backlog` sends among the terminal's output at the moment
 * it copies the backlog: a piece of the session with empty data that has not
 * ended (real pieces are never empty). Pieces before it are in the copy.
 */
export const isBacklogMark = (o: TermOutput): boolean => o.data === "" && !o.exited;

/** Attaching to a running session: its backlog asked for, the mark awaited. */
interface Attaching<T> {
  marked: boolean;
  written: boolean;
  held: T[];
}

export class SessionFeed<T extends { id?: string } = TermOutput> {
  private current = "";
  private held: T[] | null = null;
  private attach: Attaching<T> | null = null;

  /** The session whose output is taken ("" while none). */
  get id(): string {
    return this.current;
  }

  /** An open is under way: the old session is let go, new output is held. */
  opening(): void {
    this.current = "";
    this.held = [];
    this.attach = null;
  }

  /** The open answered with `id`: what arrived for it meanwhile, in order. */
  opened(id: string): T[] {
    const early = (this.held ?? []).filter((o) => o.id === id);
    this.held = null;
    this.current = id;
    return early;
  }

  /** The open failed, or an already running session is shown. */
  settle(id = ""): void {
    this.held = null;
    this.attach = null;
    this.current = id;
  }

  /**
   * A running terminal session is shown again and its backlog is asked for:
   * until the backlog's mark arrives, pieces are already in the backlog and
   * only their end counts; after it they are new, and held until the backlog
   * is written.
   */
  attaching(this: SessionFeed<TermOutput>, id: string): void {
    this.held = null;
    this.current = id;
    this.attach = { marked: false, written: false, held: [] };
  }

  /** The backlog has been written: what came after it meanwhile, in order. */
  backlogWritten(): T[] {
    const a = this.attach;
    if (!a) return [];
    a.written = true;
    const later = a.held;
    a.held = [];
    if (a.marked) this.attach = null;
    return later;
  }

  /** An arriving piece: returned when it is to be taken now. */
  take(output: T | null | undefined): T | null {
    if (!output || typeof output.id !== "string" || !output.id) return null;
    if (this.current) {
      if (output.id !== this.current) return null;
      return this.attach ? this.attached(this.attach, output) : output;
    }
    this.held?.push(output);
    return null;
  }

  // only terminal sessions attach (see `attaching`)
  private attached(a: Attaching<T>, output: T): T | null {
    const piece = output as TermOutput;
    let taken: T | null = output;
    if (!a.marked) {
      if (isBacklogMark(piece)) {
        a.marked = true;
        if (a.written) this.attach = null;
        return null;
      }
      // already in the backlog: only its end is news
      taken = piece.exited ? ({ id: piece.id, exited: true } as TermOutput as T) : null;
    }
    if (!taken || a.written) return taken;
    a.held.push(taken);
    return null;
  }
}
