// Periodic refreshes run at their base interval while the window is active,
// four times slower while visible without focus, and not at all while hidden.
import { useEffect, useRef, useState } from "react";
import { call, callsOf, errorText, standingRound, standingRounds, type Args, type BatchAnswer, type Counting } from "../bridge";

export type Visibility = "active" | "blurred" | "hidden";

export function currentVisibility(): Visibility {
  if (document.hidden) return "hidden";
  return document.hasFocus() ? "active" : "blurred";
}

export function scaledInterval(base: number, visibility: Visibility): number | null {
  if (visibility === "hidden") return null;
  return visibility === "blurred" ? base * 4 : base;
}

export function useVisibility(): Visibility {
  const [visibility, setVisibility] = useState<Visibility>(() => currentVisibility());
  useEffect(() => {
    const update = () => setVisibility(currentVisibility());
    document.addEventListener("visibilitychange", update);
    window.addEventListener("focus", update);
    window.addEventListener("blur", update);
    return () => {
      document.removeEventListener("visibilitychange", update);
      window.removeEventListener("focus", update);
      window.removeEventListener("blur", update);
    };
  }, []);
  return visibility;
}

// Every periodic refresh runs on one clock: each at its own interval, its
// times the multiples of that interval, so refreshes due at the same moment
// (the server list every 1.5 s and the home figures every second meet every
// 3 s) wake the page once between them, not each on its own.
interface Poll {
  ms: number;
  due: number;
  run: () => unknown;
}
const polls = new Set<Poll>();
let timer: ReturnType<typeof setTimeout> | undefined;
// a timer may fire a little late: what falls due this close after it goes along
const TOGETHER_MS = 10;

const nextMultiple = (now: number, ms: number) => (Math.floor(now / ms) + 1) * ms;

function schedule(): void {
  clearTimeout(timer);
  timer = undefined;
  const now = Date.now();
  let next = Infinity;
  for (const poll of polls) {
    // a clock put back: the times follow it
    if (poll.due > now + poll.ms) poll.due = nextMultiple(now, poll.ms);
    next = Math.min(next, poll.due);
  }
  if (next !== Infinity) timer = setTimeout(tick, Math.max(0, next - now));
}

function tick(): void {
  const now = Date.now();
  const due = [...polls].filter((poll) => poll.due <= now + TOGETHER_MS);
  for (const poll of due) poll.due = Math.max(poll.due + poll.ms, nextMultiple(now, poll.ms));
  for (const poll of due) void poll.run();
  schedule();
}

/** Runs `run` every `ms` on the shared clock, the first time at the next multiple of `ms`; stops when called back. */
export function everyOnClock(run: () => unknown, ms: number): () => void {
  const poll: Poll = { ms, due: nextMultiple(Date.now(), ms), run };
  polls.add(poll);
  schedule();
  return () => {
    polls.delete(poll);
    schedule();
  };
}

export function useVisibilityInterval(run: () => unknown, base: number, enabled: boolean): void {
  const visibility = useVisibility();
  const latest = useRef(run);
  latest.current = run;
  useEffect(() => {
    const ms = scaledInterval(base, visibility);
    if (!enabled || ms === null) return;
    return everyOnClock(() => latest.current(), ms);
  }, [base, visibility, enabled]);
}

/**
 * A screen's poll, the way each side runs it best: every `base` ms while
 * `enabled` (slower while the page is not in front, not while hidden), the
 * calls `ask` makes, their answers in order to `heard`. The window runs the
 * calls on the program's clock (a standing round) and `heard` hears them
 * only when they changed as `counting` counts them; a browser asks each
 * time and hears every answer. Either asks at once the first time. `key` names what the
 * calls depend on: a new key asks anew.
 */
export function usePoll(ask: () => unknown, base: number, enabled: boolean, heard: (answers: BatchAnswer[]) => void, key: string, counting: Counting = {}): void {
  const visibility = useVisibility();
  const latest = useRef({ ask, heard });
  latest.current = { ask, heard };
  const countingKey = JSON.stringify(counting);
  useEffect(() => {
    const ms = scaledInterval(base, visibility);
    if (!enabled || ms === null) return;
    const calls = callsOf(() => latest.current.ask());
    if (calls.length === 0) return;
    if (standingRounds) return standingRound(calls, ms, JSON.parse(countingKey) as Counting, (answers) => latest.current.heard(answers)) ?? undefined;
    let asking = false;
    let ended = false;
    const ask = async () => {
      // one round at a time: a slow answer is not asked again meanwhile
      if (asking) return;
      asking = true;
      try {
        const answers = await answersOf(calls);
        if (!ended) latest.current.heard(answers);
      } finally {
        asking = false;
      }
    };
    void ask();
    const stop = everyOnClock(ask, ms);
    return () => {
      ended = true;
      stop();
    };
  }, [base, visibility, enabled, key, countingKey]);
}

function answersOf(calls: [string, Args][]): Promise<BatchAnswer[]> {
  return Promise.all(calls.map(([command, args]) => call(command, args).then((ok): BatchAnswer => ({ ok }), (error: unknown): BatchAnswer => ({ err: errorText(error) }))));
}

/** The value of an answer that came; undefined for one that failed. */
export function answered<T>(answer: BatchAnswer | undefined): T | undefined {
  return answer && "ok" in answer ? (answer.ok as T) : undefined;
}
