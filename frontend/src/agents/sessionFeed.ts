// Which of an agent session's output a pane takes. The back end starts
// reading the agent before claude_open or claude_chat_open answers, so the
// first lines can arrive before the page knows the session's id: while an
// open is under way, output of sessions not yet known is held and handed over
// once the id is known.

/** One piece of the agent's screen output, as the back end sends it. */
export type TermOutput = { id?: string; data?: string; exited?: boolean };

export class SessionFeed<T extends { id?: string } = TermOutput> {
  private current = "";
  private held: T[] | null = null;

  /** The session whose output is taken ("" while none). */
  get id(): string {
    return this.current;
  }

  /** An open is under way: the old session is let go, new output is held. */
  opening(): void {
    this.current = "";
    this.held = [];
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
    this.current = id;
  }

  /** An arriving piece: returned when it is to be taken now. */
  take(output: T | null | undefined): T | null {
    if (!output || typeof output.id !== "string" || !output.id) return null;
    if (this.current) return output.id === this.current ? output : null;
    this.held?.push(output);
    return null;
  }
}
